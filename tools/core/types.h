// The small value types every front end shares: a screen size, a colour, and
// their text forms, read strictly (no blanks, no '+', nothing left over).
//
//   std::optional<Size> size = ParseSize("640x480");   // {640, 480}
//   std::optional<Colour> sky = ParseColour("#101830");
//   std::optional<int64_t> n = ParseWhole("-12");      // " 12" and "+12" fail
#ifndef FLAKEFALL_TOOLS_TYPES_H
#define FLAKEFALL_TOOLS_TYPES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size &other) const { return width == other.width && height == other.height; }
};

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Largest screen side the tools accept; keeps frame buffers reasonable.
constexpr int32_t kMaxScreenSide = 8192;
// The screen when neither the command line nor the scene names one.
constexpr Size kDefaultScreen{640, 480};

// A whole decimal number, optionally negative, and nothing else.
std::optional<int64_t> ParseWhole(std::string_view text);
// "640x480" -> {640, 480}; sides 1 to kMaxScreenSide.
std::optional<Size> ParseSize(std::string_view text);
// "#RRGGBB" -> colour.
std::optional<Colour> ParseColour(std::string_view text);

}  // namespace tools

#endif
