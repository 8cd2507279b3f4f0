#include "fringe.h"

#include <cstdio>
#include <cstdlib>

namespace tools {
namespace {

// Within this many steps of the key, summed over red, green and blue, a
// pixel reads as a blend of the key and the flake (an edge pixel smoothed
// half-way against it is about 128 away).
constexpr int kNear = 192;
// A few such pixels are noise; this share of the visible ones is a fringe.
constexpr size_t kFringePercent = 5;
constexpr size_t kFringeLeast = 4;

}  // namespace

std::string NearKeyWarning(const RgbPicture &picture) {
  const size_t count = picture.pixels.size() / 3;
  if (count == 0) return {};
  const size_t corner = static_cast<size_t>(picture.height - 1) * static_cast<size_t>(picture.width);
  const uint8_t *key = &picture.pixels[3 * corner];
  size_t visible = 0;
  size_t near = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *p = &picture.pixels[3 * i];
    const int distance = std::abs(p[0] - key[0]) + std::abs(p[1] - key[1]) + std::abs(p[2] - key[2]);
    if (distance == 0) continue;
    ++visible;
    if (distance <= kNear) ++near;
  }
  if (near < kFringeLeast || near * 100 < visible * kFringePercent) return {};
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", key[0], key[1], key[2]);
  return "has " + std::to_string(near) + " of its " + std::to_string(visible) +
         " visible pixels close to the key colour " + colour +
         " but not it (edges smoothed against it?): they are drawn, as a fringe of that colour; "
         "give the picture transparency instead, or draw its edges without smoothing";
}

}  // namespace tools
