// The decimal seed that the replays and benches take after --seed, as another
// target's run printed it:
//
//   uint32_t seed;
//   if (!hostside::ParseSeed(argv[i], seed)) { ...bad seed... }
#ifndef FLAKEFALL_HOSTSIDE_SEED_ARGUMENT_H
#define FLAKEFALL_HOSTSIDE_SEED_ARGUMENT_H

#include <charconv>
#include <cstdint>
#include <cstring>

namespace hostside {

// Whole text a decimal number 0 to 2^32 - 1; no sign, no blanks.
inline bool ParseSeed(const char *text, uint32_t &seed) {
  const char *end = text + std::strlen(text);
  const std::from_chars_result parsed = std::from_chars(text, end, seed);
  return end != text && parsed.ec == std::errc() && parsed.ptr == end;
}

}  // namespace hostside

#endif
