// The default scene and its pictures, compiled into the tool (the build
// generates BuiltInFiles from tools/assets). Data only: writing them out to
// a folder is the desktop's job (WriteBuiltInFiles).
//
//   for (const BuiltInFile &file : BuiltInFiles()) ... file.name, file.data
//   std::string scene = BuiltInSceneText();
#ifndef FLAKEFALL_TOOLS_BUILTIN_H
#define FLAKEFALL_TOOLS_BUILTIN_H

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct BuiltInFile {
  const char *name;
  const unsigned char *data;
  size_t size;
};
const std::vector<BuiltInFile> &BuiltInFiles();
constexpr const char *kBuiltInSceneName = "default.scene";
std::string BuiltInSceneText();

}  // namespace tools

#endif
