// TGA: the format a file is taken for when no other's mark fits (it has no
// mark of its own), its check (the pixels, raw or run-length, within the
// file) and its decoding, by stb.
#ifndef FLAKEFALL_TOOLS_PICTURE_TGA_H
#define FLAKEFALL_TOOLS_PICTURE_TGA_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_reader.h"

namespace tools {

// The image types of a TGA file (its third byte) that are read.
constexpr bool IsTgaType(uint8_t type) {
  return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

// Checks and decodes a file with no other format's mark: a TGA, or a file
// that is no picture this tool reads, which it says (picture_reader.h).
std::string ReadTga(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture);

}  // namespace tools

#endif
