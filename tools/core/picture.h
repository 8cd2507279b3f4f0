// Picture decoding for the host side: files into the plug-in's 24-bit
// bottom-up picture blocks, and backgrounds into frame-buffer layout.
// Flake pictures are made ready for the plug-in in flake.h.
#ifndef FLAKEFALL_TOOLS_PICTURE_H
#define FLAKEFALL_TOOLS_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "picture_reader.h"
#include "types.h"

namespace tools {

// A picture block as AllocDIB hands it over: lowest row first, each pixel
// blue, green, red, each row padded with zero bytes to FlakefallPictureStride.
struct DibPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};

// Decodes PNG, BMP (all kinds Windows writes, see picture_bmp.h), JPEG, GIF
// (first frame) or TGA, each by its format's reader (picture_png.h and the
// others), chosen here once by the file's first bytes. On failure (a picture
// beyond the limit, a truncated or damaged file among them, see
// picture_reader.h) returns false and says why in a user's words ("not a
// valid PNG (truncated)").
bool DecodePicture(const std::vector<uint8_t> &file, RgbPicture &picture, std::string &why,
                   const PictureLimit &limit = kFlakePictureLimit);

// How many times DecodePicture ran in this process, for the tests that
// check that each picture is decoded once a run.
uint64_t DecodePictureCalls();

// The format a file's first bytes announce: "PNG", "JPEG", "BMP", "GIF", or
// empty (TGA has no mark of its own).
std::string PictureFormat(const std::vector<uint8_t> &file);
// The same, or "WebP": a picture the tools name, for a user who gave one
// where a scene goes, but do not read.
std::string NamedPictureFormat(const std::vector<uint8_t> &file);

DibPicture ToDib(const RgbPicture &picture);

// Frame buffers, like the one Draw paints: lowest row first, blue, green,
// red, rows exactly width * 3 bytes apart.
std::vector<uint8_t> SolidFrame(Size screen, Colour colour);
// The picture scaled to cover the whole screen, keeping its proportions and
// cutting what sticks out on both sides equally.
std::vector<uint8_t> CoverFrame(Size screen, const RgbPicture &picture);

// A frame buffer turned into top-row-first red, green, blue, the order image
// files and windows want.
void FrameToRgb(const std::vector<uint8_t> &frame, Size screen, std::vector<uint8_t> &rgb);

}  // namespace tools

#endif
