/*
 * Looks a name up in a folder on disk or in the table of built-in files, as builtIn_ decides.
 * Read, Describe and PathOf join folder and name the same way, so a message names the file that
 * was tried.
 */
#include "file_source.h"

#include "builtin.h"
#include "file_names.h"
#include "shown_text.h"
#include "types.h"

namespace tools::desktop {

bool FileSource::Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why,
                      const ReadLimit &limit) const {
  // The path operator / drops folder_ when the name is absolute. The limit applies on this branch
  // only.
  if (!builtIn_) return ReadWholeFile(folder_ / PathFromUtf8(name), bytes, why, limit);
  for (const BuiltInFile &file : BuiltInFiles()) {
    if (name == file.name) {
      bytes.assign(file.data, file.data + file.size);
      return true;
    }
  }
  why = "not one of the built-in files";
  return false;
}

std::string FileSource::Describe(const std::string &name) const {
  if (builtIn_) return "built-in " + name;
  // Normalising works on the text alone, so "scenes/../a.bmp" is shown as "a.bmp" even if no such
  // file exists.
  return ShownName(Utf8Name((folder_ / PathFromUtf8(name)).lexically_normal()));
}

std::filesystem::path FileSource::PathOf(const std::string &name) const {
  if (builtIn_) return {};
  return folder_ / PathFromUtf8(name);
}

}  // namespace tools::desktop
