/*
 * Puts words to the failures of the strict parsers. A reader that fails returns nothing and fills
 * why; one that succeeds leaves why untouched, so why means something only after a failure.
 */
#include "values.h"

#include "encoding.h"
#include "shown_text.h"

namespace tools {
std::optional<int64_t> ReadWhole(std::string_view text, int64_t low, int64_t high, const std::string &what,
                                 std::string &why) {
  const std::optional<int64_t> value = ParseWhole(text);
  if (value && *value >= low && *value <= high) return value;
  // kNoHigh changes the wording: low 1 gives "1 or more" with it, and "1 to 120" with a high of
  // 120.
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
  // Only text starting with '#' has a form to check; other text passes as a file name, and whether
  // that file exists is not looked at here.
  if (text[0] == '#' && !ParseColour(text)) return "colour " + Quote(text) + " is not of the form #RRGGBB";
  return {};
}

}  // namespace tools
