#include "render/draw.h"

#include <emmintrin.h>
#include <stddef.h>

#include "core/state.h"
#include "render/blit.h"
#include "render/sprite_cache.h"

namespace {

// Large rectangles are painted band by band, lowest screen band first (the
// frame's order in memory). Rectangles of up to kBandedBytes are painted in
// one pass: the cache holds them anyway, and band edges would only cut
// sprites.
constexpr int64_t kBandedBytes = 3 << 20;
// A rectangle of up to kCachedBytes is still in the last-level cache after
// the host's background copy: bands of kMaxBandRows keep the lines that the
// layers paint over each other close, and longer ones cut fewer sprites
// (timed on both targets: a 1920x1080 frame drew in 0.76-0.82 of the
// one-pass time with 128 or 256 rows, and bands of 32 rows cost it 13%).
constexpr int64_t kCachedBytes = 16 << 20;
constexpr int32_t kMaxBandRows = 256;
// A larger one comes from memory: its flakes are sorted into bands once per
// Draw, and the bands are sized for their painted
// lines to fill about kBandLineBytes, from the flakes' density and their
// sprites' lines, so that a band and the next one, fetched while this one is
// painted, fit in a 512 KiB L2. Dense snow at 3840x2160 or 7680x4320 gets
// about 30 rows, raised to its tallest sprite's 32; against these, bands of
// 512 KiB drew the 8K frame 1.3-1.5x slower and of 1 MiB 1.7x slower.
constexpr uint64_t kBandLineBytes = 256 << 10;

// One flake in a band's list: its drawn column and lowest row, the sway
// worked out once per Draw.
struct BandFlake {
  int32_t xd;
  int32_t y;
};

// The sort's scratch lies after the slots in the flake block: two entries a
// slot, then one index per band and layer, plus one.
int32_t MaxBands(int32_t screenHeight) { return screenHeight / kMinBandRows + 1; }

// n / rows for n and rows below 2^16 by one multiplication: with m =
// ceil(2^32 / rows) the error n * (m * rows - 2^32) stays below 2^32.
struct Divider {
  explicit Divider(int32_t rows)
      : reciprocal(static_cast<uint32_t>(((uint64_t{1} << 32) + static_cast<uint64_t>(rows) - 1) /
                                         static_cast<uint64_t>(rows))) {}
  int32_t Of(int32_t n) const {
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(n)) * reciprocal) >> 32);
  }
  uint32_t reciprocal;
};

// What the flake loop needs of one layer over one rectangle. Bounds on a
// flake's lowest row y and drawn column xd: the rectangle lies on the screen
// (Draw cuts it), so these are small sums. A sprite touches the rectangle's
// rows for y in [top, rowsEnd) and its columns for xd in (besideLeft,
// besideRight); its columns lie wholly inside for xd in [insideLeft,
// insideRight], its rows for y in [insideTop, bottom). Without a plan no
// flake counts as inside and the blit paints every one.
struct LayerPass {
  const SpritePlan *plan;
  const uint16_t (*rowMoves)[kMoveSizes];
  const uint8_t *bytes;
  bool rowIndexed;
  int32_t height;
  int32_t top;
  int32_t bottom;
  int32_t rowsEnd;
  int32_t insideTop;
  int32_t besideLeft;
  int32_t besideRight;
  int32_t insideLeft;
  int32_t insideRight;
};

inline LayerPass PassOf(int layer, const DrawRect &r, int32_t maxSpriteWidth) {
  const int32_t height = g_state.spriteHeight[layer];
  const int32_t width = g_state.spriteWidth[layer];
  const int32_t besideRight = r.right + maxSpriteWidth;
  return LayerPass{&g_spriteCache.plan[layer],
                   g_spriteCache.rowMoves[layer],
                   g_spriteCache.bytes[layer],
                   g_spriteCache.rowIndexed[layer],
                   height,
                   r.top,
                   r.bottom,
                   r.bottom + height - 1,
                   r.top + height - 1,
                   r.left + maxSpriteWidth - width,
                   besideRight,
                   g_spriteCache.planned[layer] ? r.left + maxSpriteWidth : besideRight,
                   r.right + maxSpriteWidth - width};
}

