// FNV-1a, 64-bit: a frame's digest, printed by both targets so that their
// frames can be compared as text.
#ifndef FLAKEFALL_HOSTSIDE_FRAME_DIGEST_H
#define FLAKEFALL_HOSTSIDE_FRAME_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostside {

inline uint64_t Fnv1a64(const uint8_t *bytes, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Sixteen lower-case hex digits; no printf, whose 64-bit formats differ
// between the C runtimes of the two targets.
inline std::string Hex64(uint64_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

}  // namespace hostside

#endif
