#include "render/blit.h"

#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "core/state.h"

namespace {

// Copies n >= 3 bytes with a few possibly overlapping moves, none of which
// touches a byte outside [0, n) of either side. Source and destination never
// overlap (our block, the host's frame). Long runs are walked by a negative
// index up to their last 16 bytes, so that the loop needs no more registers
// than two addresses and the index.
inline void CopyRunBytes(uint8_t *dst, const uint8_t *src, size_t n) {
  if (n >= 16) {
    const auto last = static_cast<ptrdiff_t>(n - 16);
    uint8_t *lastDst = dst + last;
    const uint8_t *lastSrc = src + last;
    for (ptrdiff_t i = -last; i < 0; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(lastDst + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(lastSrc + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lastDst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(lastSrc)));
  } else if (n >= 8) {
    // Through SSE registers: a 32-bit build would split a uint64_t in two.
    const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
    const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + n - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), head);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + n - 8), tail);
  } else if (n >= 4) {
    uint32_t head;
    uint32_t tail;
    memcpy(&head, src, 4);
    memcpy(&tail, src + n - 4, 4);
    memcpy(dst, &head, 4);
    memcpy(dst + n - 4, &tail, 4);
  } else {
    uint16_t head;
    memcpy(&head, src, 2);
    memcpy(dst, &head, 2);
    dst[2] = src[2];
  }
}

inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

namespace {

// A run of n >= 3 bytes is copied by 16-byte moves every 16 bytes and one
// ending at the run's end (size class 0), or by two overlapping 8- or 4-byte
// moves (classes 1 and 2), or by 2 + 1 bytes (classes 3 and 4).
int SizeClass(uint32_t n) { return n >= 16 ? 0 : n >= 8 ? 1 : n >= 4 ? 2 : 3; }

// Calls visit(source offset, target offset, length) for each run of the layer's sprite.
template <typename Visit>
void ForEachRun(int layer, Visit visit) {
  const int32_t h = g_state.spriteHeight[layer];
  const uint32_t *rowRuns = g_state.spriteRowRuns[layer];
  const SpriteRun *runs = g_state.spriteRuns[layer];
  const uint32_t spriteStride = static_cast<uint32_t>(g_state.spriteWidth[layer]) * 3;
  for (int32_t r = 0; r < h; ++r) {
    for (const SpriteRun *run = runs + rowRuns[r]; run != runs + rowRuns[r + 1]; ++run) {
      visit(static_cast<uint32_t>(r) * spriteStride + 3u * run->start,
            r * g_state.rowStride + 3 * static_cast<int32_t>(run->start), 3u * run->length);
    }
  }
}

}  // namespace

bool PlanSprite(int layer, SpritePlan *plan) {
  // A layer without a picture has no runs to read. Every run takes at least
  // one move: large sprites are turned away before their runs are read.
  const int32_t h = g_state.spriteHeight[layer];
  if (g_state.spriteWidth[layer] <= 0 || h <= 0) return false;
  const uint32_t *rowRuns = g_state.spriteRowRuns[layer];
  if (rowRuns[h] - rowRuns[0] > static_cast<uint32_t>(kMaxPlannedMoves)) return false;
  for (int32_t &count : plan->count) count = 0;
  ForEachRun(layer, [plan](uint32_t, int32_t, uint32_t length) {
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
  ForEachRun(layer, [&next](uint32_t source, int32_t target, uint32_t length) {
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

void BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y) {
  const int32_t w = g_state.spriteWidth[layer];
  const int32_t h = g_state.spriteHeight[layer];
  const int32_t sx = xd - g_state.maxSpriteWidth;

  // The plain intersection of the sprite's rectangle with the draw rectangle.
  const int32_t firstColumn = Max(sx, rect->left);
  const int32_t endColumn = Min(sx + w, rect->right);
  if (firstColumn >= endColumn) return;
  const int32_t topRow = Max(y - h + 1, rect->top);
  const int32_t bottomRow = Min(y, rect->bottom - 1);
  if (topRow > bottomRow) return;

  // In sprite columns: the visible span is [spanStart, spanEnd).
  const int32_t spanStart = firstColumn - sx;
  const int32_t spanEnd = endColumn - sx;
  const uint8_t *bytes = g_state.spriteBytes[layer];
  const uint32_t *rowRuns = g_state.spriteRowRuns[layer];
  const SpriteRun *runs = g_state.spriteRuns[layer];
  const ptrdiff_t stride = g_state.rowStride;

  // Both blocks run lowest row first: start at the lowest visible screen row
  // and walk forwards through sprite rows and frame rows together.
  uint8_t *frameRow = frame + static_cast<ptrdiff_t>(g_state.screenHeight - 1 - bottomRow) * stride;
  const int32_t firstSpriteRow = y - bottomRow;
  const int32_t endSpriteRow = y - topRow + 1;
  const size_t spriteStride = static_cast<size_t>(w) * 3;
  const uint8_t *spriteRow = bytes + static_cast<size_t>(firstSpriteRow) * spriteStride;
  const uint32_t *rowRun = rowRuns + firstSpriteRow;
  const uint32_t *rowRunEnd = rowRuns + endSpriteRow;

  if (spanStart == 0 && spanEnd == w) {
    // Not cut at the sides: every run is copied whole.
    uint8_t *target = frameRow + 3 * static_cast<ptrdiff_t>(sx);
    for (; rowRun != rowRunEnd; ++rowRun, target += stride, spriteRow += spriteStride) {
      const SpriteRun *run = runs + rowRun[0];
      const SpriteRun *runEnd = runs + rowRun[1];
      for (; run != runEnd; ++run) {
        const size_t offset = 3 * static_cast<size_t>(run->start);
        CopyRunBytes(target + offset, spriteRow + offset, 3 * static_cast<size_t>(run->length));
      }
    }
    return;
  }

  for (; rowRun != rowRunEnd; ++rowRun, frameRow += stride, spriteRow += spriteStride) {
    const SpriteRun *run = runs + rowRun[0];
    const SpriteRun *runEnd = runs + rowRun[1];
    for (; run != runEnd; ++run) {
      const int32_t runStart = Max(run->start, spanStart);
      const int32_t runEndColumn = Min(run->start + run->length, spanEnd);
      if (runStart >= runEndColumn) {
        if (run->start >= spanEnd) break;  // runs are in column order
        continue;
      }
      CopyRunBytes(frameRow + 3 * static_cast<ptrdiff_t>(sx + runStart), spriteRow + 3 * runStart,
                   3 * static_cast<size_t>(runEndColumn - runStart));
    }
  }
}
