// The seed that the replays and benches take after --seed, as another
// target's run printed it: decimal, or hexadecimal after "0x" (the
// preview's -v prints it so).
//
//   uint32_t seed;
//   if (!hostside::ParseSeed(argv[i], seed)) { ...bad seed... }
#ifndef FLAKEFALL_HOSTSIDE_SEED_ARGUMENT_H
#define FLAKEFALL_HOSTSIDE_SEED_ARGUMENT_H

#include <charconv>
#include <cstdint>
#include <cstring>

namespace hostside {

// Whole text a number 0 to 2^32 - 1; no sign, no blanks.
inline bool ParseSeed(const char *text, uint32_t &seed) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text += 2;
    base = 16;
  }
  const char *end = text + std::strlen(text);
  uint32_t value = 0;
  const std::from_chars_result parsed = std::from_chars(text, end, value, base);
  if (end == text || parsed.ec != std::errc() || parsed.ptr != end) return false;
  seed = value;
  return true;
}

}  // namespace hostside

#endif
