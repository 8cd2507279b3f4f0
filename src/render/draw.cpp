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
// Each such band is one pass over all flakes, which costs less than
// sorting them.
constexpr int64_t kCachedBytes = 16 << 20;
constexpr int32_t kMaxBandRows = 256;
// A larger one comes from memory: its flakes are sorted into bands once per
// Draw, and the bands are sized for their painted lines to fill about
// kBandLineBytes, from the flakes' density and their sprites' lines, so that
// a band and the next one, fetched while this one is painted, fit in a
// 512 KiB L2. Dense snow at 3840x2160 or 7680x4320 gets 16 rows, raised to
// its tallest sprite's 32; against these, bands of 512 KiB drew the 8K frame
// 1.3-1.5x slower and of 1 MiB 1.7x slower.
constexpr double kBandLineBytes = 256 << 10;

// Flakes painted between two shares of the fetches ahead.
constexpr ptrdiff_t kChunk = 8;

// The sort's scratch lies after the slots in the flake block: two copies of
// a flake a slot (a flake crosses at most one band edge), then one index per
// band and layer, plus one.
int32_t MaxBands(int32_t screenHeight) { return screenHeight / kMinBandRows + 1; }

// The frame offset of drawn column 0 (screen column -maxSpriteWidth) on
// screen row 0, the top row; the frame is stored bottom row first.
inline ptrdiff_t ColumnZero(ptrdiff_t stride, int32_t maxSpriteWidth) {
  return static_cast<ptrdiff_t>(g_state.screenHeight - 1) * stride -
         3 * static_cast<ptrdiff_t>(maxSpriteWidth);
}

// Paints one flake whose rows touch the rectangle r, of layer `layer`, with
// the bounds below; columnZero as ColumnZero gives it.
//
// Bounds on a flake's lowest row y and drawn column xd: the rectangle lies
// on the screen (Draw cuts it), so these are small sums. A sprite touches
// the rectangle's rows for y in [top, rowsEnd) and its columns for xd in
// (besideLeft, besideRight); its columns lie wholly inside for xd in
// [insideLeft, insideRight], its rows for y in [insideTop, bottom). Without
// a plan no flake counts as inside and the blit paints every one.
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

// Fetches the frame lines a flake of the next band paints within that band
// [top, bottom), for sprites whose rows are measured and whose columns lie
// inside the rectangle (the others are few: at its sides, or large). A
// plain read prefetch: every x86 with SSE has it, and the line then comes
// in for this core alone, so the stores that follow find it writable.
// Inline by force: as a function of its own, whose only effect is a hint,
// GCC takes it for one without side effects and drops every call.
inline __attribute__((always_inline)) void FetchAhead(const uint8_t *frame, int layer, const LayerPass &p,
                                                      ptrdiff_t columnZero, ptrdiff_t stride, int32_t top,
                                                      int32_t bottom, int32_t xd, int32_t y) {
  if (!p.rowIndexed || xd < p.insideLeft || xd > p.insideRight) return;
  const int32_t firstRow = y >= bottom ? y - bottom + 1 : 0;
  const int32_t rowsAbove = y - top + 1;
  const int32_t endRow = rowsAbove < p.height ? rowsAbove : p.height;
  const uint32_t(*rowBytes)[2] = g_spriteCache.rowBytes[layer];
  // Offsets from the frame: with its lowest rows cut away, the sprite's
  // lowest left pixel may lie outside it, so no pointer is made to that.
  const ptrdiff_t origin = columnZero - y * stride + 3 * static_cast<ptrdiff_t>(xd);
  for (int32_t row = firstRow; row < endRow; ++row) {
    const uint32_t first = rowBytes[row][0];
    const uint32_t end = rowBytes[row][1];
    if (first == end) continue;
    const char *rowStart = reinterpret_cast<const char *>(frame) + (origin + row * stride);
    for (uint32_t at = first; at < end; at += 64) _mm_prefetch(rowStart + at, _MM_HINT_T0);
    _mm_prefetch(rowStart + end - 1, _MM_HINT_T0);
  }
}

