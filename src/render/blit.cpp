#include "render/blit.h"

#include <emmintrin.h>
#include <stddef.h>
#include <string.h>

#include "core/state.h"
#include "render/sprite_cache.h"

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

// Every run of rows [rowRun, rowRunEnd) copied whole: the sprite is not cut
// at the sides. target is the frame address of the sprite's left column on
// the first of those rows.
inline void CopyWholeRows(uint8_t *target, const uint8_t *spriteRow, const uint32_t *rowRun,
                          const uint32_t *rowRunEnd, const SpriteRun *runs, ptrdiff_t stride,
                          size_t spriteStride) {
  for (; rowRun != rowRunEnd; ++rowRun, target += stride, spriteRow += spriteStride) {
    const SpriteRun *run = runs + rowRun[0];
    const SpriteRun *runEnd = runs + rowRun[1];
    for (; run != runEnd; ++run) {
      const size_t offset = 3 * static_cast<size_t>(run->start);
      CopyRunBytes(target + offset, spriteRow + offset, 3 * static_cast<size_t>(run->length));
    }
  }
}

// The runs of rows [rowRun, rowRunEnd) cut to sprite columns [spanStart,
// spanEnd). frameRow is the frame address of the first of those rows, sx the
// sprite's left screen column.
inline void CopyCutRows(uint8_t *frameRow, const uint8_t *spriteRow, const uint32_t *rowRun,
                        const uint32_t *rowRunEnd, const SpriteRun *runs, ptrdiff_t stride,
                        size_t spriteStride, int32_t sx, int32_t spanStart, int32_t spanEnd) {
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

}  // namespace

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
  const uint8_t *bytes = g_spriteCache.bytes[layer];
  const uint32_t *rowRuns = g_spriteCache.rowRuns[layer];
  const SpriteRun *runs = g_spriteCache.runs[layer];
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
    CopyWholeRows(frameRow + 3 * static_cast<ptrdiff_t>(sx), spriteRow, rowRun, rowRunEnd, runs, stride,
                  spriteStride);
  } else {
    CopyCutRows(frameRow, spriteRow, rowRun, rowRunEnd, runs, stride, spriteStride, sx, spanStart, spanEnd);
  }
}
