// UTF-8, the encoding every scene file and name is read in: the tools' one
// home for telling it apart and cutting it at a character.
// A scene saved in another encoding (the ANSI code page of an older
// Notepad, say) is told apart here, so that the tool can say which line is
// not UTF-8 instead of failing later on a picture name. A file that says
// its encoding with a byte order mark (Notepad's "Unicode" is UTF-16) is
// read as what it says.
//
//   if (int line = FirstNonUtf8Line(text)) ... line is 1-based
//   MarkedText marked = FromByteOrderMark(bytes);  // marked.text is UTF-8
#ifndef FLAKEFALL_TOOLS_ENCODING_H
#define FLAKEFALL_TOOLS_ENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// The first line (from 1) holding a byte sequence that is not UTF-8; 0 if
// the whole text is UTF-8. Overlong forms, surrogates and values past
// U+10FFFF are not UTF-8.
int FirstNonUtf8Line(std::string_view text);

// A text after its byte order mark, if it starts with one: UTF-16 (little
// or big end first) converted to UTF-8, UTF-8 without the mark. Without a
// mark, the text as it is and no encoding.
struct MarkedText {
  std::string text;
  const char *encoding = nullptr;  // "UTF-16 LE", "UTF-16 BE", "UTF-8"; null: no mark
  // The first line (from 1) that is not the marked encoding (a surrogate
  // without its pair, a last byte alone), converted no further; 0 if none.
  int badLine = 0;
};
MarkedText FromByteOrderMark(std::string_view bytes);

// The length of the UTF-8 character at text[at], or 0 if none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t at);
// The start of the UTF-8 character that byte at belongs to.
size_t Utf8CharacterStart(std::string_view text, size_t at);

// The text in printable ASCII, for a font that has nothing else: accented
// Latin letters lose their accents ("flocon-été" reads "flocon-ete", "ß"
// "ss"); any other character, control or byte that is not UTF-8 is '?'.
std::string AsciiSpelling(std::string_view text);

}  // namespace tools

#endif