// Paints one flake whose rows touch the rectangle. columnZero is the frame
// offset of drawn column 0 (screen column -maxSpriteWidth) on screen row 0,
// the top row; the frame is stored bottom row first.
inline __attribute__((always_inline)) void PaintFlake(uint8_t *frame, const DrawRect &r, int layer,
                                                      const LayerPass &p, ptrdiff_t columnZero,
                                                      ptrdiff_t stride, int32_t xd, int32_t y) {
  if (xd <= p.besideLeft || xd >= p.besideRight) return;
  const ptrdiff_t origin = columnZero - y * stride + 3 * static_cast<ptrdiff_t>(xd);
  const bool columnsInside = xd >= p.insideLeft && xd <= p.insideRight;
  if (columnsInside && y >= p.insideTop && y < p.bottom) {
    BlitPlanned(frame + origin, p.bytes, p.plan);
  } else if (columnsInside && p.rowIndexed) {
    // Cut by the top or bottom edge: sprite row k lies on screen row y - k.
    const int32_t firstRow = y >= p.bottom ? y - p.bottom + 1 : 0;
    const int32_t endRow = y < p.insideTop ? y - p.top + 1 : p.height;
    BlitPlannedRows(frame, origin, p.bytes, p.plan, p.rowMoves, firstRow, endRow);
  } else {
    BlitSprite(frame, &r, layer, xd, y);
  }
}

// Fetches the frame lines a flake of the next band paints within that band
// [top, bottom), for sprites whose rows are measured and whose columns lie
// inside the rectangle (the others are few: at its sides, or large). A
// plain read prefetch: every x86 with SSE has it, and the line then comes
// in for this core alone, so the stores that follow find it writable.
// Inline by force: as a function of its own, whose only effect is a hint,
// GCC takes it for one without side effects and drops the calls.
inline __attribute__((always_inline)) void FetchAhead(const uint8_t *frame, int layer, const LayerPass &p,
                                                      ptrdiff_t columnZero, ptrdiff_t stride, int32_t top,
                                                      int32_t bottom, const BandFlake &flake) {
  if (!p.rowIndexed || flake.xd < p.insideLeft || flake.xd > p.insideRight) return;
  const int32_t firstRow = flake.y >= bottom ? flake.y - bottom + 1 : 0;
  const int32_t rowsAbove = flake.y - top + 1;
  const int32_t endRow = rowsAbove < p.height ? rowsAbove : p.height;
  const uint32_t(*rowBytes)[2] = g_spriteCache.rowBytes[layer];
  // Offsets from the frame: with its lowest rows cut away, the sprite's
  // lowest left pixel may lie outside it, so no pointer is made to that.
  const ptrdiff_t origin = columnZero - flake.y * stride + 3 * static_cast<ptrdiff_t>(flake.xd);
  for (int32_t row = firstRow; row < endRow; ++row) {
    const uint32_t first = rowBytes[row][0];
    const uint32_t end = rowBytes[row][1];
    if (first == end) continue;
    const char *rowStart = reinterpret_cast<const char *>(frame) + (origin + row * stride);
    for (uint32_t at = first; at < end; at += 64) _mm_prefetch(rowStart + at, _MM_HINT_T0);
    _mm_prefetch(rowStart + end - 1, _MM_HINT_T0);
  }
}

}  // namespace

BandPlan PlanBands(const DrawRect &r) {
  const int32_t height = r.bottom - r.top;
  const int64_t bytes = static_cast<int64_t>(r.right - r.left) * 3 * height;
  if (bytes <= kBandedBytes) return BandPlan{height, false};
  // Every sprite row of one flake then paints within one band or the next:
  // a flake crosses at most one band edge, so it goes into at most two
  // bands' lists.
  int32_t tallest = kMinBandRows;
  for (const int32_t sprite : g_state.spriteHeight) tallest = sprite > tallest ? sprite : tallest;
  if (bytes <= kCachedBytes) return BandPlan{kMaxBandRows > tallest ? kMaxBandRows : tallest, false};
  uint64_t lineBytes = 0;  // all flakes' sprites, as if each lay wholly on the screen
  for (int layer = 0; layer < kLayerCount; ++layer) {
    lineBytes += static_cast<uint64_t>(g_state.count[layer]) * g_spriteCache.lineBytes[layer];
  }
  // Flakes spread evenly over the field's rows and the screen's columns.
  const uint64_t perRow =
      lineBytes * static_cast<uint64_t>(r.right - r.left) /
      (static_cast<uint64_t>(g_state.fieldHeight) * static_cast<uint64_t>(g_state.screenWidth));
  const uint64_t fitting = perRow != 0 ? kBandLineBytes / perRow : kMaxBandRows;
  int32_t rows = fitting < static_cast<uint64_t>(kMaxBandRows) ? static_cast<int32_t>(fitting) : kMaxBandRows;
  if (rows < tallest) rows = tallest;
  return BandPlan{rows, true};
}

