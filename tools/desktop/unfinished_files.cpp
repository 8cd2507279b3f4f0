/*
 * Walks a folder for temporary files that belong to other processes and match an output name, and
 * either deletes those whose owner is dead or reports one whose owner lives. ForEachOthersPart
 * does the walking and filtering for both; the callers supply the matching and the test for a live
 * process. A folder that cannot be listed ends the walk quietly, as if nothing had been found.
 */
#include "unfinished_files.h"

#include <system_error>

#include "file_names.h"
#include "pending_file.h"

namespace preview {

namespace {

// Calls visit(path, owner) for each unfinished file in folder that another
// process than this one left, or is writing, for a name that matches. visit
// returns false to stop.
void ForEachOthersPart(const std::filesystem::path &folder,
                       const std::function<bool(const std::string &)> &matches,
                       const std::function<bool(const std::filesystem::path &, int64_t)> &visit) {
  std::error_code error;
  const std::filesystem::path where = folder.empty() ? "." : folder;
  for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::optional<PendingName> part = ReadPendingName(Utf8Name(entry->path().filename()));
    // Ordinary files have no pending name and are skipped first; part must hold a value before its
    // owner and name are read.
    if (!part || part->owner == PendingOwner() || !matches(part->name)) continue;
    if (!visit(entry->path(), part->owner)) return;
  }
}

}  // namespace

int RemoveDeadLeftovers(const std::filesystem::path &folder,
                        const std::function<bool(const std::string &)> &matches,
                        const std::function<bool(int64_t)> &alive) {
  int removed = 0;
  ForEachOthersPart(folder, matches, [&](const std::filesystem::path &path, int64_t owner) {
    std::error_code ignored;
    // The owner is tested first, so a live run's file is not touched. remove() returns false when
    // the file has already gone or cannot be deleted, so only real removals are counted.
    if (!alive(owner) && std::filesystem::remove(path, ignored)) ++removed;
    return true;
  });
  return removed;
}

std::optional<LiveWriter> FindLiveWriter(const std::filesystem::path &folder,
                                         const std::function<bool(const std::string &)> &matches,
                                         const std::function<bool(int64_t)> &alive) {
  std::optional<LiveWriter> found;
  ForEachOthersPart(folder, matches, [&](const std::filesystem::path &path, int64_t owner) {
    if (alive(owner)) found = LiveWriter{owner, path};
    // Stops the walk at the first live writer, since one is enough to refuse.
    return !found;
  });
  return found;
}

}  // namespace preview
