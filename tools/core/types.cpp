/*
 * Strict text-to-value parsing on top of std::from_chars: a parse succeeds only if the whole text
 * was used up, and a failure is an empty optional without a reason. ParseSize splits its text and
 * hands both halves to ParseWhole.
 */
#include "types.h"

#include <charconv>

#include "encoding.h"

namespace tools {

std::optional<int64_t> ParseWhole(std::string_view text) {
  int64_t value = 0;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "12a" leaves stop short of end; a
  // number beyond int64_t sets error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<Size> ParseSize(std::string_view text) {
  // The first 'x' splits, so "640x480x2" fails on its second half, "480x2".
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int64_t> width = ParseWhole(text.substr(0, x));
  const std::optional<int64_t> height = ParseWhole(text.substr(x + 1));
  // The range is checked while the sides are still 64 bits wide, so the casts below cannot cut a
  // large number down to a valid one.
  if (!width || !height || *width < 1 || *height < 1 || *width > kMaxScreenSide || *height > kMaxScreenSide) {
    return std::nullopt;
  }
  return Size{static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
}

std::optional<Colour> ParseColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  uint32_t value = 0;
  const char *end = text.data() + text.size();
  // For an unsigned value from_chars takes no '-', and six hex digits need 24 bits, so this cannot
  // overflow.
  const auto [stop, error] = std::from_chars(text.data() + 1, end, value, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  // "#101830" reads as 0x101830; each cast keeps the low 8 bits, giving 0x10, 0x18 and 0x30.
  return Colour{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value)};
}

}  // namespace tools
