// Text as the tools' messages show it and their lines are read: split at
// a separator, a name shortened, a value quoted.
//
//   Split("a,,b", ',');          // {"a", "", "b"}
//   ShownName(hugeName);          // its first 120 bytes and how many more
//   Quote("640\x01", 40);         // "'640\x01'"
#ifndef FLAKEFALL_TOOLS_SHOWN_TEXT_H
#define FLAKEFALL_TOOLS_SHOWN_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// "a,,b" split at commas -> {"a", "", "b"}; "" -> {""}.
std::vector<std::string_view> Split(std::string_view text, char separator);

// A name as messages show it: at most kShownNameBytes of it (cut at a
// character), so that a huge name cannot flood the terminal.
constexpr size_t kShownNameBytes = 120;
std::string ShownName(const std::string &utf8);

// Text quoted for a message: control bytes and bytes that are not UTF-8 as
// \xNN, at most shown bytes of it, so that a line of a binary file stays one
// short readable line.
std::string Quote(std::string_view text, size_t shown = 40);

}  // namespace tools

#endif
