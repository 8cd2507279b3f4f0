// The draw pass: every live flake of layers 2, 1, 0, swayed along the sine
// curve of its own phase plus the common sway angle, painted by its layer's
// plan where the sprite's columns lie wholly inside the rectangle (the
// plan's rows that fall inside, when its top or bottom is cut), else by
// BlitSprite. Large rectangles are painted band by band, the same bytes;
// those that come from memory with the flakes sorted into bands once per
// Draw, in scratch space that the flake block holds after its slots
// (DrawScratchBytes).
#ifndef FLAKEFALL_DRAW_H
#define FLAKEFALL_DRAW_H

#include <stddef.h>
#include <stdint.h>

#include "core/numeric.h"
#include "core/state.h"
#include "flakefall.h"

// The field column a live flake is drawn at: its column moved by the layer's
// sway amplitude times the sine of its phase plus the common sway angle (its
// layer's row of g_state.swayOffset), and wrapped back into the field.
// Inline: the draw pass calls it per flake.
inline int32_t DrawnColumn(const Flake &flake, int32_t swayAngle, const int32_t *swayOffset,
                           int32_t fieldWidth) {
  int32_t angle = static_cast<int32_t>(flake.phase) + swayAngle;
  if (angle >= 360) angle -= 360;
  return WrapColumn(static_cast<int32_t>(flake.x) + swayOffset[angle], fieldWidth);
}

// The fewest rows of a band: what the scratch is sized for.
constexpr int32_t kMinBandRows = 16;

// Bytes of scratch the draw pass needs after `slots` flake slots, for a
// screen of screenHeight rows; a multiple of 4. AllocateFlakeStorage builds
// the flake block with them, since nothing is allocated while drawing.
size_t DrawScratchBytes(size_t slots, int32_t screenHeight);

// How DrawFlakes paints a rectangle: in bands of `rows` rows (the
// rectangle's height or more: in one pass); when banded, a power of two, at
// least the tallest sprite's height and kMinBandRows. Where the rectangle comes from memory
// (fetchAhead), the flakes are sorted into the bands and each band's lines
// are fetched while the one before is painted; elsewhere each band is one
// pass over all flakes.
struct BandPlan {
  int32_t rows;
  bool fetchAhead;
};
BandPlan PlanBands(const DrawRect &r);

// rect lies on the screen and is not empty (Draw cuts it so). Paints
// nothing while pictures or flake storage are missing. Changes no
// state: two calls between ticks paint the same bytes.
void DrawFlakes(uint8_t *frame, const DrawRect *rect);

// One pass of the flake loop over the rectangle, whatever its size: what
// DrawFlakes runs per band. Pictures and flake storage must be present.
void PaintFlakes(uint8_t *frame, const DrawRect &rect);

#endif
