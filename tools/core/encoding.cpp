#include "encoding.h"

#include <cstdint>

namespace preview {
namespace {

// A sequence's first byte: which bits mark it, how long the sequence is
// and the smallest value it may carry (anything less is overlong).
struct Lead {
  uint8_t mask;
  uint8_t marker;
  size_t length;
  uint32_t low;
};
constexpr Lead kLeads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

}  // namespace

size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  if (byte(at) < 0x80) return 1;
  for (const Lead &lead : kLeads) {
    if ((byte(at) & lead.mask) != lead.marker) continue;
    if (at + lead.length > text.size()) return 0;
    uint32_t value = byte(at) & static_cast<uint8_t>(~lead.mask);
    for (size_t k = 1; k < lead.length; ++k) {
      if ((byte(at + k) & 0xC0) != 0x80) return 0;
      value = (value << 6) | (byte(at + k) & 0x3Fu);
    }
    if (value < lead.low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return lead.length;
  }
  return 0;
}

size_t Utf8CharacterStart(std::string_view text, size_t at) {
  while (at > 0 && at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

int FirstNonUtf8Line(std::string_view text) {
  int line = 1;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\n') ++line;
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return line;
    at += length;
  }
  return 0;
}

}  // namespace preview
