// Paints one flake's sprite into the host's 24-bit bottom-up frame buffer,
// cut to the draw rectangle, leaving out pixels equal to the colour key.
#ifndef FLAKEFALL_BLIT_H
#define FLAKEFALL_BLIT_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "flakefall.h"

// The moves that paint a whole sprite, worked out once per layer by the draw
// pass: every run split into moves of 16, 8, 4, 2 or 1 bytes (overlapping
// where a run's length asks for it), grouped by size. A sprite inside the
// draw rectangle is then painted by a few flat loops without a branch on a
// run's length, which a 32-bit build keeps in registers (on x86, reloads
// from the stack next to stores into the frame stall on false 4 KiB address
// matches, which is most of what a 32-bit build short of registers loses).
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
// of the sprite's lowest row.
void BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y);

template <typename Chunk>
inline void MovePlannedBytes(uint8_t *dst, const uint8_t *src) {
  Chunk chunk;
  memcpy(&chunk, src, sizeof chunk);
  memcpy(dst, &chunk, sizeof chunk);
}

// Paints a sprite wholly inside the draw rectangle by its layer's plan, the
// same bytes as BlitSprite. origin is the frame address of the sprite's
// lowest left pixel, bytes the layer's sprite bytes. Inline: the draw pass
// calls it per flake, and a call would pass its arguments through the stack.
inline void BlitPlanned(uint8_t *origin, const uint8_t *bytes, const SpritePlan *plan) {
  // One register each for the two bases: left to itself, a 32-bit build
  // keeps the frame address as an offset plus the frame argument, reloaded
  // from the stack for every move.
  __asm__("" : "+r"(origin), "+r"(bytes));
  const PlannedMove *move = plan->moves;
  const PlannedMove *end = move + plan->count[0];
  for (; move != end; ++move) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(origin + move->target),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + move->source)));
  }
  for (end += plan->count[1]; move != end; ++move) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(origin + move->target),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + move->source)));
  }
  for (end += plan->count[2]; move != end; ++move) {
    MovePlannedBytes<uint32_t>(origin + move->target, bytes + move->source);
  }
  for (end += plan->count[3]; move != end; ++move) {
    MovePlannedBytes<uint16_t>(origin + move->target, bytes + move->source);
  }
  for (end += plan->count[4]; move != end; ++move) origin[move->target] = bytes[move->source];
}

#endif
