// Other runs' unfinished files in a folder (pending_file.h's temporary
// names): those a killed run left are removed, and one a live run is still
// writing for the same output stops this run, since two runs writing one
// output at once would mix their files.
//
//   const auto mine = [&](const std::string &name) { return LeftoverNameFits(name, "snow.png"); };
//   RemoveDeadLeftovers(folder, mine, ProcessAlive);
//   if (std::optional<LiveWriter> other = FindLiveWriter(folder, mine, ProcessAlive))
//     Refuse(other->owner, other->file);
//
// This run's own files (PendingOwner) are never counted.
#ifndef FLAKEFALL_TOOLS_UNFINISHED_FILES_H
#define FLAKEFALL_TOOLS_UNFINISHED_FILES_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace preview {

// Removes the temporary files in folder that a process no longer alive left
// for an output name that matches (given the name as it appears in the
// temporary name: whole, or cut and ending in '~'). Returns how many.
int RemoveDeadLeftovers(const std::filesystem::path &folder,
                        const std::function<bool(const std::string &)> &matches,
                        const std::function<bool(int64_t)> &alive);

// An unfinished file in folder that another live process is writing for an
// output name that matches. Called once this run's own temporary files are
// made, so that of two runs starting together at least one sees the other.
struct LiveWriter {
  int64_t owner;
  std::filesystem::path file;
};
std::optional<LiveWriter> FindLiveWriter(const std::filesystem::path &folder,
                                         const std::function<bool(const std::string &)> &matches,
                                         const std::function<bool(int64_t)> &alive);

}  // namespace preview

#endif