size_t DrawScratchBytes(size_t slots, int32_t screenHeight) {
  const size_t keys = static_cast<size_t>(kLayerCount) * static_cast<size_t>(MaxBands(screenHeight)) + 1;
  return 2 * slots * sizeof(BandFlake) + keys * sizeof(uint32_t);
}

void PaintFlakes(uint8_t *frame, const DrawRect &rect) {
  const DrawRect r = rect;
  // Copies: a store into the frame may alias the rectangle or the state, so
  // anything read through them would be read again after every store.
  const int32_t fieldWidth = g_state.fieldWidth;
  const int32_t swayAngle = g_state.swayAngle;
  const int32_t maxSpriteWidth = g_state.maxSpriteWidth;
  const ptrdiff_t stride = g_state.rowStride;
  const ptrdiff_t columnZero =
      static_cast<ptrdiff_t>(g_state.screenHeight - 1) * stride - 3 * static_cast<ptrdiff_t>(maxSpriteWidth);
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    const LayerPass p = PassOf(layer, r, maxSpriteWidth);
    const Flake *flake = g_state.flakes[layer];
    const Flake *flakeEnd = flake + g_state.count[layer];
    const int32_t *swayOffset = g_state.swayOffset[layer];
    for (; flake != flakeEnd; ++flake) {
      if ((flake->phase & kRetiredBit) != 0) continue;
      // The rows a flake covers do not depend on its sway: skip the sine for
      // flakes the blit would cut away wholly above or below the rectangle.
      const int32_t y = flake->y;
      if (y < p.top || y >= p.rowsEnd) continue;
      PaintFlake(frame, r, layer, p, columnZero, stride,
                 DrawnColumn(*flake, swayAngle, swayOffset, fieldWidth), y);
    }
  }
}