// Paints one flake of the layer if it touches r (PaintLayer's body).
inline __attribute__((always_inline)) void PaintOne(uint8_t *frame, const DrawRect &r, int layer,
                                                    const LayerPass &p, ptrdiff_t columnZero,
                                                    ptrdiff_t stride, int32_t swayAngle,
                                                    const int32_t *swayOffset, int32_t fieldWidth,
                                                    const Flake *flake) {
  if ((flake->phase & kRetiredBit) != 0) return;
  // The rows a flake covers do not depend on its sway: skip the sine for
  // flakes the blit would cut away wholly above or below the rectangle.
  const int32_t y = flake->y;
  if (y < p.top || y >= p.rowsEnd) return;
  const int32_t xd = DrawnColumn(*flake, swayAngle, swayOffset, fieldWidth);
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

// Paints the live flakes [flake, flakeEnd) of one layer that touch r, in
// order, and meanwhile fetches ahead what the flakes [ahead, aheadEnd) of the
// same layer paint in rows [aheadTop, aheadBottom), spread over the painting.
// The sorted bands' loop; not inlined, so that the DLL holds it once.
__attribute__((noinline)) void PaintLayer(uint8_t *frame, const DrawRect &rect, int layer, const Flake *flake,
                                          const Flake *flakeEnd, const Flake *ahead, const Flake *aheadEnd,
                                          int32_t aheadTop, int32_t aheadBottom) {
  const DrawRect r = rect;
  // Copies: a store into the frame may alias the rectangle or the state, so
  // anything read through them would be read again after every store.
  const int32_t fieldWidth = g_state.fieldWidth;
  const int32_t swayAngle = g_state.swayAngle;
  const int32_t maxSpriteWidth = g_state.maxSpriteWidth;
  const ptrdiff_t stride = g_state.rowStride;
  const ptrdiff_t columnZero = ColumnZero(stride, maxSpriteWidth);
  const int32_t *swayOffset = g_state.swayOffset[layer];
  const int32_t height = g_state.spriteHeight[layer];
  const int32_t width = g_state.spriteWidth[layer];
  const int32_t besideRight = r.right + maxSpriteWidth;
  const LayerPass p{&g_spriteCache.plan[layer],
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
  // The flakes are painted in chunks, each after a share of the fetches:
  // the paint loop itself then holds no more than it did without them, which
  // a 32-bit build, short of registers, would otherwise reload from the
  // stack for every flake. The last band, with nothing to fetch, takes the
  // same chunks (a loop of its own would cost the DLL its size).
  const auto chunks = static_cast<size_t>(flakeEnd - flake + kChunk - 1) / kChunk;
  const auto fetched = static_cast<size_t>(aheadEnd - ahead);
  const size_t step = chunks != 0 ? (fetched + chunks - 1) / chunks : fetched;
  const Flake *chunkEnd = flake;
  for (;;) {
    for (size_t k = 0; k < step && ahead != aheadEnd; ++k, ++ahead) {
      FetchAhead(frame, layer, p, columnZero, stride, aheadTop, aheadBottom,
                 DrawnColumn(*ahead, swayAngle, swayOffset, fieldWidth), ahead->y);
    }
    if (chunkEnd == flakeEnd) break;
    chunkEnd = flakeEnd - chunkEnd > kChunk ? chunkEnd + kChunk : flakeEnd;
    for (; flake != chunkEnd; ++flake) {
      PaintOne(frame, r, layer, p, columnZero, stride, swayAngle, swayOffset, fieldWidth, flake);
    }
  }
}

// Paints rectangle r in bands of 1 << shift rows, lowest first. Bands share
// no row, and within a row every flake is still painted in the same order,
// so the bytes are those of one pass over the whole rectangle. The flakes of
// each band go into its lists, one per layer, in slot order: a counting sort
// by band and layer, farthest layer first. Band b holds rows [bottom - (b + 1) * rows,
// bottom - b * rows); row s lies in band (bottom - 1 - s) >> shift. While a
// list is painted, the same layer's list of the next band is fetched.
void PaintSortedBands(uint8_t *frame, const DrawRect &r, int32_t shift) {
  const int32_t rows = 1 << shift;
  const int32_t top = r.top;
  const int32_t bottom = r.bottom;
  const int32_t bands = ((bottom - top - 1) >> shift) + 1;
  size_t slots = 0;
  for (const int32_t capacity : g_state.capacity) slots += static_cast<size_t>(capacity);
  Flake *const entries = static_cast<Flake *>(g_state.flakeBlock) + slots;
  // ends[key] for key = 3 * band + 2 - layer: first a count, then where the
  // list starts, and once filled where it ends; ends[-1] is 0. The scratch
  // holds MaxBands(screenHeight) bands: bands have kMinBandRows rows or more.
  // All are 0 between calls: the block comes zero-filled, and the painting
  // puts each back to 0 once done with it (a loop clearing them would become
  // a call to memset, which the DLL keeps off the draw path).
  uint32_t *const ends = reinterpret_cast<uint32_t *>(entries + 2 * slots) + 1;
  const int32_t keys = kLayerCount * bands;
  for (int pass = 0; pass < 2; ++pass) {
    for (int layer = kLayerCount - 1; layer >= 0; --layer) {
      const int32_t height = g_state.spriteHeight[layer];
      if (height <= 0 || g_state.spriteWidth[layer] <= 0) continue;  // paints nothing
      const Flake *flakeEnd = g_state.flakes[layer] + g_state.count[layer];
      for (const Flake *flake = g_state.flakes[layer]; flake != flakeEnd; ++flake) {
        if ((flake->phase & kRetiredBit) != 0) continue;
        // Its rows, cut to the rectangle, run from screen row y up to
        // y - height + 1: the bands of its lowest and its highest row.
        const int32_t y = flake->y;
        if (y < top || y >= bottom + height - 1) continue;
        const int32_t last = y < bottom ? y : bottom - 1;
        const int32_t first = y - height + 1 > top ? y - height + 1 : top;
        uint32_t *const lowest =
            &ends[kLayerCount * ((bottom - 1 - last) >> shift) + kLayerCount - 1 - layer];
        uint32_t *const highest =
            &ends[kLayerCount * ((bottom - 1 - first) >> shift) + kLayerCount - 1 - layer];
        if (pass == 0) {
          ++*lowest;
          if (highest != lowest) ++*highest;
        } else {
          entries[(*lowest)++] = *flake;
          if (highest != lowest) entries[(*highest)++] = *flake;
        }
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

  DrawRect band = r;
  for (int32_t b = 0; b < bands; ++b) {
    band.bottom = bottom - b * rows;
    band.top = band.bottom - rows > top ? band.bottom - rows : top;
    const int32_t nextTop = band.top - rows > top ? band.top - rows : top;
    for (int layer = kLayerCount - 1; layer >= 0; --layer) {
      const int32_t key = kLayerCount * b + kLayerCount - 1 - layer;
      const Flake *ahead = nullptr;
      const Flake *aheadEnd = nullptr;
      if (b + 1 < bands) {
        ahead = entries + ends[key + kLayerCount - 1];
        aheadEnd = entries + ends[key + kLayerCount];
      }
      PaintLayer(frame, band, layer, entries + ends[key - 1], entries + ends[key], ahead, aheadEnd, nextTop,
                 band.top);
      if (key > 0) ends[key - 1] = 0;  // no list starts or is fetched from it again
    }
  }
  ends[keys - 1] = 0;
}

}  // namespace

BandPlan PlanBands(const DrawRect &r) {
  const int32_t height = r.bottom - r.top;
  const int64_t bytes = static_cast<int64_t>(r.right - r.left) * 3 * height;
  if (bytes <= kBandedBytes) return BandPlan{height, false};
  // Powers of two, so that a row's band is a shift away. Every sprite row
  // of one flake then paints within one band or the next.
  int32_t tallest = kMinBandRows;
  for (const int32_t sprite : g_state.spriteHeight) tallest = sprite > tallest ? sprite : tallest;
  int32_t rows = kMinBandRows;
  if (bytes <= kCachedBytes) {
    rows = kMaxBandRows;
  } else {
    // All flakes' sprites' lines, as if each lay wholly on the screen,
    // spread evenly over the field's rows and the screen's columns.
    double lineBytes = 0;
    for (int layer = 0; layer < kLayerCount; ++layer) {
      lineBytes +=
          static_cast<double>(g_state.count[layer]) * static_cast<double>(g_spriteCache.lineBytes[layer]);
    }
    const double perRow =
        lineBytes * (r.right - r.left) /
        (static_cast<double>(g_state.fieldHeight) * static_cast<double>(g_state.screenWidth));
    while (rows < kMaxBandRows && 2 * rows * perRow <= kBandLineBytes) rows *= 2;
  }
  while (rows < tallest) rows *= 2;
  return BandPlan{rows, bytes > kCachedBytes};
}

size_t DrawScratchBytes(size_t slots, int32_t screenHeight) {
  const size_t keys = static_cast<size_t>(kLayerCount) * static_cast<size_t>(MaxBands(screenHeight)) + 1;
  return 2 * slots * sizeof(Flake) + keys * sizeof(uint32_t);
}

// The pass over all flakes that one-pass rectangles and unsorted bands take.
// A loop of its own, not PaintLayer's: sharing that one cost frames of up
// to 1920x1080 2-15% (the chunked loop beside it leaves this one fewer
// registers and a longer body).
void PaintFlakes(uint8_t *frame, const DrawRect &rect) {
  const DrawRect r = rect;
  // Copies: a store into the frame may alias the rectangle or the state, so
  // anything read through them would be read again after every store.
  const int32_t top = r.top;
  const int32_t bottom = r.bottom;
  const int32_t fieldWidth = g_state.fieldWidth;
  const int32_t swayAngle = g_state.swayAngle;
  const int32_t maxSpriteWidth = g_state.maxSpriteWidth;
  const ptrdiff_t stride = g_state.rowStride;
  const ptrdiff_t columnZero = ColumnZero(stride, maxSpriteWidth);
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    const SpritePlan *plan = &g_spriteCache.plan[layer];
    const bool planned = g_spriteCache.planned[layer];
    const bool rowIndexed = g_spriteCache.rowIndexed[layer];
    const uint16_t(*rowMoves)[kMoveSizes] = g_spriteCache.rowMoves[layer];
    const uint8_t *bytes = g_spriteCache.bytes[layer];
    const Flake *flake = g_state.flakes[layer];
    const Flake *flakeEnd = flake + g_state.count[layer];
    const int32_t *swayOffset = g_state.swayOffset[layer];
    const int32_t height = g_state.spriteHeight[layer];
    const int32_t width = g_state.spriteWidth[layer];
    // The bounds of LayerPass.
    const int32_t rowsEnd = bottom + height - 1;
    const int32_t insideTop = top + height - 1;
    const int32_t besideLeft = r.left + maxSpriteWidth - width;
    const int32_t besideRight = r.right + maxSpriteWidth;
    const int32_t insideLeft = planned ? r.left + maxSpriteWidth : besideRight;
    const int32_t insideRight = r.right + maxSpriteWidth - width;
    for (; flake != flakeEnd; ++flake) {
      if ((flake->phase & kRetiredBit) != 0) continue;
      const int32_t y = flake->y;
      if (y < top || y >= rowsEnd) continue;
      const int32_t xd = DrawnColumn(*flake, swayAngle, swayOffset, fieldWidth);
      if (xd <= besideLeft || xd >= besideRight) continue;
      const ptrdiff_t origin = columnZero - y * stride + 3 * static_cast<ptrdiff_t>(xd);
      const bool columnsInside = xd >= insideLeft && xd <= insideRight;
      if (columnsInside && y >= insideTop && y < bottom) {
        BlitPlanned(frame + origin, bytes, plan);
      } else if (columnsInside && rowIndexed) {
        const int32_t firstRow = y >= bottom ? y - bottom + 1 : 0;
        const int32_t endRow = y < insideTop ? y - top + 1 : height;
        BlitPlannedRows(frame, origin, bytes, plan, rowMoves, firstRow, endRow);
      } else {
        BlitSprite(frame, &r, layer, xd, y);
      }
    }
  }
}

void DrawFlakes(uint8_t *frame, const DrawRect *rect) {
  if (g_state.spriteBlock == nullptr || g_state.flakeBlock == nullptr) return;
  const DrawRect r = *rect;
  const BandPlan plan = PlanBands(r);
  if (plan.rows >= r.bottom - r.top) {
    PaintFlakes(frame, r);
    return;
  }
  if (!plan.fetchAhead) {
    // Each band a pass over all flakes.
    DrawRect band = r;
    for (band.bottom = r.bottom; band.bottom > r.top; band.bottom = band.top) {
      band.top = band.bottom - plan.rows > r.top ? band.bottom - plan.rows : r.top;
      PaintFlakes(frame, band);
    }
    return;
  }
  int32_t shift = 0;
  while ((1 << shift) < plan.rows) ++shift;
  PaintSortedBands(frame, r, shift);
}
