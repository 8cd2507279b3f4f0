// Layer parameters from the five numbers of "s", and the flake storage sized
// from them: farther layers fall slower, start more often and sway less.
#ifndef FLAKEFALL_PARAMETERS_H
#define FLAKEFALL_PARAMETERS_H

#include <stdint.h>

#include "core/state.h"

// Bounds the numbers of "s" are clamped to before use.
constexpr int32_t kMaxIntervalOrSpeed = 319;
constexpr int32_t kMaxWindStep = 319;
constexpr int32_t kMaxSwayAmplitude = kMaxPosition;  // no field is wider

// The single-precision amplitude factors of layers 1 and 2.
constexpr float kMiddleSwayFactor = 0.8f;
constexpr float kFarSwayFactor = 0.64f;

// Stores the layer values derived from the near layer's numbers, then
// rebuilds flake storage.
void SetParameters(int32_t interval, int32_t speed, int32_t wind, int32_t amplitude, int32_t step);

// Fills g_state.swayOffset from the amplitudes and the sine table, so that
// the draw pass looks a flake's sway up; SetParameters and Initialize call it.
void DeriveSwayOffsets();

// Layer 0 gets v; layers 1 and 2 get 4/5 and 16/25 of |v| rounded down, at
// least `minimum`, with the sign of v.
void DeriveLayerValues(int32_t v, int32_t minimum, int32_t out[3]);

// Sizes every layer's slots from the field height and rebuilds the flake
// block, emptying the layers; does nothing until both the near layer's
// picture and its interval are known.
void AllocateFlakeStorage();

#endif
