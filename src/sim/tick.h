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

// Runs each layer forward until its slots are full (the command "f"), in
// time linear in flakes and ticks; the state is that of running the ticks
// one by one. In fill.cpp.
void FillLayers();

#endif
