/*
 * Splits text and shortens or escapes it for messages. Split returns views into the caller's text,
 * which must outlive them; ShownName and Quote return new strings.
 */
#include "shown_text.h"

#include "encoding.h"

namespace tools {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    // A separator at the very end still yields a last, empty part.
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string ShownName(const std::string &utf8) {
  if (utf8.size() <= kShownNameBytes) return utf8;
  // The number is the name's full size, not what was cut off.
  return utf8.substr(0, Utf8CharacterStart(utf8, kShownNameBytes)) + "... (" + std::to_string(utf8.size()) +
         " bytes)";
}

std::string Quote(std::string_view text, size_t shown) {
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "'";
  size_t at = 0;
  // The limit is tested where a character starts, so one starting at byte 39 of 40 is still shown
  // whole.
  while (at < text.size() && at < shown) {
    const size_t length = Utf8SequenceLength(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      quoted += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
      ++at;
    } else {
      quoted += text.substr(at, length);
      at += length;
    }
  }
  return quoted + (at < text.size() ? "...'" : "'");
}

}  // namespace tools
