// Numeric helpers shared by the simulation and the draw pass: the quarter-wave
// sine table and the sway offset it gives, the Park-Miller generator that
// places new flakes, the decimal reader for command arguments and the column
// wrap. All of them are exact and give the same bits on every target (SSE2
// doubles, no x87, no fused multiply-add) as long as the SSE control register
// (MXCSR) is at its default, round to nearest without flush-to-zero. That register belongs
// to the host's thread: the plug-in neither sets nor restores it, so a host
// that changes the rounding mode gets other sway offsets, capacities and sine
// table entries.
#ifndef FLAKEFALL_NUMERIC_H
#define FLAKEFALL_NUMERIC_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include "core/state.h"

// The table's radian step, a single-precision constant.
constexpr float kRadiansPerDegree = 0.017453292f;

// Fills g_state.sineTable with the sines of 1 to 90 degrees.
void BuildSineTable();

// Nearest integer, ties to even: cvtsd2si rounds by the host thread's MXCSR,
// which is round-to-nearest-even by default (see the top of this file).
inline int32_t RoundToInt(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }

// amplitude * sin(angle degrees), rounded ties to even; angle is 0 to 359.
// Each layer's table of sway offsets by angle (g_state.swayOffset) is made
// of these when the amplitudes change; the draw pass reads the table.
inline int32_t SineOffset(int32_t angle, float amplitude) {
  const uint32_t lower = 0u - static_cast<uint32_t>(angle >= 180);  // all ones from 180 on
  int32_t a = angle - static_cast<int32_t>(180u & lower);           // 0 to 179
  if (a > 90) a = 180 - a;                                          // 0 to 90
  const uint32_t none = 0u - static_cast<uint32_t>(a == 0);         // the sine of 0 is 0
  const float sine = g_state.sineTable[a - 1 + (a == 0)];
  uint32_t bits;
  memcpy(&bits, &sine, sizeof bits);
  bits &= ~none;
  float kept;
  memcpy(&kept, &bits, sizeof kept);
  // Two floats multiply exactly in a double; round that product once, then
  // negate, as the rounding mode need not be symmetric.
  const auto offset =
      static_cast<uint32_t>(RoundToInt(static_cast<double>(amplitude) * static_cast<double>(kept)));
  return static_cast<int32_t>((offset ^ lower) - lower);
}

// Seeds the generator with a value as it comes.
void SeedRandom(uint32_t seed);

// Advances the generator and returns a value in 0 to n - 1; n >= 1.
uint32_t NextRandom(uint32_t n);

// Reads an optional '-' and decimal digits (wrapping on overflow), consumes
// the first byte that is not a digit and leaves *cursor just past it. Callers
// stop once that byte was the terminating zero (see EndedText).
int32_t ParseNumber(const char **cursor);

// True when the last ParseNumber on this cursor consumed the terminating zero.
inline bool EndedText(const char *cursor) { return cursor[-1] == '\0'; }

// Brings a column into 0 to width - 1. One addition or subtraction of width
// suffices for every in-range step; a larger one falls back to a remainder so
// that the result is still in the field. width >= 1.
inline int32_t WrapColumn(int32_t column, int32_t width) {
  if (column < 0) {
    column += width;
  } else if (column >= width) {
    column -= width;
  }
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(width)) {
    column %= width;
    if (column < 0) column += width;
  }
  return column;
}

#endif
