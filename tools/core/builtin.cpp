/*
 * Looks the default scene up by name among the compiled-in files and returns a copy of its bytes.
 */
#include "builtin.h"

#include <cstring>

namespace tools {

std::string BuiltInSceneText() {
  for (const BuiltInFile &file : BuiltInFiles()) {
    if (std::strcmp(file.name, kBuiltInSceneName) == 0) {
      // The size is passed along, so the data needs no terminating zero.
      return std::string(reinterpret_cast<const char *>(file.data), file.size);
    }
  }
  return {};
}

}  // namespace tools
