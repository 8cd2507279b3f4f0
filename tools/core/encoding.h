// UTF-8, the encoding every scene file and name is read in: the tools' one
// home for telling it apart and cutting it at a character.
// A scene saved in another encoding (the ANSI code page of an older
// Notepad, say) is told apart here, so that the tool can say which line is
// not UTF-8 instead of failing later on a picture name.
//
//   if (int line = FirstNonUtf8Line(text)) ... line is 1-based
#ifndef FLAKEFALL_TOOLS_ENCODING_H
#define FLAKEFALL_TOOLS_ENCODING_H

#include <cstddef>
#include <string>
#include <string_view>

namespace preview {

// The first line (from 1) holding a byte sequence that is not UTF-8; 0 if
// the whole text is UTF-8. Overlong forms, surrogates and values past
// U+10FFFF are not UTF-8.
int FirstNonUtf8Line(std::string_view text);

// The length of the UTF-8 character at text[at], or 0 if none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t at);
// The start of the UTF-8 character that byte at belongs to.
size_t Utf8CharacterStart(std::string_view text, size_t at);

// The text in printable ASCII, for a font that has nothing else: accented
// Latin letters lose their accents ("flocon-été" reads "flocon-ete", "ß"
// "ss"); any other character, control or byte that is not UTF-8 is '?'.
std::string AsciiSpelling(std::string_view text);

}  // namespace preview

#endif
