// BMP files as Windows tools write them, decoded into top-row-first red,
// green, blue: every Windows header from the 12-byte one to the 124-byte
// one; 1, 4 and 8 bits a pixel through a palette, 16 and 32 through colour
// masks, 24 as they are; 4- and 8-bit run-length compression; rows stored
// bottom-up or top-down; the pixels wherever the file header says they
// start (palettes and gaps before them are skipped).
//
//   std::string why = ReadBmp(file, kFlakePictureLimit, picture);  // checked and decoded
//
//   BmpHeader header;
//   std::string why = ReadBmpHeader(file, header);  // size and kind, no pixels
//   if (why.empty()) why = DecodeBmp(file, header, rgb, alpha);
//   // why: "" decoded, "truncated", or what is wrong in a user's words
//
// Nothing here throws or touches files: errors come back as words, so that
// every front end (WebAssembly included) runs the same code.
#ifndef FLAKEFALL_TOOLS_PICTURE_BMP_H
#define FLAKEFALL_TOOLS_PICTURE_BMP_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_reader.h"

namespace tools {

constexpr std::string_view kBmpMark{"BM", 2};

// Checks and decodes a file that starts with kBmpMark (picture_reader.h
// says how): stb reads only some of the BMPs Windows tools write (no run-
// length ones, no pixels past a palette block at 16 bits and more), this
// reader all.
std::string ReadBmp(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture);

// Compression kinds as a BMP header numbers them.
enum BmpCompression : uint32_t {
  kBmpPlain = 0,
  kBmpRle8 = 1,
  kBmpRle4 = 2,
  kBmpBitFields = 3,
  kBmpAlphaBitFields = 6,
};

struct BmpHeader {
  int64_t width = 0;
  int64_t height = 0;    // rows, never negative
  bool topDown = false;  // the file's height was negative: top row first
  uint32_t bitsPerPixel = 0;
  uint32_t compression = kBmpPlain;
  uint64_t pixelOffset = 0;  // from the start of the file
  uint64_t imageSize = 0;    // stored bytes of pixel data; may be 0 when plain
  uint64_t paletteOffset = 0;
  uint32_t paletteEntries = 0;     // 0 when pixels are not palette indices
  uint32_t paletteEntryBytes = 4;  // 3 in the 12-byte header
  uint32_t masks[4] = {};          // red, green, blue, alpha (16 and 32 bits)
};

// Reads the headers. "" when the file is a BMP of a kind DecodeBmp reads
// (its size unchecked), "truncated" when it ends inside them, otherwise why
// not ("not a valid BMP (...)", "... BMP, which this tool does not read").
std::string ReadBmpHeader(const std::vector<uint8_t> &file, BmpHeader &header);

// Where the stored pixels end: the last row for plain pixels, the stored
// size for compressed ones (0 when the header gives none).
uint64_t BmpPixelsEnd(const BmpHeader &header);

// Decodes into width * height * 3 bytes of rgb, top row first; alpha gets
// one byte a pixel only when the file has alpha that is not all zero. Run-
// length pixels that a delta skips get palette entry 0, runs that leave the
// picture are cut at its edge, and data ending before the end-of-bitmap
// mark (with rows still missing) is "truncated". The header must come from
// ReadBmpHeader on the same file, its size already checked against a limit.
std::string DecodeBmp(const std::vector<uint8_t> &file, const BmpHeader &header, std::vector<uint8_t> &rgb,
                      std::vector<uint8_t> &alpha);

}  // namespace tools

#endif
