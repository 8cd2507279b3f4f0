/*
 * Converts names between UTF-8 and paths, and finds the first part of a path that is too long,
 * without touching the disk.
 */
#include "file_names.h"

#include "shown_text.h"
#include "types.h"

namespace tools::desktop {

std::filesystem::path PathFromUtf8(const std::string &name) { return std::filesystem::u8path(name); }
std::string Utf8Name(const std::filesystem::path &path) { return path.u8string(); }

std::string NameProblem(const std::string &utf8) {
  const std::filesystem::path path = PathFromUtf8(utf8);
  for (const std::filesystem::path &part : path) {
    // native() counts in the system's own units: "ö" is two bytes on Linux but one UTF-16 unit on
    // Windows. A part of exactly 255 still passes.
    if (part.native().size() > kMaxNamePart) {
      const std::string which =
          part == path.filename() ? "the file name" : "the folder name '" + ShownName(Utf8Name(part)) + "'";
      return "name too long: " + which + " has " + std::to_string(part.native().size()) +
             " characters, and the file system takes at most " + std::to_string(kMaxNamePart);
    }
  }
  return {};
}

}  // namespace tools::desktop
