// File names as the tools hold them: UTF-8 strings, converted to
// std::filesystem paths only at its edge, and checked against the file
// system's length limit before anything is made or read.
//
//   std::filesystem::path path = PathFromUtf8("schnee/flöckchen.png");
//   std::string shown = Utf8Name(path.filename());    // "flöckchen.png"
//   std::string problem = NameProblem(very_long);     // "name too long: ..."
#ifndef FLAKEFALL_TOOLS_FILE_NAMES_H
#define FLAKEFALL_TOOLS_FILE_NAMES_H

#include <cstddef>
#include <filesystem>
#include <string>

namespace tools::desktop {

// The longest file name (one part of a path) the file systems take: 255
// bytes on Linux, 255 UTF-16 units on Windows.
constexpr size_t kMaxNamePart = 255;

// On Windows a path made from a plain string reads it in the ANSI code page,
// which loses every other character: hence these two.
std::filesystem::path PathFromUtf8(const std::string &name);
std::string Utf8Name(const std::filesystem::path &path);

// Why a file of this name cannot be made, in the user's words ("name too
// long: ..."), or empty. Each part of the path must fit kMaxNamePart.
std::string NameProblem(const std::string &utf8);

}  // namespace tools::desktop

#endif
