// Copies the files built into the tool (builtin.h: the default scene and its
// pictures) into a folder, for a user to start editing from. All or nothing:
// files already there are kept, and nothing written, unless replace is set;
// a run that fails midway leaves neither a half file nor a folder it made.
//
//   std::string why;
//   if (!WriteBuiltInFiles("my-snow", force, why)) Fail("--write-default", why);
#ifndef FLAKEFALL_TOOLS_WRITE_BUILTIN_FILES_H
#define FLAKEFALL_TOOLS_WRITE_BUILTIN_FILES_H

#include <filesystem>
#include <string>

namespace tools::desktop {

bool WriteBuiltInFiles(const std::filesystem::path &folder, bool replace, std::string &why);

}  // namespace tools::desktop

#endif
