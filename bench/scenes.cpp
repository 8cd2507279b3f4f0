/*
 * Holds the fixed scene table, the two drawing rectangles and a generator for round flake sprites,
 * all computed without any state that changes between calls.
 */
#include "scenes.h"

#include <cmath>
#include <cstddef>

namespace bench {

const std::vector<SceneConfig> &Configs() {
  static const std::vector<SceneConfig> configs = {
      {"typical", 640, 480, {16, 12, 8}, "s,4,4,1,3,5"},
      {"heavy", 1920, 1080, {32, 24, 16}, "s,1,1,2,8,5"},
      {"scale", 3840, 2160, {32, 24, 16}, "s,1,1,2,8,5"},
      {"scale8k", 7680, 4320, {32, 24, 16}, "s,1,1,2,8,5"},
  };
  return configs;
}

const char *const kPictureNames[3] = {"near", "middle", "far"};

const char *AreaName(Area area) { return area == Area::kFull ? "full" : "quarter"; }

DrawRect AreaRect(const SceneConfig &config, Area area) {
  if (area == Area::kFull) return DrawRect{0, 0, config.width, config.height};
  // Right and bottom are exclusive: 1920x1080 gives 480, 270, 1440, 810.
  return DrawRect{config.width / 4, config.height / 4, config.width / 4 + config.width / 2,
                  config.height / 4 + config.height / 2};
}

std::vector<uint32_t> FlakePixels(int32_t side) {
  constexpr uint32_t kKey = 0x00FF00FFu;
  std::vector<uint32_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(side), kKey);
  const double centre = (side - 1) / 2.0;
  const double radius = side / 2.0;
  for (int32_t r = 0; r < side; ++r) {
    for (int32_t c = 0; c < side; ++c) {
      const double distance = std::hypot(c - centre, r - centre);
      if (distance > radius) continue;
      // Falls from 255 at the centre to 159 at the rim, so green is never 0 and no flake pixel can
      // equal the key. At side 16 the corner lies 10.6 from the centre, beyond radius 8, and keeps
      // the key.
      const auto level = static_cast<uint32_t>(255.0 - 96.0 * distance / radius);
      pixels[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)] =
          level << 16 | level << 8 | 0xFFu;
    }
  }
  return pixels;
}

}  // namespace bench
