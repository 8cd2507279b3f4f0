#include "render/draw.h"

#include <stddef.h>

#include "core/state.h"
#include "render/blit.h"
#include "render/sprite_cache.h"

namespace {

// A rectangle of more frame bytes than this is painted in bands of
// kBandRows rows, one pass over all flakes per band: the lines a band's
// flakes write then stay in the cache while the layers paint over each
// other, instead of coming back from memory for each layer. Timed on both
// targets: a 1920x1080 frame (6 MB) draws in 0.76-0.82 of the one-pass time
// with 128 or 256 rows (0.83-1.00 with 32), while a 1.5 MB rectangle, which
// the cache holds anyway, loses 9-32% to the sprites that band edges cut.
// Since those are painted from the plan's rows too, 256 rows take 6% fewer
// instructions than 128 on the 1920x1080 frame (fewer flakes are cut).
constexpr int64_t kBandedBytes = 3 << 20;
constexpr int32_t kBandRows = 256;

}  // namespace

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
  // The frame offset of drawn column 0 (screen column -maxSpriteWidth) on
  // screen row 0, the top row; the frame is stored bottom row first.
  const ptrdiff_t columnZero =
      static_cast<ptrdiff_t>(g_state.screenHeight - 1) * stride - 3 * static_cast<ptrdiff_t>(maxSpriteWidth);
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
    // Bounds on a flake's lowest row y and drawn column xd. The rectangle
    // lies on the screen (Draw cuts it), so these are small sums. A sprite
    // touches the rectangle's rows for y in [top, rowsEnd) and its columns
    // for xd in (besideLeft, besideRight); its columns lie wholly inside
    // for xd in [insideLeft, insideRight], its rows for y in [insideTop,
    // bottom). Without a plan no flake counts as inside and the blit paints
    // every one.
    const int32_t rowsEnd = bottom + height - 1;
    const int32_t insideTop = top + height - 1;
    const int32_t besideLeft = r.left + maxSpriteWidth - width;
    const int32_t besideRight = r.right + maxSpriteWidth;
    const int32_t insideLeft = planned ? r.left + maxSpriteWidth : besideRight;
    const int32_t insideRight = r.right + maxSpriteWidth - width;
    for (; flake != flakeEnd; ++flake) {
      if ((flake->phase & kRetiredBit) != 0) continue;
      // The rows a flake covers do not depend on its sway: skip the sine for
      // flakes the blit would cut away wholly above or below the rectangle.
      const int32_t y = flake->y;
      if (y < top || y >= rowsEnd) continue;
      const int32_t xd = DrawnColumn(*flake, swayAngle, swayOffset, fieldWidth);
      if (xd <= besideLeft || xd >= besideRight) continue;
      const ptrdiff_t origin = columnZero - y * stride + 3 * static_cast<ptrdiff_t>(xd);
      const bool columnsInside = xd >= insideLeft && xd <= insideRight;
      if (columnsInside && y >= insideTop && y < bottom) {
        BlitPlanned(frame + origin, bytes, plan);
      } else if (columnsInside && rowIndexed) {
        // Cut by the top or bottom edge: sprite row k lies on screen row y - k.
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
  const int64_t bytes = static_cast<int64_t>(r.right - r.left) * 3 * (r.bottom - r.top);
  const int32_t rows = bytes > kBandedBytes ? kBandRows : r.bottom - r.top;
  // Lowest screen band first, the frame's order in memory. Bands share no
  // row, and within a row every flake is still painted in the same order,
  // so the bytes are those of one pass over the whole rectangle.
  DrawRect band = r;
  for (band.bottom = r.bottom; band.bottom > r.top; band.bottom = band.top) {
    band.top = band.bottom - rows > r.top ? band.bottom - rows : r.top;
    PaintFlakes(frame, band);
  }
}
