// The animation tick: flakes fall and drift, wrap at the side edges, come
// back at the top after leaving the bottom (or retire while stopping), and
// each layer starts a new flake every spawnInterval ticks until it is full.
#ifndef FLAKEFALL_TICK_H
#define FLAKEFALL_TICK_H

#include <stdint.h>

// One tick of every layer, far to near, then the tick count and the sway
// angle advance. Does nothing while paused. Always returns 1.
int32_t RunTick();

// One tick of one layer's flakes, including its spawn check.
void UpdateLayer(int layer);

#endif
