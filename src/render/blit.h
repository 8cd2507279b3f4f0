// Paints one flake's sprite into the host's 24-bit bottom-up frame buffer,
// cut to the draw rectangle, leaving out pixels equal to the colour key, from
// the render cache (render/sprite_cache.h) that PrepareSprite filled.
#ifndef FLAKEFALL_BLIT_H
#define FLAKEFALL_BLIT_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "flakefall.h"
#include "render/sprite_cache.h"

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

// Paints sprite rows [firstRow, endRow) (0 the lowest) of a sprite whose
// columns lie wholly inside the draw rectangle, by its layer's plan indexed
// by row, the same bytes as BlitSprite cut to those rows. origin is the
// offset from frame of the sprite's lowest left pixel: with its lowest rows
// cut away, that pixel may lie outside the frame, so no pointer is made to it.
inline void BlitPlannedRows(uint8_t *frame, ptrdiff_t origin, const uint8_t *bytes, const SpritePlan *plan,
                            const uint16_t (*rowMoves)[kMoveSizes], int32_t firstRow, int32_t endRow) {
  const uint16_t *from = rowMoves[firstRow];
  const uint16_t *to = rowMoves[endRow];
  const PlannedMove *moves = plan->moves;
  const auto at = [frame, origin](const PlannedMove *move) { return frame + (origin + move->target); };
  for (const PlannedMove *move = moves + from[0], *end = moves + to[0]; move != end; ++move) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(at(move)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + move->source)));
  }
  for (const PlannedMove *move = moves + from[1], *end = moves + to[1]; move != end; ++move) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(at(move)),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(bytes + move->source)));
  }
  for (const PlannedMove *move = moves + from[2], *end = moves + to[2]; move != end; ++move) {
    MovePlannedBytes<uint32_t>(at(move), bytes + move->source);
  }
  for (const PlannedMove *move = moves + from[3], *end = moves + to[3]; move != end; ++move) {
    MovePlannedBytes<uint16_t>(at(move), bytes + move->source);
  }
  for (const PlannedMove *move = moves + from[4], *end = moves + to[4]; move != end; ++move) {
    *at(move) = bytes[move->source];
  }
}

#endif
