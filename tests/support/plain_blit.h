// The sprite blit as a plain per-pixel loop, kept beside the tests as the
// reference the fast blit must match byte for byte, and helpers to compare
// frames and say where they differ.
#ifndef FLAKEFALL_TEST_PLAIN_BLIT_H
#define FLAKEFALL_TEST_PLAIN_BLIT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "flakefall.h"

namespace plain {

// Paints layer `layer`'s sprite from g_state at drawn column xd and lowest
// screen row y: every visible pixel one at a time, lowest screen row first,
// left to right, skipping pixels equal to pixel 0. Returns the pixels written.
int BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y);

// A frame buffer of width x height pixels with `guard` extra bytes on either
// side, so that a write just outside the frame shows up in a comparison.
struct GuardedFrame {
  GuardedFrame(int32_t width, int32_t height, size_t guard, uint8_t fill);
  uint8_t *Pixels() { return bytes.data() + guard; }
  // The 3 bytes of screen row `row`, column `column`.
  uint8_t *At(int32_t row, int32_t column);
  const uint8_t *At(int32_t row, int32_t column) const {
    return const_cast<GuardedFrame *>(this)->At(row, column);
  }

  int32_t width;
  int32_t height;
  size_t guard;
  std::vector<uint8_t> bytes;
};

// Empty when both frames hold the same bytes; otherwise where the first
// difference lies (screen row and column, or which guard) and both values.
std::string FirstDifference(const GuardedFrame &got, const GuardedFrame &want);

}  // namespace plain

#endif
