#include "sim/sprites.h"

#include "core/services.h"
#include "core/state.h"
#include "platform/platform.h"
#include "render/blit.h"
#include "sim/parameters.h"

namespace {

// Larger (or empty, or pixel-less) records leave their layer without a
// picture, since flake positions are 16-bit.
bool UsableRecord(const DIBInfo &info) {
  return info.width >= 1 && info.height >= 1 && info.width <= kMaxPosition && info.height <= kMaxPosition &&
         info.bits != nullptr;
}

uint64_t RoundUp4(uint64_t bytes) { return (bytes + 3) & ~static_cast<uint64_t>(3); }

// Worst case of runs in a row: visible and key pixels alternate.
uint64_t MaxRunsPerRow(int32_t width) { return (static_cast<uint64_t>(width) + 1) / 2; }

// Sizes of one layer's blit data, each a multiple of 4 bytes.
struct BlitDataSize {
  uint64_t bytes;    // packed 3-byte pixels
  uint64_t rowRuns;  // run index per row, plus one end index
  uint64_t runs;
};

BlitDataSize BlitDataSizeOf(int32_t width, int32_t height) {
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  if (w == 0 || h == 0) return {0, 0, 0};
  return {RoundUp4(w * h * 3), (h + 1) * sizeof(uint32_t), h * MaxRunsPerRow(width) * sizeof(SpriteRun)};
}

// Fills the packed pixels and the runs of non-key pixels of one layer.
void DeriveBlitData(int layer) {
  const int32_t w = g_state.spriteWidth[layer];
  const int32_t h = g_state.spriteHeight[layer];
  const uint32_t *pixels = g_state.spritePixels[layer];
  uint8_t *bytes = g_state.spriteBytes[layer];
  uint32_t *rowRuns = g_state.spriteRowRuns[layer];
  SpriteRun *runs = g_state.spriteRuns[layer];
  if (w == 0 || h == 0) return;

  const uint32_t key = pixels[0];
  uint32_t runCount = 0;
  for (int32_t r = 0; r < h; ++r) {
    rowRuns[r] = runCount;
    const uint32_t *row = pixels + static_cast<size_t>(r) * static_cast<size_t>(w);
    int32_t c = 0;
    while (c < w) {
      if (row[c] == key) {
        ++c;
        continue;
      }
      const int32_t start = c;
      while (c < w && row[c] != key) ++c;
      runs[runCount].start = static_cast<uint16_t>(start);
      runs[runCount].length = static_cast<uint16_t>(c - start);
      ++runCount;
    }
  }
  rowRuns[h] = runCount;

  const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (size_t i = 0; i < total; ++i) {
    bytes[3 * i] = static_cast<uint8_t>(pixels[i]);
    bytes[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    bytes[3 * i + 2] = static_cast<uint8_t>(pixels[i] >> 16);
  }
}

// Points every layer's pixels and blit data into a block of SpriteBlockSize.
void LayOutSpriteBlock(uint8_t *block) {
  uint8_t *next = block;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    g_state.spritePixels[layer] = reinterpret_cast<uint32_t *>(next);
    next += static_cast<size_t>(g_state.spriteWidth[layer]) *
            static_cast<size_t>(g_state.spriteHeight[layer]) * sizeof(uint32_t);
  }
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const BlitDataSize size = BlitDataSizeOf(g_state.spriteWidth[layer], g_state.spriteHeight[layer]);
    g_state.spriteBytes[layer] = next;
    next += size.bytes;
    g_state.spriteRowRuns[layer] = reinterpret_cast<uint32_t *>(next);
    next += size.rowRuns;
    g_state.spriteRuns[layer] = reinterpret_cast<SpriteRun *>(next);
    next += size.runs;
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
    const BlitDataSize blit = BlitDataSizeOf(widths[layer], heights[layer]);
    total += pixels * sizeof(uint32_t) + blit.bytes + blit.rowRuns + blit.runs;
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
    if (w > g_state.maxSpriteWidth) g_state.maxSpriteWidth = w;
    if (h > g_state.maxSpriteHeight) g_state.maxSpriteHeight = h;
    g_state.spriteWidth[layer] = w;
    g_state.spriteHeight[layer] = h;
  }

  const size_t size = SpriteBlockSize(g_state.spriteWidth, g_state.spriteHeight);
  void *block = ObtainBlock(size);
  if (block != nullptr) {
    g_state.spriteBlock = block;
    g_state.spriteBlockSize = size;
    LayOutSpriteBlock(static_cast<uint8_t *>(block));
  }

  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (block != nullptr && g_state.spriteWidth[layer] != 0) {
      ConvertDIB(&info[layer], g_state.spritePixels[layer]);
      DeriveBlitData(layer);
    }
    g_state.spritePlanned[layer] = block != nullptr && PlanSprite(layer, &g_state.spritePlan[layer]);
    CallFreeDIB(&info[layer]);
  }

  g_state.fieldWidth = g_state.screenWidth + g_state.maxSpriteWidth;
  g_state.fieldHeight = g_state.screenHeight + g_state.maxSpriteHeight;
  AllocateFlakeStorage();
}
