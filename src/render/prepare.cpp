#include "render/prepare.h"

#include <stddef.h>

#include "core/state.h"
#include "render/sprite_cache.h"

// On a line boundary: the draw pass streams each layer's plan of moves, and
// off one (32 bytes past) the 32-bit build drew typical frames 7-8% slower.
alignas(64) SpriteCache g_spriteCache;

namespace {

uint64_t RoundUp4(uint64_t bytes) { return (bytes + 3) & ~static_cast<uint64_t>(3); }

// Worst case of runs in a row: visible and key pixels alternate.
uint64_t MaxRunsPerRow(int32_t width) { return (static_cast<uint64_t>(width) + 1) / 2; }

// The three parts of a layer's cache, each a multiple of 4 bytes.
struct CacheParts {
  uint64_t bytes;    // packed 3-byte pixels
  uint64_t rowRuns;  // run index per row, plus one end index
  uint64_t runs;
};

CacheParts CachePartsOf(int32_t width, int32_t height) {
  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t h = static_cast<uint64_t>(height);
  if (w == 0 || h == 0) return {0, 0, 0};
  return {RoundUp4(w * h * 3), (h + 1) * sizeof(uint32_t), h * MaxRunsPerRow(width) * sizeof(SpriteRun)};
}

// Fills the packed pixels and the runs of non-key pixels of one layer.
void DeriveRuns(int layer, const uint32_t *pixels, int32_t w, int32_t h) {
  uint8_t *bytes = g_spriteCache.bytes[layer];
  uint32_t *rowRuns = g_spriteCache.rowRuns[layer];
  SpriteRun *runs = g_spriteCache.runs[layer];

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

// A run of n >= 3 bytes is copied by 16-byte moves every 16 bytes and one
// ending at the run's end (size class 0), or by two overlapping 8- or 4-byte
// moves (classes 1 and 2), or by 2 + 1 bytes (classes 3 and 4).
int SizeClass(uint32_t n) { return n >= 16 ? 0 : n >= 8 ? 1 : n >= 4 ? 2 : 3; }

// Calls visit(source offset, target offset, length) for each run of the layer's sprite.
template <typename Visit>
void ForEachRun(int layer, int32_t w, int32_t h, Visit visit) {
  const uint32_t *rowRuns = g_spriteCache.rowRuns[layer];
  const SpriteRun *runs = g_spriteCache.runs[layer];
  const uint32_t spriteStride = static_cast<uint32_t>(w) * 3;
  for (int32_t r = 0; r < h; ++r) {
    for (const SpriteRun *run = runs + rowRuns[r]; run != runs + rowRuns[r + 1]; ++run) {
      visit(static_cast<uint32_t>(r) * spriteStride + 3u * run->start,
            r * g_state.rowStride + 3 * static_cast<int32_t>(run->start), 3u * run->length);
    }
  }
}

// Fills *plan for the layer's runs; false (and no plan) when it needs more
// moves than a plan holds.
bool PlanSprite(int layer, int32_t w, int32_t h, SpritePlan *plan) {
  // Every run takes at least one move: large sprites are turned away before
  // their runs are read.
  const uint32_t *rowRuns = g_spriteCache.rowRuns[layer];
  if (rowRuns[h] - rowRuns[0] > static_cast<uint32_t>(kMaxPlannedMoves)) return false;
  for (int32_t &count : plan->count) count = 0;
  ForEachRun(layer, w, h, [plan](uint32_t, int32_t, uint32_t length) {
    const int size = SizeClass(length);
    if (size == 3) ++plan->count[4];
    plan->count[size] += size == 0 ? static_cast<int32_t>((length + 15) / 16) : size == 3 ? 1 : 2;
  });
  int32_t total = 0;
  for (const int32_t count : plan->count) total += count;
  if (total > kMaxPlannedMoves) return false;
  PlannedMove *next[kMoveSizes];
  next[0] = plan->moves;
  for (int size = 1; size < kMoveSizes; ++size) next[size] = next[size - 1] + plan->count[size - 1];
  ForEachRun(layer, w, h, [&next](uint32_t source, int32_t target, uint32_t length) {
    const auto add = [&](int size, uint32_t at) {
      *next[size]++ = PlannedMove{source + at, target + static_cast<int32_t>(at)};
    };
    switch (SizeClass(length)) {
      case 0:
        for (uint32_t at = 0; at + 16 < length; at += 16) add(0, at);
        add(0, length - 16);
        break;
      case 1:
        add(1, 0);
        add(1, length - 8);
        break;
      case 2:
        add(2, 0);
        add(2, length - 4);
        break;
      default:
        add(3, 0);
        add(4, 2);
        break;
    }
  });
  return true;
}

// Indexes the plan's moves by sprite row (render/sprite_cache.h); false for
// sprites taller than the index holds.
bool IndexRows(int layer, int32_t w, int32_t h, const SpritePlan &plan) {
  if (h > kMaxIndexedRows) return false;
  uint16_t(*rowMoves)[kMoveSizes] = g_spriteCache.rowMoves[layer];
  // A move's source lies in its sprite row: row * spriteStride plus less than a row.
  const uint32_t spriteStride = 3u * static_cast<uint32_t>(w);
  int32_t first = 0;
  for (int size = 0; size < kMoveSizes; ++size) {
    const int32_t end = first + plan.count[size];
    int32_t move = first;
    for (int32_t r = 0; r <= h; ++r) {
      while (move < end && plan.moves[move].source / spriteStride < static_cast<uint32_t>(r)) ++move;
      rowMoves[r][size] = static_cast<uint16_t>(move);
    }
    first = end;
  }
  return true;
}

// Fills the layer's rowBytes (for sprites the row index holds) and
// lineBytes from its runs: a row painting n bytes from its first to its
// last touches (n + 63) / 64 lines on average over where it starts.
void MeasureRows(int layer, int32_t h) {
  const uint32_t *rowRuns = g_spriteCache.rowRuns[layer];
  const SpriteRun *runs = g_spriteCache.runs[layer];
  uint64_t lineBytes = 0;
  for (int32_t r = 0; r < h; ++r) {
    uint32_t first = 0;
    uint32_t end = 0;
    if (rowRuns[r] != rowRuns[r + 1]) {
      const SpriteRun &last = runs[rowRuns[r + 1] - 1];
      first = 3u * runs[rowRuns[r]].start;
      end = 3u * (static_cast<uint32_t>(last.start) + last.length);
      lineBytes += end - first + 63;
    }
    if (r < kMaxIndexedRows) {
      g_spriteCache.rowBytes[layer][r][0] = first;
      g_spriteCache.rowBytes[layer][r][1] = end;
    }
  }
  g_spriteCache.lineBytes[layer] = lineBytes / 64 * 64;
}

}  // namespace

uint64_t SpriteCacheBytes(int32_t width, int32_t height) {
  const CacheParts parts = CachePartsOf(width, height);
  return parts.bytes + parts.rowRuns + parts.runs;
}

void PrepareSprite(int layer, const uint32_t *pixels, int32_t width, int32_t height, uint8_t *cache) {
  g_spriteCache.planned[layer] = false;
  g_spriteCache.rowIndexed[layer] = false;
  g_spriteCache.lineBytes[layer] = 0;
  if (cache == nullptr || pixels == nullptr || width <= 0 || height <= 0) {
    g_spriteCache.bytes[layer] = nullptr;
    g_spriteCache.rowRuns[layer] = nullptr;
    g_spriteCache.runs[layer] = nullptr;
    return;
  }
  const CacheParts parts = CachePartsOf(width, height);
  g_spriteCache.bytes[layer] = cache;
  // The block holds the whole cache, so these offsets fit this target's sizes.
  const auto bytes = static_cast<size_t>(parts.bytes);
  const auto rowRuns = static_cast<size_t>(parts.rowRuns);
  g_spriteCache.rowRuns[layer] = reinterpret_cast<uint32_t *>(cache + bytes);
  g_spriteCache.runs[layer] = reinterpret_cast<SpriteRun *>(cache + bytes + rowRuns);
  DeriveRuns(layer, pixels, width, height);
  g_spriteCache.planned[layer] = PlanSprite(layer, width, height, &g_spriteCache.plan[layer]);
  g_spriteCache.rowIndexed[layer] =
      g_spriteCache.planned[layer] && IndexRows(layer, width, height, g_spriteCache.plan[layer]);
  MeasureRows(layer, height);
}
