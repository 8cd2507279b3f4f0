// JPEG: its mark, its checks (a walk over its markers: the tables its scans
// use defined, a scan at all, not more scans than an encoder writes) and
// its decoding, by stb.
#ifndef FLAKEFALL_TOOLS_PICTURE_JPEG_H
#define FLAKEFALL_TOOLS_PICTURE_JPEG_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_reader.h"

namespace tools {

constexpr std::string_view kJpegMark{"\xFF\xD8", 2};

// Checks and decodes a file that starts with kJpegMark (picture_reader.h).
std::string ReadJpeg(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture);

}  // namespace tools

#endif
