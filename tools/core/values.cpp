/*
 * Puts the strict parsers of types.h and the wording of their refusals in one place. The readers
 * return the value, or fill why and return nothing; text from the user goes through Quote on its
 * way into a message.
 */
#include "values.h"

#include "encoding.h"

namespace preview {
std::optional<int64_t> ReadWhole(std::string_view text, int64_t low, int64_t high, const std::string &what,
                                 std::string &why) {
  const std::optional<int64_t> value = ParseWhole(text);
  if (value && *value >= low && *value <= high) return value;
  // With text "0", low 1, high 120 and what "frames a second" this reads: expected frames a
  // second: a whole number 1 to 120, not '0'.
  why = "expected " + what + ": a whole number " + std::to_string(low) +
        (high == kNoHigh ? " or more" : " to " + std::to_string(high)) + ", not " + Quote(text);
  return std::nullopt;
}

std::optional<Size> ReadSize(std::string_view text, std::string &why) {
  if (std::optional<Size> size = ParseSize(text)) return size;
  why = "expected a size like 640x480, each side 1 to " + std::to_string(kMaxScreenSide) + ", not " +
        Quote(text);
  return std::nullopt;
}

std::string BackgroundProblem(std::string_view text) {
  if (text.empty()) return "expected a picture file or a colour like #101830";
  if (text[0] == '#' && !ParseColour(text)) return "colour " + Quote(text) + " is not of the form #RRGGBB";
  return {};
}

std::string Quote(std::string_view text, size_t shown) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  size_t at = 0;
  while (at < text.size() && at < shown) {
    const size_t length = Utf8SequenceLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      quoted += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
      ++at;
    } else {
      // The loop looks only at where a character starts, so one that starts below shown is added
      // whole and may end past it.
      quoted += text.substr(at, length);
      at += length;
    }
  }
  return quoted + (at < text.size() ? "...'" : "'");
}

}  // namespace preview
