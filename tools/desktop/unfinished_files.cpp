#include "unfinished_files.h"

#include <chrono>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>

#include "builtin.h"
#include "file_names.h"
#include "frontend.h"
#include "pending_file.h"

namespace tools::desktop {

namespace {

namespace fs = std::filesystem;

enum class RunState { kGone, kChecking, kWriting };

RunState StateOf(const fs::path &lock) {
  if (ProbeLock(lock, 0, nullptr) != LockProbe::kHeld) return RunState::kGone;
  return ProbeLock(lock, 1, nullptr) == LockProbe::kHeld ? RunState::kChecking : RunState::kWriting;
}

// Whether bytes, the start of a file, may be the start of text: the whole
// of it when shorter (a file cut short while written).
bool StartsAs(std::string_view bytes, std::string_view text) {
  const size_t common = std::min(bytes.size(), text.size());
  return bytes.substr(0, common) == text.substr(0, common);
}

// A file this tool wrote, or began to: a regular file of one name, empty
// or starting as a PNG, an animated WebP, a flake BMP or a built-in file.
bool MadeByThisTool(const fs::path &path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error)) || fs::hard_link_count(path, error) != 1 ||
      error) {
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  const std::string_view bytes(head, static_cast<size_t>(in.gcount()));
  if (in.bad()) return false;
  if (bytes.empty() || StartsAs(bytes, "\x89PNG\r\n\x1a\n")) return true;
  if (StartsAs(bytes, "RIFF") && (bytes.size() <= 8 || StartsAs(bytes.substr(8), "WEBPVP8"))) return true;
  // BM, the file's size, then reserved bytes that are 0.
  if (StartsAs(bytes, "BM") &&
      (bytes.size() <= 6 || StartsAs(bytes.substr(6), std::string_view("\0\0\0\0", 4)))) {
    return true;
  }
  for (const BuiltInFile &file : BuiltInFiles()) {
    if (StartsAs(bytes, std::string_view(reinterpret_cast<const char *>(file.data), file.size))) return true;
  }
  return false;
}

// The other runs with files in folder, each with the files of its own
// there that match (its lock file aside).
std::map<int64_t, std::vector<fs::path>> OthersFiles(
    const fs::path &folder, const std::function<bool(const std::string &)> &matches) {
  std::map<int64_t, std::vector<fs::path>> others;
  const fs::path where = folder.empty() ? "." : folder;
  std::error_code error;
  for (fs::directory_iterator entry(where, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = Utf8Name(entry->path().filename());
    if (const std::optional<int64_t> lock = ReadLockFileName(name)) {
      if (*lock != PendingOwner()) others[*lock];
      continue;
    }
    const std::optional<PendingName> part = ReadPendingName(name);
    if (part && part->owner != PendingOwner() && matches(part->name)) {
      others[part->owner].push_back(folder / entry->path().filename());
    }
  }
  return others;
}

}  // namespace

Leftovers RemoveDeadLeftovers(const fs::path &folder,
                              const std::function<bool(const std::string &)> &matches) {
  Leftovers found;
  for (const auto &[owner, files] : OthersFiles(folder, matches)) {
    // Held while its files go, so that the run cannot be taken up again.
    const fs::path lock = folder / PathFromUtf8(LockFileName(owner));
    LockHandle holding = kNoLock;
    if (ProbeLock(lock, 0, &holding) == LockProbe::kHeld) continue;
    for (const fs::path &file : files) {
      std::error_code ignored;
      if (!MadeByThisTool(file)) {
        found.kept.push_back(file);
      } else if (fs::remove(file, ignored)) {
        ++found.removed;
      }
    }
    if (holding == kNoLock) continue;
    std::error_code ignored;
    if (MadeByThisTool(lock)) {
      fs::remove(lock, ignored);
    } else {
      found.kept.push_back(lock);
    }
    CloseLockFile(holding);
  }
  return found;
}

std::optional<LiveWriter> FindLiveWriter(const fs::path &folder,
                                         const std::function<bool(const std::string &)> &matches) {
  // A run still checking finds its outcome within moments; one that takes
  // longer (stopped, say) counts as writing.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::optional<int64_t> awaited;
    for (const auto &[owner, files] : OthersFiles(folder, matches)) {
      if (files.empty()) continue;
      const RunState state = StateOf(folder / PathFromUtf8(LockFileName(owner)));
      if (state == RunState::kWriting || (state == RunState::kChecking && owner < PendingOwner())) {
        return LiveWriter{files.front()};
      }
      if (state == RunState::kChecking) awaited = owner;
    }
    if (!awaited) return std::nullopt;
    if (std::chrono::steady_clock::now() > giveUp) {
      return LiveWriter{folder / PathFromUtf8(LockFileName(*awaited))};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tools::desktop
