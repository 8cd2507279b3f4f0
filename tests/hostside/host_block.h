// The pixel block a host hands the plug-in for a picture: 3 bytes a pixel,
// rows padded to 4 bytes, lowest row first. Test hosts cut it right after
// the final pixel's third byte, since the plug-in may read no further.
#ifndef FLAKEFALL_HOSTSIDE_HOST_BLOCK_H
#define FLAKEFALL_HOSTSIDE_HOST_BLOCK_H

#include <cstddef>
#include <cstdint>

#include "flakefall.h"

namespace hostside {

// Bytes from the first pixel to the final pixel's third byte; width, height >= 1.
inline size_t HostBlockSize(int32_t width, int32_t height) {
  return (static_cast<size_t>(height) - 1) * FlakefallPictureStride(width) + 3 * static_cast<size_t>(width);
}

// Writes width * height pixels (low three bytes of each, in memory order) and
// 0xEE into the fill bytes of a block of HostBlockSize bytes.
inline void WriteHostBlock(uint8_t *block, int32_t width, int32_t height, const uint32_t *pixels) {
  const size_t w = static_cast<size_t>(width);
  const size_t stride = FlakefallPictureStride(width);
  const size_t size = HostBlockSize(width, height);
  for (size_t i = 0; i < size; ++i) block[i] = 0xEE;
  for (size_t r = 0; r < static_cast<size_t>(height); ++r) {
    for (size_t c = 0; c < w; ++c) {
      const uint32_t p = pixels[r * w + c];
      uint8_t *d = &block[r * stride + 3 * c];
      d[0] = static_cast<uint8_t>(p);
      d[1] = static_cast<uint8_t>(p >> 8);
      d[2] = static_cast<uint8_t>(p >> 16);
    }
  }
}

}  // namespace hostside

#endif
