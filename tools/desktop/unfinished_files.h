// Other runs' unfinished files in a folder (pending_file.h's temporary
// names): those a killed run left are removed, and one a live run is still
// writing for the same output stops this run, since two runs writing one
// output at once would mix their files. A run is alive exactly while its
// lock file there is locked: no process id is trusted, as ids mean nothing
// in another process space or system, and come round again.
//
//   const auto mine = [&](const std::string &name) { return LeftoverNameFits(name, "snow.png"); };
//   const Leftovers found = RemoveDeadLeftovers(folder, mine);
//   ...  // this run's own files made
//   if (std::optional<LiveWriter> other = FindLiveWriter(folder, mine)) Refuse(other->file);
//   EndOutputCheck();
//
// This run's own files (PendingOwner) are never counted.
#ifndef FLAKEFALL_TOOLS_UNFINISHED_FILES_H
#define FLAKEFALL_TOOLS_UNFINISHED_FILES_H

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools::desktop {

// Removes the temporary files in folder of runs no longer alive for an
// output name that matches (given the name as it appears in the temporary
// name: whole, or cut and ending in '~'), and those runs' lock files. Only
// files this tool made go: a regular file, not linked elsewhere, empty or
// starting as a picture the tool writes or one of its built-in files;
// anything else of such a name is kept, and listed.
struct Leftovers {
  int removed = 0;
  std::vector<std::filesystem::path> kept;
};
Leftovers RemoveDeadLeftovers(const std::filesystem::path &folder,
                              const std::function<bool(const std::string &)> &matches);

// An unfinished file in folder that another live run is writing for an
// output name that matches. Called once this run's own temporary files are
// made: of two runs starting together, the one that comes to its check
// later sees the other. If that one is still checking too (its lock byte 1
// held), the run with the higher number gives way, and the lower one waits
// for the other's outcome: so one of them goes on.
struct LiveWriter {
  std::filesystem::path file;
};
std::optional<LiveWriter> FindLiveWriter(const std::filesystem::path &folder,
                                         const std::function<bool(const std::string &)> &matches);

}  // namespace tools::desktop

#endif
