// The render cache: what PrepareSprite (render/prepare.h) derives from each
// layer's picture for the blit. Private to render/: the rest of the plug-in
// prepares sprites through render/prepare.h and never reads this record.
//
// Per layer: the sprite as packed 3-byte pixels (bytes), per row the
// runs of non-key pixels (row r's runs are runs[rowRuns[r]] up to
// runs[rowRuns[r + 1]]), all three inside the plug-in's sprite block, and,
// when planned says so, the plan of moves that paints the whole sprite
// (and, for sprites of up to kMaxIndexedRows rows, any band of its rows).
// Valid while g_state.spriteBlock is: the draw pass reads nothing before
// checking that.
#ifndef FLAKEFALL_SPRITE_CACHE_H
#define FLAKEFALL_SPRITE_CACHE_H

#include <stdint.h>

#include "core/state.h"

// One horizontal run of non-key pixels in a sprite row, in sprite columns.
struct SpriteRun {
  uint16_t start;
  uint16_t length;
};

// The moves that paint a whole sprite: every run split into moves of 16, 8,
// 4, 2 or 1 bytes (overlapping where a run's length asks for it), grouped by
// size. A sprite inside the draw rectangle is then painted by a few flat
// loops without a branch on a run's length, which a 32-bit build keeps in
// registers (on x86, reloads from the stack next to stores into the frame
// stall on false 4 KiB address matches, which is most of what a 32-bit build
// short of registers loses).
enum { kMoveSizes = 5, kMaxPlannedMoves = 384 };  // larger sprites go through BlitSprite
// Sprites up to this tall also get the plan's moves indexed by row, so that
// one cut by a band's or the rectangle's top or bottom edge is painted from
// the plan too (taller ones are cut by BlitSprite).
enum { kMaxIndexedRows = 128 };
struct PlannedMove {
  uint32_t source;  // offset into the layer's sprite bytes
  int32_t target;   // offset from the frame address of the sprite's lowest left pixel
};
struct SpritePlan {
  int32_t count[kMoveSizes];  // moves of 16, 8, 4, 2 and 1 bytes, in this order
  PlannedMove moves[kMaxPlannedMoves];
};

struct SpriteCache {
  uint8_t *bytes[kLayerCount];
  uint32_t *rowRuns[kLayerCount];
  SpriteRun *runs[kLayerCount];
  SpritePlan plan[kLayerCount];
  bool planned[kLayerCount];
  // rowMoves[layer][r][size]: the index in the plan's moves of the first
  // move of that size painting sprite row r or a higher one; row `height`
  // holds each size's end. Moves of one size are in row order, so rows
  // [a, b) are moves rowMoves[a][size] up to rowMoves[b][size]. Valid where
  // rowIndexed says so.
  bool rowIndexed[kLayerCount];
  uint16_t rowMoves[kLayerCount][kMaxIndexedRows + 1][kMoveSizes];
  // rowBytes[layer][r]: the byte offsets, from the row's left pixel, of the
  // first byte row r paints and of one past its last (equal when it paints
  // none): what the draw pass fetches ahead. Valid where rowIndexed says so.
  uint32_t rowBytes[kLayerCount][kMaxIndexedRows][2];
  // The frame bytes of the 64-byte lines one whole sprite paints into, on
  // average over where a row starts within a line: what sizes the bands.
  uint64_t lineBytes[kLayerCount];
};

extern SpriteCache g_spriteCache;

#endif