void DrawFlakes(uint8_t *frame, const DrawRect *rect) {
  if (g_state.spriteBlock == nullptr || g_state.flakeBlock == nullptr) return;
  const DrawRect r = *rect;
  const BandPlan plan = PlanBands(r);
  const int32_t rows = plan.rows;
  if (!plan.fetchAhead) {
    // A few passes over all flakes cost less than sorting them: bands share
    // no row, and within a row every flake is still painted in the same
    // order, so the bytes are those of one pass over the whole rectangle.
    DrawRect band = r;
    for (band.bottom = r.bottom; band.bottom > r.top; band.bottom = band.top) {
      band.top = band.bottom - rows > r.top ? band.bottom - rows : r.top;
      PaintFlakes(frame, band);
    }
    return;
  }

  // Band b holds rows [bottom - (b + 1) * rows, bottom - b * rows) of the
  // rectangle; row s lies in band (bottom - 1 - s) / rows. The flakes of a
  // band go into its lists, one per layer, in slot order: a counting sort by
  // band and layer, farthest layer first, so that each band paints exactly
  // what one pass over the whole rectangle paints on its rows.
  const int32_t top = r.top;
  const int32_t bottom = r.bottom;
  const int32_t bands = (bottom - top + rows - 1) / rows;
  if (bands > MaxBands(g_state.screenHeight)) return;  // never: bands have kMinBandRows rows or more
  size_t slots = 0;
  for (const int32_t capacity : g_state.capacity) slots += static_cast<size_t>(capacity);
  BandFlake *const entries = reinterpret_cast<BandFlake *>(static_cast<Flake *>(g_state.flakeBlock) + slots);
  // ends[key] for key = 3 * band + 2 - layer: first a count, then where the
  // list starts, and once filled where it ends; ends[-1] is 0.
  uint32_t *const ends = reinterpret_cast<uint32_t *>(entries + 2 * slots) + 1;
  const int32_t keys = kLayerCount * bands;
  for (int32_t key = -1; key < keys; ++key) ends[key] = 0;
  const Divider bandOf(rows);
  // A flake's rows, cut to the rectangle, run from screen row y down to
  // y - height + 1: its lowest row's band and its highest row's band.
  const auto bandsOf = [&](int32_t y, int32_t height, int32_t &lowest, int32_t &highest) {
    const int32_t last = y < bottom ? y : bottom - 1;
    const int32_t first = y - height + 1 > top ? y - height + 1 : top;
    lowest = bandOf.Of(bottom - 1 - last);
    highest = bandOf.Of(bottom - 1 - first);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int layer = kLayerCount - 1; layer >= 0; --layer) {
      const int32_t height = g_state.spriteHeight[layer];
      if (height <= 0 || g_state.spriteWidth[layer] <= 0) continue;  // paints nothing
      const int32_t rowsEnd = bottom + height - 1;
      const int32_t *swayOffset = g_state.swayOffset[layer];
      const int32_t fieldWidth = g_state.fieldWidth;
      const int32_t swayAngle = g_state.swayAngle;
      const Flake *flakeEnd = g_state.flakes[layer] + g_state.count[layer];
      for (const Flake *flake = g_state.flakes[layer]; flake != flakeEnd; ++flake) {
        if ((flake->phase & kRetiredBit) != 0) continue;
        const int32_t y = flake->y;
        if (y < top || y >= rowsEnd) continue;
        int32_t lowest;
        int32_t highest;
        bandsOf(y, height, lowest, highest);
        uint32_t *const first = &ends[kLayerCount * lowest + kLayerCount - 1 - layer];
        uint32_t *const second = &ends[kLayerCount * highest + kLayerCount - 1 - layer];
        if (pass == 0) {
          ++*first;
          if (second != first) ++*second;
          continue;
        }
        const BandFlake entry{DrawnColumn(*flake, swayAngle, swayOffset, fieldWidth), y};
        entries[(*first)++] = entry;
        if (second != first) entries[(*second)++] = entry;
      }
    }
    if (pass == 1) break;
    uint32_t start = 0;
    for (int32_t key = 0; key < keys; ++key) {
      const uint32_t count = ends[key];
      ends[key] = start;
      start += count;
    }
  }

  // Band by band, each layer's list in slot order; while a list is painted,
  // the same layer's list of the next band is fetched, spread over it.
  const int32_t maxSpriteWidth = g_state.maxSpriteWidth;
  const ptrdiff_t stride = g_state.rowStride;
  const ptrdiff_t columnZero =
      static_cast<ptrdiff_t>(g_state.screenHeight - 1) * stride - 3 * static_cast<ptrdiff_t>(maxSpriteWidth);
  DrawRect bandRect = r;
  for (int32_t b = 0; b < bands; ++b) {
    bandRect.bottom = bottom - b * rows;
    bandRect.top = bandRect.bottom - rows > top ? bandRect.bottom - rows : top;
    const int32_t nextBottom = bandRect.top;
    const int32_t nextTop = nextBottom - rows > top ? nextBottom - rows : top;
    for (int layer = kLayerCount - 1; layer >= 0; --layer) {
      const int32_t key = kLayerCount * b + kLayerCount - 1 - layer;
      const BandFlake *at = entries + ends[key - 1];
      const BandFlake *const end = entries + ends[key];
      const BandFlake *ahead = end;
      const BandFlake *aheadEnd = end;
      if (b + 1 < bands) {
        ahead = entries + ends[key + kLayerCount - 1];
        aheadEnd = entries + ends[key + kLayerCount];
      }
      if (at == end && ahead == aheadEnd) continue;
      const LayerPass p = PassOf(layer, bandRect, maxSpriteWidth);
      const auto painted = static_cast<size_t>(end - at);
      const auto fetched = static_cast<size_t>(aheadEnd - ahead);
      const size_t step = painted != 0 ? (fetched + painted - 1) / painted : fetched;
      for (; at != end; ++at) {
        for (size_t k = 0; k < step && ahead != aheadEnd; ++k, ++ahead) {
          FetchAhead(frame, layer, p, columnZero, stride, nextTop, nextBottom, *ahead);
        }
        PaintFlake(frame, bandRect, layer, p, columnZero, stride, at->xd, at->y);
      }
      for (; ahead != aheadEnd; ++ahead) {
        FetchAhead(frame, layer, p, columnZero, stride, nextTop, nextBottom, *ahead);
      }
    }
  }
}
