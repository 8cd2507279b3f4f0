/*
 * Draws a sprite pixel by pixel and compares whole frames byte by byte. BlitSprite reads the
 * sprite and screen sizes from g_state, which must be set first. GuardedFrame puts guard bytes
 * around its pixels, so FirstDifference can report a write outside the frame as well as a wrong
 * pixel.
 */
#include "plain_blit.h"

#include <algorithm>
#include <sstream>

#include "core/state.h"

namespace plain {

int BlitSprite(uint8_t *frame, const DrawRect *rect, int layer, int32_t xd, int32_t y) {
  const int32_t w = g_state.spriteWidth[layer];
  const int32_t h = g_state.spriteHeight[layer];
  const uint32_t *pixels = g_state.spritePixels[layer];
  // With xd 20 and maxSpriteWidth 16, the sprite starts at column 4.
  const int32_t sx = xd - g_state.maxSpriteWidth;

  // Only rect clips the drawing, so it must lie within the frame.
  const int32_t firstColumn = std::max(sx, rect->left);
  const int32_t lastColumn = std::min(sx + w, rect->right) - 1;
  if (firstColumn > lastColumn) return 0;
  // Row y is the sprite's lowest: height 3 at y 10 covers rows 8 to 10, and a rect->bottom of 10
  // leaves 8 and 9.
  const int32_t firstRow = std::max(y - h + 1, rect->top);
  const int32_t lastRow = std::min(y, rect->bottom - 1);
  if (firstRow > lastRow) return 0;

  // The first stored pixel, at the sprite's bottom left, sets the value that is skipped as
  // transparent.
  const uint32_t key = pixels[0];
  int written = 0;
  for (int32_t s = lastRow; s >= firstRow; --s) {
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
      const uint32_t p =
          pixels[static_cast<size_t>(y - s) * static_cast<size_t>(w) + static_cast<size_t>(c - sx)];
      if (p == key) continue;
      // Rows are stored bottom up, so screen row 0 comes last in memory.
      uint8_t *d =
          frame + static_cast<size_t>(g_state.screenHeight - 1 - s) * static_cast<size_t>(g_state.rowStride) +
          3 * static_cast<size_t>(c);
      d[0] = static_cast<uint8_t>(p);
      d[1] = static_cast<uint8_t>(p >> 8);
      d[2] = static_cast<uint8_t>(p >> 16);
      ++written;
    }
  }
  return written;
}

GuardedFrame::GuardedFrame(int32_t frameWidth, int32_t frameHeight, size_t guardBytes, uint8_t fill)
    : width(frameWidth),
      height(frameHeight),
      guard(guardBytes),
      bytes(2 * guardBytes + static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight) * 3, fill) {}

uint8_t *GuardedFrame::At(int32_t row, int32_t column) {
  return Pixels() + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width) * 3 +
         3 * static_cast<size_t>(column);
}

std::string FirstDifference(const GuardedFrame &got, const GuardedFrame &want) {
  if (got.bytes.size() != want.bytes.size()) return "frames of different sizes";
  const auto mismatch = std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin());
  if (mismatch.first == got.bytes.end()) return {};
  const size_t at = static_cast<size_t>(mismatch.first - got.bytes.begin());
  const size_t frameBytes = got.bytes.size() - 2 * got.guard;
  std::ostringstream out;
  if (at < got.guard) {
    // Here 1 is the byte touching the frame; after the frame the count starts at 0.
    out << "guard byte " << got.guard - at << " before the frame";
  } else if (at >= got.guard + frameBytes) {
    out << "guard byte " << at - got.guard - frameBytes << " after the frame";
  } else {
    const size_t offset = at - got.guard;
    const size_t stride = static_cast<size_t>(got.width) * 3;
    // In a 4 by 2 frame, offset 17 gives row 2 - 1 - 1 = 0, column 5 / 3 = 1 and byte 2.
    const size_t row = static_cast<size_t>(got.height) - 1 - offset / stride;
    out << "screen row " << row << " column " << offset % stride / 3 << " byte " << offset % 3;
  }
  out << ": got 0x" << std::hex << int{*mismatch.first} << ", want 0x" << int{*mismatch.second};
  return out.str();
}

}  // namespace plain
