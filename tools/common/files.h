// Where a scene's picture names are looked up: the scene file's folder, or
// the pictures built into the tool for its default scene.
#ifndef FLAKEFALL_TOOLS_FILES_H
#define FLAKEFALL_TOOLS_FILES_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace preview {

// File names are UTF-8 strings everywhere in the tools. These convert at
// std::filesystem's edge: on Windows a path made from a plain string reads it
// in the ANSI code page, which loses every other character.
std::filesystem::path PathFromUtf8(const std::string &name);
std::string Utf8Name(const std::filesystem::path &path);

bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why);

// The default scene and its pictures, compiled into the tool.
struct BuiltInFile {
  const char *name;
  const unsigned char *data;
  size_t size;
};
const std::vector<BuiltInFile> &BuiltInFiles();
constexpr const char *kBuiltInSceneName = "default.scene";
std::string BuiltInSceneText();
// Copies every built-in file into folder, creating it if needed.
bool WriteBuiltInFiles(const std::filesystem::path &folder, std::string &why);

class FileSource {
 public:
  static FileSource Folder(std::filesystem::path folder) { return FileSource(std::move(folder), false); }
  static FileSource BuiltIn() { return FileSource({}, true); }

  // Absolute names are taken as they are; others are relative to the folder.
  bool Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why) const;
  // How a name is shown in messages: the path it resolves to.
  std::string Describe(const std::string &name) const;

 private:
  FileSource(std::filesystem::path folder, bool builtIn) : folder_(std::move(folder)), builtIn_(builtIn) {}
  std::filesystem::path folder_;
  bool builtIn_;
};

}  // namespace preview

#endif
