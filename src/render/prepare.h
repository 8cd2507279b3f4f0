// Prepares the layers' sprites for drawing. The sprite loader reserves
// SpriteCacheBytes(width, height) in its block for each layer and, once the
// layer's pixels are in place, calls PrepareSprite: from then on the draw
// pass paints that layer from what PrepareSprite derived (packed pixels,
// runs of visible pixels, a plan of moves), never from the pixels.
//
//   size_t bytes = SpriteCacheBytes(w, h);      // while sizing the block
//   PrepareSprite(layer, pixels, w, h, cache);  // cache: those bytes
//   PrepareSprite(layer, nullptr, 0, 0, nullptr);  // a layer without a picture
#ifndef FLAKEFALL_PREPARE_H
#define FLAKEFALL_PREPARE_H

#include <stddef.h>
#include <stdint.h>

// Bytes of the cache a width x height sprite needs, a multiple of 4; 0 for
// an empty one. Sides are at most 65535, so the sum fits 64 bits.
uint64_t SpriteCacheBytes(int32_t width, int32_t height);

// Derives the layer's drawing data from its 32-bit pixels (lowest row first,
// pixel 0 the colour key) into `cache`, SpriteCacheBytes(width, height)
// bytes at a 4-byte boundary. The plan's frame offsets use the screen's row
// stride, so pictures are prepared after Initialize.
void PrepareSprite(int layer, const uint32_t *pixels, int32_t width, int32_t height, uint8_t *cache);

#endif
