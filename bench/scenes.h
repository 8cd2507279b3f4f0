// The benchmark scenes, shared by the native benchmark and the host benchmark
// that times the shipped libraries on both targets: screen sizes, flake
// pictures, the "s" line, and the two drawing rectangles. Plain C++ with no
// library beyond the standard one, so that the 32-bit Windows host builds it
// too.
#ifndef FLAKEFALL_BENCH_SCENES_H
#define FLAKEFALL_BENCH_SCENES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flakefall.h"

namespace bench {

struct SceneConfig {
  std::string name;
  int32_t width;
  int32_t height;
  std::array<int32_t, 3> sides;  // square sprites, nearest layer first
  std::string parameters;        // the "s" command
};

// The typical and the heavy scene, and the heavy one at 3840x2160, where a
// frame of 25 MB no longer fits a cache, and at 7680x4320 (100 MB), where
// not even the lines Draw paints fit the last level.
const std::vector<SceneConfig> &Configs();

// The names the pictures are loaded under, nearest layer first.
extern const char *const kPictureNames[3];

enum class Area { kFull, kQuarter };
constexpr std::array<Area, 2> kAreas = {Area::kFull, Area::kQuarter};
const char *AreaName(Area area);

// Whole screen, or the centred rectangle of half the width and height, cut on
// all four sides.
DrawRect AreaRect(const SceneConfig &config, Area area);

// A round flake, brighter towards its centre, on a key-coloured square:
// side * side pixels, lowest row first, as the host's picture values.
std::vector<uint32_t> FlakePixels(int32_t side);

}  // namespace bench

#endif
