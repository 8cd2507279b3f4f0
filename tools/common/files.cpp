#include "files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace preview {

std::filesystem::path PathFromUtf8(const std::string &name) { return std::filesystem::u8path(name); }
std::string Utf8Name(const std::filesystem::path &path) { return path.u8string(); }

bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "read error";
    return false;
  }
  return true;
}

std::string BuiltInSceneText() {
  for (const BuiltInFile &file : BuiltInFiles()) {
    if (std::strcmp(file.name, kBuiltInSceneName) == 0) {
      return std::string(reinterpret_cast<const char *>(file.data), file.size);
    }
  }
  return {};
}

bool WriteBuiltInFiles(const std::filesystem::path &folder, std::string &why) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    why = Utf8Name(folder) + ": " + error.message();
    return false;
  }
  for (const BuiltInFile &file : BuiltInFiles()) {
    const std::filesystem::path path = folder / file.name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data), static_cast<std::streamsize>(file.size));
    if (!out.flush()) {
      why = Utf8Name(path) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool FileSource::Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why) const {
  if (!builtIn_) return ReadWholeFile(folder_ / PathFromUtf8(name), bytes, why);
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
  return Utf8Name((folder_ / PathFromUtf8(name)).lexically_normal());
}

}  // namespace preview
