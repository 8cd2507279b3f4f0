// The three layers' pictures: loaded through the host's AllocDIB, copied into
// the plug-in's sprite block as 32-bit pixels (pixel 0 is the colour key),
// handed back with FreeDIB, and prepared for drawing (render/prepare.h).
#ifndef FLAKEFALL_SPRITES_H
#define FLAKEFALL_SPRITES_H

#include <stddef.h>
#include <stdint.h>

#include "flakefall.h"

// Replaces all pictures (releasing every block first) and rebuilds flake
// storage. names[0] is the nearest layer's picture.
void LoadSprites(const char *const names[3]);

// Copies a host picture into 32-bit pixels, lowest row first, high byte 0;
// returns the position just past the last pixel written. The source is never
// read past the final pixel's third byte.
uint32_t *ConvertDIB(const DIBInfo *info, uint32_t *destination);

// Bytes the sprite block needs for pictures of these sizes (pixels followed by
// the render caches), or 0 when that cannot be represented.
size_t SpriteBlockSize(const int32_t widths[3], const int32_t heights[3]);

#endif
