/*
 * Checks, converts and simplifies text around one decoder, Utf8SequenceLength, which judges a
 * single character at a time. The line check and the ASCII spelling both step through a text by
 * the lengths it returns, and 0 means that no valid character starts there. Text with a UTF-16
 * mark goes the other way: its units are joined into code points and written out as UTF-8. The
 * kLeads table serves both directions, so its order by length matters.
 */
#include "encoding.h"

#include <cstdint>
#include <iterator>

namespace tools {
namespace {

// A sequence's first byte: which bits mark it, how long the sequence is
// and the smallest value it may carry (anything less is overlong).
struct Lead {
  uint8_t mask;
  uint8_t marker;
  size_t length;
  uint32_t low;
};
// AppendUtf8 picks an entry by length - 2, so the two-byte form must stay first and the four-byte
// form last.
constexpr Lead kLeads[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

// The letters of Latin-1 and Latin Extended-A (U+00C0 to U+017F) without
// their accents; x and / stand for the signs of times and division.
constexpr uint32_t kFirstLatinLetter = 0xC0;
constexpr const char *kLatinLetters[] = {
    "A", "A", "A",  "A",  "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",   // U+00C0
    "D", "N", "O",  "O",  "O", "O", "O",  "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",  // U+00D0
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   // U+00E0
    "d", "n", "o",  "o",  "o", "o", "o",  "/", "o", "u", "u", "u", "u", "y", "th", "y",   // U+00F0
    "A", "a", "A",  "a",  "A", "a", "C",  "c", "C", "c", "C", "c", "C", "c", "D",  "d",   // U+0100
    "D", "d", "E",  "e",  "E", "e", "E",  "e", "E", "e", "E", "e", "G", "g", "G",  "g",   // U+0110
    "G", "g", "G",  "g",  "H", "h", "H",  "h", "I", "i", "I", "i", "I", "i", "I",  "i",   // U+0120
    "I", "i", "IJ", "ij", "J", "j", "K",  "k", "k", "L", "l", "L", "l", "L", "l",  "L",   // U+0130
    "l", "L", "l",  "N",  "n", "N", "n",  "N", "n", "n", "N", "n", "O", "o", "O",  "o",   // U+0140
    "O", "o", "OE", "oe", "R", "r", "R",  "r", "R", "r", "S", "s", "S", "s", "S",  "s",   // U+0150
    "S", "s", "T",  "t",  "T", "t", "T",  "t", "U", "u", "U", "u", "U", "u", "U",  "u",   // U+0160
    "U", "u", "U",  "u",  "W", "w", "Y",  "y", "Y", "Z", "z", "Z", "z", "Z", "z",  "s",   // U+0170
};

}  // namespace

// Needs at < text.size(). A continuation byte, or a byte of 0xF8 and above, matches no entry and
// gives 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  if (byte(at) < 0x80) return 1;
  for (const Lead &lead : kLeads) {
    if ((byte(at) & lead.mask) != lead.marker) continue;
    // Checked before the continuation bytes are read, so a character cut off by the end of the
    // text gives 0.
    if (at + lead.length > text.size()) return 0;
    uint32_t value = byte(at) & static_cast<uint8_t>(~lead.mask);
    for (size_t k = 1; k < lead.length; ++k) {
      if ((byte(at + k) & 0xC0) != 0x80) return 0;
      value = (value << 6) | (byte(at + k) & 0x3Fu);
    }
    // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is refused as overlong.
    if (value < lead.low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return lead.length;
  }
  return 0;
}

// Steps back over continuation bytes (10xxxxxx). An index at or past the end comes back unchanged,
// so a cut at the full length stays there.
size_t Utf8CharacterStart(std::string_view text, size_t at) {
  while (at > 0 && at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

std::string AsciiSpelling(std::string_view text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 1) {
      const char c = text[at];
      shown += c >= ' ' && c <= '~' ? c : '?';
    } else if (length == 2) {
      const uint32_t value =
          ((static_cast<uint8_t>(text[at]) & 0x1Fu) << 6) | (static_cast<uint8_t>(text[at + 1]) & 0x3Fu);
      // é is C3 A9, value 0xE9, so letter is 41 and the table gives "e". Values below 0xC0 wrap
      // round here, which is why the next line tests value as well.
      const uint32_t letter = value - kFirstLatinLetter;
      shown += value >= kFirstLatinLetter && letter < std::size(kLatinLetters) ? kLatinLetters[letter] : "?";
    } else {
      shown += '?';
    }
    // A bad byte counts as one, so the loop moves on and each such byte shows as its own '?'.
    at += length == 0 ? 1 : length;
  }
  return shown;
}

namespace {

void AppendUtf8(std::string &text, uint32_t value) {
  if (value < 0x80) {
    text += static_cast<char>(value);
    return;
  }
  const size_t length = value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
  // The lead byte takes the marker and the highest bits, then each further byte takes six more.
  // U+00E9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
  text += static_cast<char>(kLeads[length - 2].marker | (value >> (6 * (length - 1))));
  for (size_t k = length - 1; k > 0; --k) text += static_cast<char>(0x80 | ((value >> (6 * (k - 1))) & 0x3F));
}

// Expects the bytes after the mark. On a bad unit it stops and keeps the text converted so far,
// with badLine set.
MarkedText FromUtf16(std::string_view bytes, bool bigEnd, const char *encoding) {
  MarkedText marked{{}, encoding, 0};
  const auto unit = [&](size_t at) {
    const auto first = static_cast<uint8_t>(bytes[at]);
    const auto second = static_cast<uint8_t>(bytes[at + 1]);
    return static_cast<uint32_t>(bigEnd ? first << 8 | second : second << 8 | first);
  };
  int line = 1;
  for (size_t at = 0; at < bytes.size(); at += 2) {
    if (at + 1 >= bytes.size()) {
      marked.badLine = line;
      break;
    }
    uint32_t value = unit(at);
    if (value >= 0xD800 && value <= 0xDFFF) {
      // A low surrogate in first place, or a high one with no full unit after it, leaves low at 0
      // and so fails the range test below.
      const uint32_t low = value <= 0xDBFF && at + 3 < bytes.size() ? unit(at + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) {
        marked.badLine = line;
        break;
      }
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of 2 then skips the
      // second unit.
      value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
    if (value == '\n') ++line;
    AppendUtf8(marked.text, value);
  }
  return marked;
}

}  // namespace

MarkedText FromByteOrderMark(std::string_view bytes) {
  // substr shortens to what is there, so a text of fewer than three bytes simply does not match.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    const std::string_view text = bytes.substr(3);
    // Unlike UTF-16, the whole text is kept even when a line in it is bad.
    return {std::string(text), "UTF-8", FirstNonUtf8Line(text)};
  }
  if (bytes.substr(0, 2) == "\xFF\xFE") return FromUtf16(bytes.substr(2), false, "UTF-16 LE");
  if (bytes.substr(0, 2) == "\xFE\xFF") return FromUtf16(bytes.substr(2), true, "UTF-16 BE");
  return {std::string(bytes), nullptr, 0};
}

int FirstNonUtf8Line(std::string_view text) {
  int line = 1;
  for (size_t at = 0; at < text.size();) {
    // A line break is itself a valid character, so counting it before the check never shifts the
    // line reported.
    if (text[at] == '\n') ++line;
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return line;
    at += length;
  }
  return 0;
}

}  // namespace tools
