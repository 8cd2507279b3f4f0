// Paints one flake's sprite into the host's 24-bit bottom-up frame buffer,
// cut to the draw rectangle, leaving out pixels equal to the colour key.
#ifndef FLAKEFALL_BLIT_H
#define FLAKEFALL_BLIT_H

#include <stdint.h>

#include "flakefall.h"

// The moves that paint a whole sprite, worked out once per layer by the draw
// pass: every run split into moves of 16, 8, 4, 2 or 1 bytes (overlapping
// where a run's length asks for it), grouped by size. A sprite inside the
// draw rectangle is then painted by a few flat loops without a branch on a
// run's length, which a 32-bit build keeps in registers (reloads from the
// stack next to stores into the frame can stall on false 4 KiB address
// matches).
enum { kMoveSizes = 5, kMaxPlannedMoves = 384 };  // keeps the plan within a 4 KiB stack frame
struct PlannedMove {
  uint32_t source;  // offset into the layer's sprite bytes
  int32_t target;   // offset from the frame address of the sprite's lowest left pixel
};
struct SpritePlan {
  int32_t count[kMoveSizes];  // moves of 16, 8, 4, 2 and 1 bytes, in this order
  PlannedMove moves[kMaxPlannedMoves];
};

// Fills *plan for the layer's sprite; false (and no plan) when it needs more
// moves than a plan holds.
bool PlanSprite(int layer, SpritePlan *plan);

// xd is the flake's drawn field column (0 to fieldWidth - 1): the sprite's
// left column lands on screen column xd - maxSpriteWidth. y is the screen row
// of the sprite's lowest row. plan, when given, is the layer's from
// PlanSprite; it paints the same bytes, faster.
void BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y,
                const SpritePlan *plan = nullptr);

#endif
