// GIF: its mark, its check (the first picture's blocks within the file) and
// the decoding of that first frame, by stb.
#ifndef FLAKEFALL_TOOLS_PICTURE_GIF_H
#define FLAKEFALL_TOOLS_PICTURE_GIF_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_reader.h"

namespace tools {

constexpr std::string_view kGifMark{"GIF8", 4};

// Checks and decodes a file that starts with kGifMark (picture_reader.h).
std::string ReadGif(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture);

}  // namespace tools

#endif
