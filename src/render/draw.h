// The draw pass: every live flake of layers 2, 1, 0, swayed along the sine
// curve of its own phase plus the common sway angle, painted by BlitSprite.
#ifndef FLAKEFALL_DRAW_H
#define FLAKEFALL_DRAW_H

#include <stdint.h>

#include "flakefall.h"

// Paints nothing while pictures or flake storage are missing. Changes no
// state: two calls between ticks paint the same bytes.
void DrawFlakes(uint8_t *frame, const DrawRect *rect);

#endif
