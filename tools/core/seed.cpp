/*
 * Reads a seed from text and writes seeds, their range and its reason as text. ReadSeed's refusal
 * is put together from SeedRange and SeedRangeReason, so messages follow the constants kLowestSeed
 * and kHighestSeed.
 */
#include "seed.h"

#include <charconv>
#include <cstdio>

#include "shown_text.h"
#include "values.h"

namespace tools {

std::string SeedRange() {
  char text[64];
  std::snprintf(text, sizeof text, "%u to %u (0x%x to 0x%x)", kLowestSeed, kHighestSeed, kLowestSeed,
                kHighestSeed);
  return text;
}

std::string SeedRangeReason() {
  return "no program has addresses in the first 64 KiB, and below 0x40000 a program's addresses are "
         "mostly free and a browser's table of N + 1 functions, FreeDIB at index N, stays small";
}

std::optional<uint32_t> ReadSeed(std::string_view text, std::string &why) {
  std::string_view digits = text;
  int base = 10;
  // from_chars does not take a 0x prefix itself, so it is cut off here: "0x2f1a0" is read as 2f1a0
  // in base 16, 192928. A lone "0x" stays decimal and fails at the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const char *end = digits.data() + digits.size();
  const std::from_chars_result parsed = std::from_chars(digits.data(), end, value, base);
  // The whole text must be used up, so "70000x" is refused; the range check keeps the cast below
  // from losing bits.
  if (!digits.empty() && parsed.ec == std::errc() && parsed.ptr == end && value >= kLowestSeed &&
      value <= kHighestSeed) {
    return static_cast<uint32_t>(value);
  }
  why = "expected a seed from " + SeedRange() + ", decimal or 0x hexadecimal, not " + Quote(text) +
        " (the seed is the address of the host's FreeDIB: " + SeedRangeReason() + ")";
  return std::nullopt;
}

std::string SeedText(uint32_t seed) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", seed);
  return text;
}

}  // namespace tools
