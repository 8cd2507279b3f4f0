// Where a scene's picture names are looked up: the scene file's folder, or
// the pictures built into the tool for its default scene.
#ifndef FLAKEFALL_TOOLS_FILES_H
#define FLAKEFALL_TOOLS_FILES_H

#include <cstdint>
#include <filesystem>
#include <fstream>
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
// Copies every built-in file into folder, creating it if needed. Files that
// are there already are kept (and nothing is written) unless replace is set.
bool WriteBuiltInFiles(const std::filesystem::path &folder, bool replace, std::string &why);

// A file written whole or not at all: under a temporary name beside its own
// (hidden, so that a viewer watching the folder never shows it), renamed
// into place by Commit. Until then the destructor removes it, and the
// folders it had to make. Throws std::runtime_error "cannot write PATH:
// reason" when the file cannot be made, written or put in place.
//
//   PendingFile file("out/snow.png");  // out/ made if missing
//   file.WriteAndClose(bytes, size);
//   file.Commit();                     // out/snow.png is there
class PendingFile {
 public:
  // target is a UTF-8 file name.
  explicit PendingFile(const std::string &target);
  ~PendingFile();
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  // The whole content, then the file is closed.
  void WriteAndClose(const uint8_t *bytes, size_t size);
  void Commit();
  size_t Size() const { return size_; }

 private:
  void MakeFolders(const std::filesystem::path &folder);
  void RemoveFolders();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::ofstream file_;
  std::vector<std::filesystem::path> made_;  // outermost first
  size_t size_ = 0;
  bool committed_ = false;
};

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
