// PNG: its mark, its checks (the header chunk first, every chunk within
// the file, the chunks' checksums, pixel data that inflates no further than
// the header says) and its decoding, by stb.
#ifndef FLAKEFALL_TOOLS_PICTURE_PNG_H
#define FLAKEFALL_TOOLS_PICTURE_PNG_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_reader.h"

namespace tools {

// The first bytes of every PNG file.
constexpr std::string_view kPngMark{"\x89PNG", 4};

// Checks and decodes a file that starts with kPngMark (picture_reader.h
// says how). A damaged text chunk's checksum is one of picture's notes.
std::string ReadPng(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture);

}  // namespace tools

#endif
