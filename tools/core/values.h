// The values that both the command line and scene files give, read by one
// code with one message each. A message says what was expected, with an
// example where the caller adds none:
//
//   std::string why;
//   std::optional<Size> size = ReadSize("640x", why);
//   // why == "expected a size like 640x480, each side 1 to 8192, not '640x'"
#ifndef FLAKEFALL_TOOLS_VALUES_H
#define FLAKEFALL_TOOLS_VALUES_H

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "types.h"

namespace tools {

constexpr int64_t kNoHigh = std::numeric_limits<int64_t>::max();

// A whole number from low to high; what names it ("a number of frames").
std::optional<int64_t> ReadWhole(std::string_view text, int64_t low, int64_t high, const std::string &what,
                                 std::string &why);
std::optional<Size> ReadSize(std::string_view text, std::string &why);
// A background is #RRGGBB or else a picture file; empty when text may be
// one, else why not.
std::string BackgroundProblem(std::string_view text);

}  // namespace tools

#endif
