// What the command line asks for, each value read and checked
// (command_line.h); the rest of the run reads it from here.
#ifndef FLAKEFALL_TOOLS_SETTINGS_H
#define FLAKEFALL_TOOLS_SETTINGS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner.h"

namespace tools::desktop {

struct Settings {
  std::string scenePath;
  std::string preset;
  std::vector<std::string> outputs;
  std::string lastFrame;
  std::string plugin;
  std::optional<Size> size;
  std::string background;
  std::optional<DrawRect> rect;
  int fps = 30;
  std::optional<float> quality;
  std::optional<int64_t> frame;
  std::optional<int64_t> exitAfter;
  std::optional<uint32_t> seed;
  std::vector<std::string> keys;
  std::string writeDefault;
  std::string saveFlakes;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
};

}  // namespace tools::desktop

#endif
