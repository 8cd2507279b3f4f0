// Pictures the tests write themselves: PNG, BMP and TGA files of given
// pixels, PNGs of any header around pixel data given as it stands, and
// decompression bombs. Only the shared readers' own needs (stb, zlib), so
// that their tests build for every target.
#ifndef FLAKEFALL_PREVIEW_TEST_PICTURES_H
#define FLAKEFALL_PREVIEW_TEST_PICTURES_H

#include <cstdint>
#include <filesystem>
#include <vector>

namespace previewtest {

// Pixels as 0xRRGGBB, top row first.
struct TestPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

enum class FileFormat { kPng, kBmp, kTga };
std::vector<uint8_t> EncodePicture(const TestPicture &picture, FileFormat format);
void WritePicture(const std::filesystem::path &path, const TestPicture &picture);
// A PNG of this header (colour type, bit depth, interlace) whose pixel
// data is `deflated` as it stands, each chunk with its right checksum.
std::vector<uint8_t> PngWithData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour,
                                 uint8_t interlace, std::vector<uint8_t> deflated);
// zlib's deflate of `size` zero bytes, made a megabyte at a time so that the
// test never holds what it inflates to: with PngWithData, a decompression
// bomb.
std::vector<uint8_t> DeflatedZeros(size_t size);
// Decodes any file stb_image reads into 0xRRGGBB pixels.
TestPicture ReadPicture(const std::filesystem::path &path);

}  // namespace previewtest

#endif
