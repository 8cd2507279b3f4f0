// Paints one flake's sprite into the host's 24-bit bottom-up frame buffer,
// cut to the draw rectangle, leaving out pixels equal to the colour key.
#ifndef FLAKEFALL_BLIT_H
#define FLAKEFALL_BLIT_H

#include <stdint.h>

#include "flakefall.h"

// xd is the flake's drawn field column (0 to fieldWidth - 1): the sprite's
// left column lands on screen column xd - maxSpriteWidth. y is the screen row
// of the sprite's lowest row.
void BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y);

#endif
