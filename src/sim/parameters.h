// Layer parameters from the five numbers of "s", and the flake storage sized
// from them: farther layers fall slower, start more often and sway less.
#ifndef FLAKEFALL_PARAMETERS_H
#define FLAKEFALL_PARAMETERS_H

#include <stdint.h>

#include "core/state.h"
#include "flakefall_layers.h"

// The limits and each layer's share live in flakefall_layers.h, which hosts
// and tools read too.
static_assert(int32_t{FLAKEFALL_MAX_SWAY_AMPLITUDE} == kMaxPosition, "no field is wider");
static_assert(int{FLAKEFALL_LAYER_COUNT} == int{kLayerCount}, "one layer count");

// Stores the layer values derived from the near layer's numbers
// (FlakefallDeriveLayers), then rebuilds flake storage.
void SetParameters(int32_t interval, int32_t speed, int32_t wind, int32_t amplitude, int32_t step);

// Fills g_state.swayOffset from the amplitudes and the sine table, so that
// the draw pass looks a flake's sway up; SetParameters and Initialize call it.
void DeriveSwayOffsets();

// Sizes every layer's slots from the field height and rebuilds the flake
// block, emptying the layers; does nothing until both the near layer's
// picture and its interval are known.
void AllocateFlakeStorage();

#endif
