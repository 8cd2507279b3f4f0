// Paints one flake's sprite into the host's 24-bit bottom-up frame buffer,
// cut to the draw rectangle, leaving out pixels equal to the colour key.
#ifndef FLAKEFALL_BLIT_H
#define FLAKEFALL_BLIT_H

#include <stdint.h>

#include "flakefall.h"

// The byte copies that paint a whole sprite, worked out once per layer by the
// draw pass: each run's source address, its offset from the frame address of
// the sprite's lowest left pixel, and its length. A sprite inside the draw
// rectangle is then painted by one flat loop over these, which a 32-bit build
// keeps in registers (reloads from the stack next to stores into the frame
// can stall on false 4 KiB address matches).
enum { kMaxPlannedRuns = 160 };  // keeps the plan within a 4 KiB stack frame
struct RunCopy {
  const uint8_t *source;
  int32_t target;
  uint32_t length;
};
struct SpritePlan {
  RunCopy copies[kMaxPlannedRuns + 1];  // ended by a copy of length 0
};

// Fills *plan for the layer's sprite; false (and no plan) when it has more
// runs than a plan holds.
bool PlanSprite(int layer, SpritePlan *plan);

// xd is the flake's drawn field column (0 to fieldWidth - 1): the sprite's
// left column lands on screen column xd - maxSpriteWidth. y is the screen row
// of the sprite's lowest row. plan, when given, is the layer's from
// PlanSprite; it paints the same bytes, faster.
void BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y,
                const SpritePlan *plan = nullptr);

#endif
