// Where a scene's picture names are looked up: the scene file's folder, or
// the pictures built into the tool for its default scene. Readers ask the
// source, so the scene runner never knows which of the two it has.
//
//   FileSource source = FileSource::Folder(PathFromUtf8("scenes"));
//   std::vector<uint8_t> bytes;
//   std::string why;
//   if (!source.Read("flake.bmp", bytes, why, {16 << 20, "pictures"}))
//     Report(source.Describe("flake.bmp"), why);  // "scenes/flake.bmp: no such file"
#ifndef FLAKEFALL_TOOLS_FILE_SOURCE_H
#define FLAKEFALL_TOOLS_FILE_SOURCE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "read_whole_file.h"

namespace tools::desktop {

class FileSource {
 public:
  static FileSource Folder(std::filesystem::path folder) { return FileSource(std::move(folder), false); }
  static FileSource BuiltIn() { return FileSource({}, true); }

  // Absolute names are taken as they are; others are relative to the folder.
  bool Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why,
            const ReadLimit &limit) const;
  // How a name is shown in messages: the path it resolves to, cut.
  std::string Describe(const std::string &name) const;
  // The file a name stands for; empty for a built-in one.
  std::filesystem::path PathOf(const std::string &name) const;

 private:
  FileSource(std::filesystem::path folder, bool builtIn) : folder_(std::move(folder)), builtIn_(builtIn) {}
  std::filesystem::path folder_;
  bool builtIn_;
};

}  // namespace tools::desktop

#endif
