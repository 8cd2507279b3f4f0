// What stops a write, in the user's words and with what to do about it:
// every writer of the tools reports its failures through these two, so a
// full disk reads the same whichever file it stopped.
//
//   if (fd < 0) throw std::runtime_error(CannotWrite(path, WriteProblem(errno)));
//   // "cannot write out/snow.png: no space left on the disk; free some, ..."
#ifndef FLAKEFALL_TOOLS_WRITE_PROBLEM_H
#define FLAKEFALL_TOOLS_WRITE_PROBLEM_H

#include <filesystem>
#include <string>

namespace tools::desktop {

// An errno value in words; 0 (no reason given) is "cannot create it".
std::string WriteProblem(int error);

// "cannot write PATH: why", the path shown cut (ShownName).
std::string CannotWrite(const std::filesystem::path &path, const std::string &why);

}  // namespace tools::desktop

#endif
