#include "sim/sprites.h"

#include "core/services.h"
#include "core/state.h"
#include "platform/platform.h"
#include "render/prepare.h"
#include "sim/parameters.h"

namespace {

// Larger (or empty, or pixel-less) records leave their layer without a
// picture, since flake positions are 16-bit.
bool UsableRecord(const DIBInfo &info) {
  return info.width >= 1 && info.height >= 1 && info.width <= kMaxPosition && info.height <= kMaxPosition &&
         info.bits != nullptr;
}

// Points every layer's pixels into a block of SpriteBlockSize, and each
// layer's render cache after all three layers' pixels.
void LayOutSpriteBlock(uint8_t *block, uint8_t *caches[kLayerCount]) {
  uint8_t *next = block;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    g_state.spritePixels[layer] = reinterpret_cast<uint32_t *>(next);
    next += static_cast<size_t>(g_state.spriteWidth[layer]) *
            static_cast<size_t>(g_state.spriteHeight[layer]) * sizeof(uint32_t);
  }
  for (int layer = 0; layer < kLayerCount; ++layer) {
    caches[layer] = next;
    next += static_cast<size_t>(SpriteCacheBytes(g_state.spriteWidth[layer], g_state.spriteHeight[layer]));
  }
}

}  // namespace

size_t SpriteBlockSize(const int32_t widths[3], const int32_t heights[3]) {
  uint64_t total = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (widths[layer] < 0 || heights[layer] < 0 || widths[layer] > kMaxPosition ||
        heights[layer] > kMaxPosition) {
      return 0;
    }
    const uint64_t pixels = static_cast<uint64_t>(widths[layer]) * static_cast<uint64_t>(heights[layer]);
    total += pixels * sizeof(uint32_t) + SpriteCacheBytes(widths[layer], heights[layer]);
  }
  // Sides are at most 65535, so the sum stays far below 2^64; it must also
  // fit this target's sizes (not always so on 32-bit).
  if (total > static_cast<uint64_t>(static_cast<size_t>(-1))) return 0;
  return static_cast<size_t>(total);
}

uint32_t *ConvertDIB(const DIBInfo *info, uint32_t *destination) {
  const size_t w = static_cast<size_t>(info->width);
  const size_t h = static_cast<size_t>(info->height);
  const size_t sourceStride = FlakefallPictureStride(info->width);
  const uint8_t *row = info->bits;
  for (size_t r = 0; r < h; ++r, row += sourceStride) {
    // Three single-byte reads per pixel: nothing past the final pixel's
    // third byte is touched, also in the last row.
    for (size_t c = 0; c < w; ++c) {
      const uint8_t *p = row + 3 * c;
      *destination++ =
          static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
  }
  return destination;
}

void LoadSprites(const char *const names[3]) {
  ReleaseAll();

  DIBInfo info[kLayerCount] = {};
  for (int layer = 0; layer < kLayerCount; ++layer) {
    CallAllocDIB(&info[layer], names[layer]);
    int32_t w = info[layer].width;
    int32_t h = info[layer].height;
    if (!UsableRecord(info[layer])) {
      w = 0;
      h = 0;
    }
    // The largest picture since the library was loaded: never reset, so a
    // later set of smaller pictures keeps the wider field margins. The
    // plug-in's contract asks for exactly this; do not shrink them here.
    if (w > g_state.maxSpriteWidth) g_state.maxSpriteWidth = w;
    if (h > g_state.maxSpriteHeight) g_state.maxSpriteHeight = h;
    g_state.spriteWidth[layer] = w;
    g_state.spriteHeight[layer] = h;
  }

  const size_t size = SpriteBlockSize(g_state.spriteWidth, g_state.spriteHeight);
  void *block = ObtainBlock(size);
  uint8_t *caches[kLayerCount] = {};
  if (block != nullptr) {
    g_state.spriteBlock = block;
    g_state.spriteBlockSize = size;
    LayOutSpriteBlock(static_cast<uint8_t *>(block), caches);
  }

  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (block != nullptr && g_state.spriteWidth[layer] != 0) {
      ConvertDIB(&info[layer], g_state.spritePixels[layer]);
    }
    PrepareSprite(layer, g_state.spritePixels[layer], g_state.spriteWidth[layer], g_state.spriteHeight[layer],
                  caches[layer]);
    CallFreeDIB(&info[layer]);
  }

  g_state.fieldWidth = g_state.screenWidth + g_state.maxSpriteWidth;
  g_state.fieldHeight = g_state.screenHeight + g_state.maxSpriteHeight;
  AllocateFlakeStorage();
}
