#include "picture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "flake.h"
#include "flakefall.h"
#include "picture_bmp.h"
#include "test_pictures.h"

namespace {

using previewtest::DeflatedZeros;
using previewtest::EncodePicture;
using previewtest::FileFormat;
using previewtest::PngWithData;
using previewtest::TestPicture;

// Every pixel different, and different in each channel, so that a swapped
// channel, a flipped row or a shifted column shows.
TestPicture Distinct(int width, int height) {
  TestPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.pixels.push_back(static_cast<uint32_t>(0x10 + 16 * y + x) << 16 |
                               static_cast<uint32_t>(0x80 + 16 * y + x) << 8 |
                               static_cast<uint32_t>(0xF0 - 16 * y - x));
    }
  }
  return picture;
}

// A baseline JPEG of the picture, as the writer's own one scan.
std::vector<uint8_t> Jpeg(const TestPicture &source) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : source.pixels) {
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<uint8_t>(p >> shift));
  }
  std::vector<uint8_t> jpeg;
  stbi_write_jpg_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &jpeg, source.width, source.height, 3, rgb.data(), 90);
  return jpeg;
}

tools::RgbPicture Decode(const std::vector<uint8_t> &file) {
  tools::RgbPicture picture;
  std::string why;
  EXPECT_TRUE(tools::DecodePicture(file, picture, why)) << why;
  return picture;
}

TEST(DibLayout, RowsArePaddedToFourBytes) {
  const std::vector<std::pair<int, size_t>> strides = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}};
  for (auto [width, stride] : strides) EXPECT_EQ(FlakefallPictureStride(width), stride) << width;
}

TEST(DibLayout, BottomRowFirstBlueGreenRedWithZeroFill) {
  // Widths with each amount of fill: 3 bytes (1), 2 (2), 1 (3), none (4);
  // and each file format the host reads by the same route.
  for (FileFormat format : {FileFormat::kPng, FileFormat::kBmp, FileFormat::kTga}) {
    for (int width : {1, 2, 3, 4, 5}) {
      SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)) + ", width " + std::to_string(width));
      const TestPicture source = Distinct(width, 3);
      const tools::DibPicture dib = tools::ToDib(Decode(EncodePicture(source, format)));
      ASSERT_EQ(dib.width, width);
      ASSERT_EQ(dib.height, 3);
      const size_t stride = FlakefallPictureStride(width);
      ASSERT_EQ(dib.bits.size(), 3 * stride);
      for (int row = 0; row < 3; ++row) {
        const uint8_t *bytes = &dib.bits[static_cast<size_t>(row) * stride];
        for (int x = 0; x < width; ++x) {
          const uint32_t p = source.At(x, 2 - row);  // block row 0 is the picture's lowest
          EXPECT_EQ(bytes[3 * x], p & 0xFF) << "blue at " << x << "," << row;
          EXPECT_EQ(bytes[3 * x + 1], (p >> 8) & 0xFF) << "green at " << x << "," << row;
          EXPECT_EQ(bytes[3 * x + 2], p >> 16) << "red at " << x << "," << row;
        }
        for (size_t fill = 3 * static_cast<size_t>(width); fill < stride; ++fill) {
          EXPECT_EQ(bytes[fill], 0) << fill;
        }
      }
    }
  }
}

TEST(DibLayout, DropsAlphaAndExpandsGrey) {
  // A grey-and-alpha PNG: stb writes 2 channels, the host still gets 3 bytes.
  const uint8_t greyAlpha[] = {0x40, 0x00, 0xC0, 0xFF};  // two pixels: grey 0x40 transparent, 0xC0 opaque
  std::vector<uint8_t> file;
  stbi_write_png_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &file, 2, 1, 2, greyAlpha, 4);
  const tools::DibPicture dib = tools::ToDib(Decode(file));
  const std::vector<uint8_t> expected = {0x40, 0x40, 0x40, 0xC0, 0xC0, 0xC0, 0, 0};
  EXPECT_EQ(dib.bits, expected);
}

TEST(DibLayout, RefusesWhatItCannotDecodeInAUsersWords) {
  std::vector<uint8_t> cutShort = EncodePicture(Distinct(4, 4), FileFormat::kPng);
  cutShort.resize(40);  // the header and no pixels
  const std::vector<uint8_t> jpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {{}, "not a picture this tool reads (PNG, BMP, JPEG, GIF or TGA)"},
      {{'n', 'o', 't'}, "not a picture this tool reads (PNG, BMP, JPEG, GIF or TGA)"},
      {cutShort, "not a valid PNG (truncated)"},
      {jpegStart, "not a valid JPEG (truncated"},
  };
  for (const auto &[file, message] : cases) {
    tools::RgbPicture picture;
    std::string why;
    EXPECT_FALSE(tools::DecodePicture(file, picture, why));
    EXPECT_EQ(why.substr(0, message.size()), message) << why;
  }
}

// Pixels as 0xAARRGGBB, top row first, written as an RGBA PNG.
std::vector<uint8_t> RgbaPng(int width, int height, const std::vector<uint32_t> &pixels) {
  std::vector<uint8_t> rgba;
  for (uint32_t p : pixels) {
    for (int shift : {16, 8, 0, 24}) rgba.push_back(static_cast<uint8_t>(p >> shift));
  }
  std::vector<uint8_t> file;
  stbi_write_png_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &file, width, height, 4, rgba.data(), width * 4);
  return file;
}

uint32_t RgbAt(const tools::RgbPicture &picture, int x, int y) {
  const uint8_t *p = &picture.pixels[3 * (static_cast<size_t>(y) * picture.width + x)];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Flakes made the usual way, with transparency, come out keyed; what cannot
// look right is named.
TEST(FlakePictures, TransparencyBecomesTheKeyAndProblemsAreNamed) {
  constexpr uint32_t kClear = 0x00000000, kWhite = 0xFFFFFFFF, kGrey = 0xFF808080;
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    std::vector<std::string> warnings;  // parts of each, in order
    bool noted;                         // a --verbose note
  };
  std::vector<uint8_t> jpeg;
  const uint8_t rgb[12] = {255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
  stbi_write_jpg_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &jpeg, 2, 2, 3, rgb, 90);
  const std::vector<Case> cases = {
      // Clear pixels carrying colours of their own, as editors leave them.
      {"coloured transparency",
       RgbaPng(3, 2, {kWhite, 0x40FF0000, kGrey, 0x0012AB34, kWhite, 0x00000000}),
       {},
       true},
      // The clear pixels' colour is also a visible one: another key is found.
      {"clear white", RgbaPng(2, 2, {kWhite, 0x00FFFFFF, 0x00FFFFFF, kGrey}), {}, true},
      {"opaque corner",
       RgbaPng(2, 2, {kClear, kWhite, kGrey, kWhite}),
       {"bottom-left pixel is not transparent"},
       true},
      {"no transparency", EncodePicture(Distinct(3, 3), FileFormat::kPng), {}, false},
      {"one pixel",
       EncodePicture(TestPicture{1, 1, {0xFFFFFF}}, FileFormat::kPng),
       {"no colour but its key"},
       false},
      {"all clear", RgbaPng(2, 1, {kClear, 0x00FF0000}), {"no colour but its key"}, true},
      {"jpeg", jpeg, {"is a JPEG"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tools::RgbPicture picture = Decode(c.file);
    const tools::RgbPicture before = picture;
    const tools::FlakeReport report = tools::KeyFlakePicture(picture);
    ASSERT_EQ(report.warnings.size(), c.warnings.size());
    for (size_t k = 0; k < c.warnings.size(); ++k) {
      EXPECT_NE(report.warnings[k].find(c.warnings[k]), std::string::npos) << report.warnings[k];
    }
    EXPECT_EQ(!report.note.empty(), c.noted) << report.note;
    EXPECT_TRUE(picture.alpha.empty());
    if (before.alpha.empty()) {
      EXPECT_EQ(picture.pixels, before.pixels);
      continue;
    }
    // Every pixel less than half opaque has the bottom-left pixel's colour,
    // which no visible pixel has (unless that pixel is itself visible).
    const uint32_t key = RgbAt(picture, 0, picture.height - 1);
    const bool cornerClear = before.alpha[static_cast<size_t>(picture.height - 1) * picture.width] < 128;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const size_t i = static_cast<size_t>(y) * picture.width + x;
        if (before.alpha[i] < 128) {
          EXPECT_EQ(RgbAt(picture, x, y), key) << x << "," << y;
        } else {
          EXPECT_EQ(RgbAt(picture, x, y), RgbAt(before, x, y)) << x << "," << y;
          if (cornerClear) {
            EXPECT_NE(RgbAt(picture, x, y), key) << x << "," << y;
          }
        }
      }
    }
  }
}

// The key a see-through corner gets when its own colour is shown elsewhere:
// magenta, the colour people expect, unless shown too; then the next
// colour no shown pixel has. The note names it, and every see-through
// pixel (the corner among them) carries it.
TEST(FlakePictures, AKeyTakenByAShownPixelBecomesMagenta) {
  struct Case {
    const char *what;
    std::vector<uint32_t> pixels;  // 3 x 2, 0xAARRGGBB, the corner bottom-left
    uint32_t key;
  };
  const std::vector<Case> cases = {
      {"clear white corner, white shown",
       {0xFFFFFFFF, 0xFF808080, 0x00FFFFFF, 0x00FFFFFF, 0xFF102030, 0xFF405060},
       0xFF00FF},
      {"clear black corner, black shown, other clear pixels coloured",
       {0xFF000000, 0x7F123456, 0xFFFFFFFF, 0x00000000, 0x40ABCDEF, 0xFF00FF01},
       0xFF00FF},
      {"magenta shown as well",
       {0xFFFF00FF, 0xFFFF0100, 0xFF204060, 0x00204060, 0xFFFF0101, 0x00000000},
       0xFF0102},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = RgbaPng(3, 2, c.pixels);
    tools::RgbPicture picture = Decode(file);
    const tools::FlakeReport report = tools::KeyFlakePicture(picture);
    char named[8];
    std::snprintf(named, sizeof named, "#%06X", c.key);
    EXPECT_NE(
        report.note.find(std::string("with the key colour ") + named + ", written into the bottom-left"),
        std::string::npos)
        << report.note;
    EXPECT_TRUE(report.warnings.empty());
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const uint32_t pixel = c.pixels[static_cast<size_t>(y) * 3 + x];
        if (pixel >> 24 < 128) {
          EXPECT_EQ(RgbAt(picture, x, y), c.key) << x << "," << y;
        } else {
          EXPECT_EQ(RgbAt(picture, x, y), pixel & 0xFFFFFFu) << x << "," << y;
        }
      }
    }
  }
}

// The size comes from the header: past the limit nothing is decoded, and the
// message names the limit.
TEST(PictureLimits, FlakesUpTo1024AndBackgroundsUpTo8192) {
  struct Case {
    int width, height;
    const tools::PictureLimit &limit;
    const char *refusal;  // empty: decodes
  };
  const Case cases[] = {
      {1024, 1, tools::kFlakePictureLimit, ""},
      {1025, 1, tools::kFlakePictureLimit, "1025x1 pixels; flake pictures may be at most 1024x1024"},
      {1, 1025, tools::kFlakePictureLimit, "1x1025 pixels; flake pictures may be at most 1024x1024"},
      {8192, 1, tools::kBackgroundLimit, ""},
      {1, 8193, tools::kBackgroundLimit, "1x8193 pixels; backgrounds may be at most 8192x8192"},
  };
  for (const Case &c : cases) {
    TestPicture source{c.width, c.height, std::vector<uint32_t>(static_cast<size_t>(c.width) * c.height, 0)};
    tools::RgbPicture picture;
    std::string why;
    const bool decoded = tools::DecodePicture(EncodePicture(source, FileFormat::kPng), picture, why, c.limit);
    EXPECT_EQ(decoded, *c.refusal == '\0') << c.width << "x" << c.height;
    EXPECT_EQ(why, c.refusal);
  }
}

// An 8 x 8 GIF with four colours, its pixel codes kept 3 bits wide by a
// clear code before every two pixels.
std::vector<uint8_t> SmallGif() {
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, 0x81, 0, 0};
  for (uint8_t c : {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF})
    file.push_back(c);
  for (uint8_t c : {0x2C, 0, 0, 0, 0, 8, 0, 8, 0, 0, 2}) file.push_back(c);  // descriptor, code size 2
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  const auto put = [&](uint32_t code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (int pixel = 0; pixel < 64; pixel += 2) {
    put(4);  // clear
    put(static_cast<uint32_t>(pixel / 2 % 4));
    put(static_cast<uint32_t>((pixel / 2 + 1) % 4));
  }
  put(5);  // end
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  file.push_back(static_cast<uint8_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(0);     // end of the blocks
  file.push_back(0x3B);  // trailer
  return file;
}

// Where the format tells how long the file must be, a shorter one is refused
// (the decoder would fill the rest with zeros).
TEST(PictureLimits, TruncatedBmpTgaAndGifAreRefused) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"BMP", EncodePicture(Distinct(9, 7), FileFormat::kBmp)},
      {"TGA run-length", EncodePicture(Distinct(9, 7), FileFormat::kTga)},
      {"GIF", SmallGif()},
      {"PNG", EncodePicture(Distinct(9, 7), FileFormat::kPng)},
  };
  stbi_write_tga_with_rle = 0;
  files.emplace_back("TGA raw", EncodePicture(Distinct(9, 7), FileFormat::kTga));
  stbi_write_tga_with_rle = 1;
  for (const auto &[format, whole] : files) {
    tools::RgbPicture picture;
    std::string why;
    EXPECT_TRUE(tools::DecodePicture(whole, picture, why)) << format << ": " << why;
    // From 8% of the file to its pixel data's last byte (GIF: the end of
    // its blocks, before the trailer).
    const size_t end = whole.size() - (format == "GIF" ? 1 : 0);
    for (size_t length : {whole.size() * 8 / 100, whole.size() / 2, end - 1}) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      why.clear();
      EXPECT_FALSE(tools::DecodePicture(cut, picture, why)) << format << " cut to " << length;
      // Headers cut short are the decoder's to refuse; past them, ours.
      if (length > 40) {
        // Named by its format where the file's first bytes tell it.
        const std::string expected =
            format.rfind("TGA", 0) == 0 ? "truncated" : "not a valid " + format + " (truncated)";
        EXPECT_EQ(why, expected) << format << " cut to " << length;
      }
    }
  }
}

// The decoder sizes its buffer from a chunk's claimed length: a small file
// claiming a huge chunk is refused before it is decoded.
TEST(PictureLimits, PngChunksLongerThanTheFileAreRefused) {
  std::vector<uint8_t> png = EncodePicture(Distinct(9, 7), FileFormat::kPng);
  const size_t idat = 8 + 12 + 13;  // past the signature and the header chunk
  ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  for (size_t k = 0; k < 4; ++k) png[idat + k] = k == 0 ? 0x7F : 0xF0;
  tools::RgbPicture picture;
  std::string why;
  EXPECT_FALSE(tools::DecodePicture(png, picture, why));
  EXPECT_EQ(why, "not a valid PNG (truncated)");
}

// The decoder reads more formats than the preview documents; its 16-bit PNM
// path reads past its block.
TEST(PictureLimits, OnlyTheFiveDocumentedFormatsAreTaken) {
  const std::string pgm = std::string("P5 15 12 65535\n") + std::string(15 * 12 * 2, '\x40');
  tools::RgbPicture picture;
  std::string why;
  EXPECT_FALSE(tools::DecodePicture(std::vector<uint8_t>(pgm.begin(), pgm.end()), picture, why));
  EXPECT_EQ(why, "not a PNG, BMP, JPEG, GIF or TGA file");
}

// The decoder would read a Huffman table it never filled in (and past its
// arrays), or a quantization table it never set: a JPEG whose scans or
// frame use tables it does not define is refused.
TEST(PictureLimits, JpegWithoutItsTablesIsRefused) {
  const std::vector<uint8_t> jpeg = Jpeg(Distinct(9, 7));
  tools::RgbPicture picture;
  std::string why;
  ASSERT_TRUE(tools::DecodePicture(jpeg, picture, why)) << why;
  struct Case {
    uint8_t marker;  // the segments left out
    const char *why;
  };
  const Case cases[] = {
      {0xC4, "a JPEG scan uses a Huffman table the file does not define"},
      {0xDB, "a JPEG frame uses a quantization table the file does not define"},
      {0xDA, "a JPEG without a scan (no pixels)"},  // the file ends where its scan would start
  };
  for (const Case &c : cases) {
    // Every segment before the scan kept but those with this marker.
    std::vector<uint8_t> stripped(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at + 1] != 0xDA) {
      const size_t next = at + 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
      if (jpeg[at + 1] != c.marker) stripped.insert(stripped.end(), jpeg.begin() + at, jpeg.begin() + next);
      at = next;
    }
    if (c.marker == 0xDA) {
      stripped.insert(stripped.end(), {0xFF, 0xD9});
    } else {
      stripped.insert(stripped.end(), jpeg.begin() + at, jpeg.end());
    }
    ASSERT_LT(stripped.size(), jpeg.size());
    EXPECT_FALSE(tools::DecodePicture(stripped, picture, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

// Each scan is a pass of the decoder over the whole picture (a 22 KB file of
// 2000 empty ones took 17.5 s): past what any encoder writes, a JPEG is
// refused before it is decoded.
TEST(PictureLimits, JpegOfMoreScansThanEncodersWriteIsRefused) {
  const std::vector<uint8_t> jpeg = Jpeg(Distinct(9, 7));
  const uint8_t scanMark[] = {0xFF, 0xDA};
  const auto scan = std::search(jpeg.begin(), jpeg.end(), scanMark, scanMark + 2);
  ASSERT_NE(scan, jpeg.end());
  // The writer's scan (its header and data, up to the end mark) said again.
  const auto withScans = [&](int scans) {
    std::vector<uint8_t> file(jpeg.begin(), scan);
    for (int k = 0; k < scans; ++k) file.insert(file.end(), scan, jpeg.end() - 2);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
  };
  const char *const tooMany =
      "a JPEG of more than 100 scans, which no encoder writes (each costs a pass over the whole picture): "
      "save "
      "it again";
  struct Case {
    int scans;
    const char *refusal;  // empty: decodes
  };
  for (const Case &c : {Case{100, ""}, Case{101, tooMany}, Case{2000, tooMany}}) {
    SCOPED_TRACE(c.scans);
    tools::RgbPicture picture;
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tools::DecodePicture(withScans(c.scans), picture, why), *c.refusal == '\0');
    EXPECT_EQ(why, c.refusal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

// A BMP whose pixels go past the palette it gives: those pixels are black,
// never colours the reader did not set (valgrind checks the latter).
TEST(PictureLimits, BmpPixelsPastThePaletteAreBlack) {
  // 2 x 1 pixels of 8 bits, a palette of two colours, one row padded to 4.
  const auto bmp = [](uint8_t second) {
    std::vector<uint8_t> file = {
        'B',  'M',    70,   0, 0,    0,    0,    0, 0, 0, 62, 0, 0, 0,        // file header
        40,   0,      0,    0, 2,    0,    0,    0, 1, 0, 0,  0, 1, 0, 8, 0,  // size, sides, bits
        0,    0,      0,    0, 4,    0,    0,    0, 0, 0, 0,  0, 0, 0, 0, 0,  // no compression
        2,    0,      0,    0, 0,    0,    0,    0,                           // two colours
        0x10, 0x20,   0x30, 0, 0x40, 0x50, 0x60, 0,                           // the palette
        0,    second, 0,    0};
    return file;
  };
  tools::RgbPicture picture;
  std::string why;
  ASSERT_TRUE(tools::DecodePicture(bmp(1), picture, why)) << why;
  EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}));
  ASSERT_TRUE(tools::DecodePicture(bmp(5), picture, why)) << why;
  EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0, 0, 0}));
}

// --- BMPs as Windows tools write them ---------------------------------------

void Put16(std::vector<uint8_t> &out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t value) {
  Put16(out, value & 0xFFFFu);
  Put16(out, value >> 16);
}

// What a BMP writer chooses, and the pixel data as the file stores it.
struct BmpFile {
  int32_t width = 0;
  int32_t height = 0;  // negative: top row first
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t headerBytes = 40;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> masks;  // after a 40-byte header, inside larger ones
  size_t gap = 0;               // filler before the pixels, which shows if read as pixels
  std::vector<uint8_t> pixels;
};

std::vector<uint8_t> WriteBmp(const BmpFile &bmp) {
  const bool oldest = bmp.headerBytes == 12;
  const size_t entryBytes = oldest ? 3 : 4;
  const size_t masksAfter = bmp.headerBytes == 40 ? bmp.masks.size() * 4 : 0;
  const auto offset =
      static_cast<uint32_t>(14 + bmp.headerBytes + masksAfter + bmp.palette.size() * entryBytes + bmp.gap);
  std::vector<uint8_t> file = {'B', 'M'};
  Put32(file, offset + static_cast<uint32_t>(bmp.pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  Put32(file, bmp.headerBytes);
  if (oldest) {
    Put16(file, static_cast<uint32_t>(bmp.width));
    Put16(file, static_cast<uint32_t>(bmp.height));
    Put16(file, 1);
    Put16(file, bmp.bits);
  } else {
    Put32(file, static_cast<uint32_t>(bmp.width));
    Put32(file, static_cast<uint32_t>(bmp.height));
    Put16(file, 1);
    Put16(file, bmp.bits);
    Put32(file, bmp.compression);
    Put32(file, bmp.compression == 0 ? 0 : static_cast<uint32_t>(bmp.pixels.size()));
    Put32(file, 2835);  // 72 dots an inch
    Put32(file, 2835);
    Put32(file, bmp.coloursUsed);
    Put32(file, 0);
    for (uint32_t mask : bmp.masks) Put32(file, mask);
    file.resize(std::max(file.size(), size_t{14} + bmp.headerBytes), 0);
    file.resize(14 + bmp.headerBytes + masksAfter);
  }
  for (uint32_t colour : bmp.palette) {
    for (int shift : {0, 8, 16}) file.push_back(static_cast<uint8_t>(colour >> shift));
    if (!oldest) file.push_back(0);
  }
  file.insert(file.end(), bmp.gap, 0xA5);
  file.insert(file.end(), bmp.pixels.begin(), bmp.pixels.end());
  return file;
}

// Rows as a BMP stores them: lowest first unless top-down, each padded to
// 4 bytes; value(x, y) is the stored number of the pixel at x, y (a
// palette index, or the packed colour: 24 bits as 0xRRGGBB).
template <typename Value>
std::vector<uint8_t> StoreRows(int width, int height, bool topDown, int bits, Value value) {
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> rows(stride * height, 0);
  for (int r = 0; r < height; ++r) {
    const int y = topDown ? r : height - 1 - r;
    uint8_t *row = &rows[stride * r];
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, y);
      if (bits < 8) {
        const int bit = x * bits;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
      } else {
        for (int k = 0; k < bits / 8; ++k) row[x * bits / 8 + k] = static_cast<uint8_t>(v >> (8 * k));
      }
    }
  }
  return rows;
}

// A channel of n bits widened to 8 by repeating its bits, as full is 255.
uint32_t Widen(uint32_t value, int bits) {
  uint32_t wide = 0;
  int filled = 0;
  for (; filled < 8; filled += bits) wide = wide << bits | value;
  return wide >> (filled - 8);
}

std::vector<uint32_t> SixteenColours() {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 16; ++i) palette.push_back((i * 16 + 5) << 16 | (250 - i * 15) << 8 | (i * 7 + 1));
  return palette;
}

// Every layout a paint program may write, decoded into the pixels it holds.
TEST(BmpKinds, DecodeToThePixelsTheyHold) {
  const TestPicture source = Distinct(5, 3);  // odd width: rows need padding
  const auto colour = [&](int x, int y) { return source.At(x, y); };
  const std::vector<uint32_t> palette = SixteenColours();
  const auto index = [](int x, int y) { return static_cast<uint32_t>(x + 5 * y) % 16; };
  const auto fromPalette = [&](uint32_t count) {
    return [&palette, &index, count](int x, int y) {
      const uint32_t i = index(x, y) % count;
      return palette[i];
    };
  };
  const auto to565 = [&](int x, int y) {
    const uint32_t p = source.At(x, y);
    return (p >> 19 & 31u) << 11 | (p >> 10 & 63u) << 5 | (p >> 3 & 31u);
  };
  const auto from565 = [&](int x, int y) {
    const uint32_t p = source.At(x, y);
    return Widen(p >> 19 & 31u, 5) << 16 | Widen(p >> 10 & 63u, 6) << 8 | Widen(p >> 3 & 31u, 5);
  };
  const auto to555 = [&](int x, int y) {
    const uint32_t p = source.At(x, y);
    return (p >> 19 & 31u) << 10 | (p >> 11 & 31u) << 5 | (p >> 3 & 31u);
  };
  const auto from555 = [&](int x, int y) {
    const uint32_t p = source.At(x, y);
    return Widen(p >> 19 & 31u, 5) << 16 | Widen(p >> 11 & 31u, 5) << 8 | Widen(p >> 3 & 31u, 5);
  };
  const auto opacity = [](int x, int y) { return static_cast<uint32_t>(40 * x + 90 * y + 10); };
  const auto withAlpha = [&](int x, int y) { return source.At(x, y) | opacity(x, y) << 24; };
  const auto indexIn = [&](uint32_t count) {
    return [&index, count](int x, int y) { return index(x, y) % count; };
  };

  struct Case {
    const char *what;
    BmpFile bmp;
    std::function<uint32_t(int, int)> expected;  // 0xRRGGBB
    bool alpha;                                  // expected(x, y) >> 24 is the alpha
  };
  const std::vector<uint32_t> two(palette.begin(), palette.begin() + 2),
      three(palette.begin(), palette.begin() + 3), four(palette.begin(), palette.begin() + 4);
  const std::vector<uint32_t> masks565 = {0xF800, 0x07E0, 0x001F},
                              masks8888 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  const auto pastThree = [&](int x, int y) { return index(x, y) % 6 < 3 ? palette[index(x, y) % 6] : 0u; };
  // One a line: {width, height (negative: top row first), bits, compression,
  // header bytes, palette, colours used, masks, gap, pixels}.
  // clang-format off
  const std::vector<Case> cases = {
      {"24 bits, lowest row first", {5, 3, 24, 0, 40, {}, 0, {}, 0, StoreRows(5, 3, false, 24, colour)}, colour, false},
      {"24 bits, top row first", {5, -3, 24, 0, 40, {}, 0, {}, 0, StoreRows(5, 3, true, 24, colour)}, colour, false},
      {"24 bits with a palette block",
       {5, 3, 24, 0, 40, palette, 16, {}, 0, StoreRows(5, 3, false, 24, colour)}, colour, false},
      {"24 bits, 124-byte header, a gap before the pixels",
       {5, -3, 24, 0, 124, {}, 0, {}, 6, StoreRows(5, 3, true, 24, colour)}, colour, false},
      {"24 bits, 12-byte header", {5, 3, 24, 0, 12, {}, 0, {}, 0, StoreRows(5, 3, false, 24, colour)}, colour, false},
      {"16 bits 5-6-5", {5, 3, 16, 3, 40, {}, 0, masks565, 0, StoreRows(5, 3, false, 16, to565)}, from565, false},
      {"16 bits 5-6-5, 56-byte header, top row first, a palette block",
       {5, -3, 16, 3, 56, two, 2, masks565, 0, StoreRows(5, 3, true, 16, to565)}, from565, false},
      {"16 bits 5-5-5", {5, 3, 16, 0, 40, {}, 0, {}, 0, StoreRows(5, 3, false, 16, to555)}, from555, false},
      {"32 bits with alpha, 108-byte header",
       {5, 3, 32, 3, 108, {}, 0, masks8888, 0, StoreRows(5, 3, false, 32, withAlpha)}, withAlpha, true},
      {"32 bits, fourth byte zero: opaque",
       {5, 3, 32, 0, 40, {}, 0, {}, 0, StoreRows(5, 3, false, 32, colour)}, colour, false},
      {"8 bits, 4 colours used, top row first",
       {5, -3, 8, 0, 40, four, 4, {}, 0, StoreRows(5, 3, true, 8, indexIn(4))}, fromPalette(4), false},
      {"8 bits, 12-byte header, its palette as long as the offset leaves",
       {5, 3, 8, 0, 12, palette, 0, {}, 0, StoreRows(5, 3, false, 8, indexIn(16))}, fromPalette(16), false},
      {"4 bits", {5, 3, 4, 0, 40, palette, 0, {}, 0, StoreRows(5, 3, false, 4, indexIn(16))}, fromPalette(16), false},
      {"1 bit", {5, 3, 1, 0, 40, two, 0, {}, 0, StoreRows(5, 3, false, 1, indexIn(2))}, fromPalette(2), false},
      // An index past the stored entries is the file's fault: black.
      {"8 bits, indices past the palette",
       {5, 3, 8, 0, 40, three, 3, {}, 0, StoreRows(5, 3, false, 8, indexIn(6))}, pastThree, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const tools::RgbPicture picture = Decode(WriteBmp(c.bmp));
    ASSERT_EQ(picture.width, 5);
    ASSERT_EQ(picture.height, 3);
    ASSERT_EQ(picture.alpha.size(), c.alpha ? 15u : 0u);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(RgbAt(picture, x, y), c.expected(x, y) & 0xFFFFFFu) << x << "," << y;
        if (c.alpha) {
          EXPECT_EQ(picture.alpha[static_cast<size_t>(y) * 5 + x], c.expected(x, y) >> 24) << x << "," << y;
        }
      }
    }
  }
}

// Run-length pictures, 16 colours: each case a stream of packets (lowest
// row first, as stored) and the palette indices it must give, top row
// first, one hex digit a pixel; or the refusal.
TEST(BmpKinds, RunLengthPacketsEscapesAndEdges) {
  struct Case {
    const char *what;
    uint32_t compression;  // 1: 8 bits, 2: 4 bits
    int width;
    std::vector<uint8_t> stream;
    std::vector<std::string> rows;  // empty: refused
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"runs and ends of line", 1, 4, {3, 1, 1, 2, 0, 0, 4, 3, 0, 0, 2, 4, 2, 5, 0, 1}, {"4455", "3333", "1112"}},
      {"absolute runs, an odd one padded", 1, 4,
       {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 0, 4, 5, 6, 7, 8, 0, 0, 4, 9, 0, 1}, {"9999", "5678", "1234"}},
      {"a delta skips pixels, left at colour 0", 1, 4, {1, 1, 0, 2, 2, 1, 1, 2, 0, 0, 0, 1}, {"0000", "0002", "1000"}},
      {"a run past the row's end is cut, not wrapped", 1, 4,
       {6, 7, 0, 0, 4, 1, 0, 0, 4, 2, 0, 1}, {"2222", "1111", "7777"}},
      {"an absolute run past the row's end is cut", 1, 4,
       {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 4, 6, 0, 0, 4, 7, 0, 1}, {"7777", "6666", "1234"}},
      {"an absolute run past the row's end leaves the next row alone", 1, 4,
       {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 1}, {"0000", "0000", "1234"}},
      {"a delta past the top drops the rest", 1, 4, {4, 1, 0, 2, 0, 5, 4, 9, 0, 1}, {"0000", "0000", "1111"}},
      {"no end-of-bitmap mark after the last row", 1, 4,
       {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0}, {"3333", "2222", "1111"}},
      {"ends before its last row", 1, 4, {4, 1, 0, 0, 4, 2}, {}},
      {"ends inside an absolute run", 1, 4, {0, 4, 1, 2}, {}},
      {"ends inside a delta", 1, 4, {0, 2, 1}, {}},
      {"4 bits: runs alternate two colours", 2, 5,
       {5, 0x12, 0, 0, 3, 0xAB, 0, 0, 5, 0xFF, 0, 1}, {"FFFFF", "ABA00", "12121"}},
      {"4 bits: absolute nibbles, padded to whole words", 2, 5,
       {0, 3, 0x12, 0x30, 2, 0x45, 0, 0, 0, 5, 0x67, 0x89, 0xA0, 0, 0, 0, 5, 0xBB, 0, 1}, {"BBBBB", "6789A", "12345"}},
  };
  // clang-format on
  const std::vector<uint32_t> palette = SixteenColours();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BmpFile bmp{
        c.width, 3, static_cast<uint16_t>(c.compression == 1 ? 8 : 4), c.compression, 40, palette, 16, {}, 0,
        c.stream};
    const std::vector<uint8_t> file = WriteBmp(bmp);
    tools::RgbPicture picture;
    std::string why;
    const bool decoded = tools::DecodePicture(file, picture, why);
    if (c.rows.empty()) {
      EXPECT_FALSE(decoded);
      EXPECT_EQ(why, "not a valid BMP (truncated)");
      continue;
    }
    ASSERT_TRUE(decoded) << why;
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint32_t index =
            std::stoul(c.rows[static_cast<size_t>(y)].substr(static_cast<size_t>(x), 1), nullptr, 16);
        EXPECT_EQ(RgbAt(picture, x, y), palette[index]) << x << "," << y;
      }
    }
  }
}

// What cannot be decoded says what it is, in the tool's words.
TEST(BmpKinds, RefusalsSayWhatIsWrong) {
  const std::vector<uint8_t> rows = StoreRows(2, 2, false, 24, [](int, int) { return 0x808080u; });
  const BmpFile plain{2, 2, 24, 0, 40, {}, 0, {}, 0, rows};
  const auto with = [&](auto change) {
    BmpFile bmp = plain;
    change(bmp);
    return WriteBmp(bmp);
  };
  const auto patched = [](std::vector<uint8_t> file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
  };
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
      {with([](BmpFile &b) { b.compression = 4; }),
       "a BMP holding a JPEG or PNG, which this tool does not read (save it as a PNG or an uncompressed "
       "BMP)"},
      {with([](BmpFile &b) { b.bits = 2; }),
       "a BMP of 2 bits a pixel, which this tool does not read (save it with 8, 24 or 32)"},
      {with([](BmpFile &b) { b.headerBytes = 64; }),
       "an OS/2 2 BMP, which this tool does not read (save it as a Windows BMP or a PNG)"},
      {with([](BmpFile &b) { b.headerBytes = 20; }),
       "not a valid BMP (its header is 20 bytes, which no BMP header is)"},
      {patched(WriteBmp(plain), 26, 2), "not a valid BMP (its header says 2 colour planes, not 1)"},
      {patched(WriteBmp(plain), 10, 30), "not a valid BMP (its pixels would start inside its header)"},
      {with([](BmpFile &b) { b.compression = 9; }), "not a valid BMP (unknown compression 9)"},
      {with([](BmpFile &b) {
         b.bits = 16;
         b.compression = 3;
         b.masks = {0, 0x07E0, 0x001F};
       }),
       "not a valid BMP (its red, green or blue colour mask is empty)"},
      {with([](BmpFile &b) { b.compression = 1; }),
       "not a valid BMP (24 bits a pixel cannot have its compression 1)"},
      {with([](BmpFile &b) {
         b.bits = 8;
         b.compression = 1;
         b.height = -2;
         b.palette = {0, 0xFFFFFF};
         b.pixels = {2, 1, 0, 0, 2, 1, 0, 1};
       }),
       "not a valid BMP (a top-down picture cannot be run-length compressed)"},
  };
  for (const auto &[file, message] : cases) {
    tools::RgbPicture picture;
    std::string why;
    EXPECT_FALSE(tools::DecodePicture(file, picture, why)) << message;
    EXPECT_EQ(why, message);
  }
}

// The pixels' end comes from the offset, wherever a palette block puts it;
// a palette and a stored run-length size are held to the file too.
TEST(BmpKinds, EveryKindCutShortIsTruncated) {
  const std::vector<uint32_t> palette = SixteenColours();
  const std::vector<uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
  const std::vector<BmpFile> kinds = {
      {7, 3, 24, 0, 40, palette, 16, {}, 0, StoreRows(7, 3, false, 24, [](int, int) { return 0x102030u; })},
      {7,
       -3,
       16,
       3,
       40,
       {},
       0,
       masks565,
       8,
       StoreRows(7, 3, true, 16, [](int x, int) { return 0x1234u + x; })},
      {7, 3, 8, 0, 40, palette, 16, {}, 0, StoreRows(7, 3, false, 8, [](int x, int) { return x; })},
      {7, 3, 8, 1, 40, palette, 16, {}, 0, {7, 1, 0, 0, 7, 2, 0, 0, 7, 3, 0, 1}},
  };
  for (const BmpFile &kind : kinds) {
    const std::vector<uint8_t> whole = WriteBmp(kind);
    SCOPED_TRACE(std::to_string(kind.bits) + " bits, compression " + std::to_string(kind.compression));
    Decode(whole);
    // Inside the palette (or masks), inside the pixels, one byte short.
    for (size_t length : {size_t{60}, whole.size() - kind.pixels.size() / 2, whole.size() - 1}) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      tools::RgbPicture picture;
      std::string why;
      EXPECT_FALSE(tools::DecodePicture(cut, picture, why)) << length;
      EXPECT_EQ(why, "not a valid BMP (truncated)") << length;
    }
  }
}

// Palette counts that the bits cannot use: the header keeps at most one
// entry an index (2, 16, 256), however many the file claims and stores, so
// that a 300-colour 8-bit file cannot write past a 256-entry palette. Every
// index still shows its own stored colour.
TEST(BmpKinds, PaletteCountsPastWhatTheBitsIndexAreCut) {
  const auto colour = [](uint32_t i) {
    return (i & 255u) << 16 | (255u - (i & 255u)) << 8 | (i * 7u & 255u);
  };
  struct Case {
    const char *what;
    uint16_t bits;
    uint32_t coloursUsed;
    uint32_t stored;  // entries in the file before the pixels
  };
  const std::vector<Case> cases = {
      {"8 bits claiming 300 colours, all stored", 8, 300, 300},
      {"8 bits claiming 257", 8, 257, 260},
      {"8 bits claiming 2^32 - 1", 8, 0xFFFFFFFFu, 300},
      {"8 bits claiming 2^31 (a byte count past 2^32 bits)", 8, 0x80000000u, 300},
      {"8 bits claiming 2^30 + 1 (4 bytes each wraps 32 bits)", 8, 0x40000001u, 300},
      {"4 bits claiming 17", 4, 17, 20},
      {"4 bits claiming 2^32 - 1", 4, 0xFFFFFFFFu, 40},
      {"1 bit claiming 3", 1, 3, 3},
      {"1 bit claiming 2^32 - 1", 1, 0xFFFFFFFFu, 40},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t indices = 1u << c.bits;
    const int side = c.bits == 1 ? 2 : c.bits == 4 ? 4 : 16;  // side * side indices: each one once
    const auto index = [side, indices](int x, int y) {
      return static_cast<uint32_t>(y * side + x) % indices;
    };
    BmpFile bmp;
    bmp.width = bmp.height = side;
    bmp.bits = c.bits;
    bmp.coloursUsed = c.coloursUsed;
    bmp.pixels = StoreRows(side, side, false, c.bits, index);
    for (uint32_t i = 0; i < c.stored; ++i) bmp.palette.push_back(colour(i));
    const std::vector<uint8_t> file = WriteBmp(bmp);

    tools::BmpHeader header;
    ASSERT_EQ(tools::ReadBmpHeader(file, header), "");
    EXPECT_EQ(header.paletteEntries, indices);
    const tools::RgbPicture picture = Decode(file);
    ASSERT_EQ(picture.width, side);
    ASSERT_EQ(picture.height, side);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) EXPECT_EQ(RgbAt(picture, x, y), colour(index(x, y))) << x << "," << y;
    }
  }
}

// --- PNG checksums ----------------------------------------------------------

struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
};

std::vector<PngChunk> PngChunks(const std::vector<uint8_t> &png) {
  std::vector<PngChunk> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = static_cast<size_t>(png[at]) << 24 | static_cast<size_t>(png[at + 1]) << 16 |
                          static_cast<size_t>(png[at + 2]) << 8 | png[at + 3];
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      {png.begin() + at + 8, png.begin() + at + 8 + length}});
    at += 12 + length;
  }
  return chunks;
}

// The chunks written back, each with its checksum (zlib's), or with the
// checksum of the chunk named `damaged` off by one.
std::vector<uint8_t> PngFile(const std::vector<PngChunk> &chunks, const std::string &damaged = "") {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto big32 = [&png](uint32_t value) {
    for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<uint8_t>(value >> shift));
  };
  for (const PngChunk &chunk : chunks) {
    big32(static_cast<uint32_t>(chunk.data.size()));
    std::vector<uint8_t> typed(chunk.type.begin(), chunk.type.end());
    typed.insert(typed.end(), chunk.data.begin(), chunk.data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const auto crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    big32(chunk.type == damaged ? crc ^ 1u : crc);
  }
  return png;
}

TEST(PngChecksums, ADamagedCriticalChunkIsRefusedAnAncillaryOneNoted) {
  const TestPicture source = Distinct(9, 7);
  std::vector<PngChunk> chunks = PngChunks(EncodePicture(source, FileFormat::kPng));
  ASSERT_EQ(chunks.front().type, "IHDR");
  const std::string text = "Comment";
  chunks.insert(chunks.begin() + 1, PngChunk{"tEXt", {text.begin(), text.end()}});
  const std::string damaged = "the file is damaged)";
  struct Case {
    const char *damaged;  // the chunk whose checksum is off
    std::string refusal;  // empty: decodes
    std::string note;
  };
  const Case cases[] = {
      {"", "", ""},
      {"IHDR", "not a valid PNG (the checksum of its IHDR chunk is wrong: " + damaged, ""},
      {"IDAT", "not a valid PNG (the checksum of its IDAT chunk is wrong: " + damaged, ""},
      {"IEND", "not a valid PNG (the checksum of its IEND chunk is wrong: " + damaged, ""},
      {"tEXt", "", "the checksum of its tEXt chunk is wrong (ignored: not needed)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.damaged);
    const std::vector<uint8_t> file = PngFile(chunks, c.damaged);
    tools::RgbPicture picture;
    std::string why;
    const bool decoded = tools::DecodePicture(file, picture, why);
    EXPECT_EQ(decoded, c.refusal.empty());
    EXPECT_EQ(why, c.refusal);
    if (!decoded) continue;
    EXPECT_EQ(picture.notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 9; ++x) EXPECT_EQ(RgbAt(picture, x, y), source.At(x, y)) << x << "," << y;
    }
    // Said with --verbose, beside what was done to the flake.
    const tools::FlakeReport report = tools::KeyFlakePicture(picture);
    EXPECT_EQ(report.note, c.note);
  }
}

// Damage behind good checksums is named for what it is, not as a
// truncation: a changed byte of the compressed pixels, a header chunk that
// is missing or of the wrong length.
TEST(PngChecksums, DamageBehindGoodChecksumsIsNamed) {
  const std::vector<PngChunk> whole = PngChunks(EncodePicture(Distinct(9, 7), FileFormat::kPng));
  ASSERT_EQ(whole[0].type, "IHDR");
  ASSERT_EQ(whole[1].type, "IDAT");
  std::vector<PngChunk> pixels = whole, noHeader = whole, shortHeader = whole;
  pixels[1].data[0] ^= 0x0F;  // the zlib header
  std::swap(noHeader[0], noHeader[1]);
  shortHeader[0].data.pop_back();
  const std::pair<std::vector<PngChunk>, std::string> cases[] = {
      {pixels, "not a valid PNG (its picture data is corrupt)"},
      {noHeader, "not a valid PNG (it does not begin with its header chunk)"},
      {shortHeader, "not a valid PNG (it does not begin with its header chunk)"},
  };
  for (const auto &[chunks, message] : cases) {
    tools::RgbPicture picture;
    std::string why;
    EXPECT_FALSE(tools::DecodePicture(PngFile(chunks), picture, why)) << message;
    EXPECT_EQ(why, message);
  }
}

// --- Hostile files ------------------------------------------------------------

std::vector<uint8_t> FromHex(const std::string &hex) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
  return bytes;
}

std::vector<uint8_t> Deflated(const std::vector<uint8_t> &raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

// Files made to break the readers rather than to be pictures: offsets near
// 4 GB that wrap round where size_t has 32 bits (the Windows exe, the page),
// chunk lengths that do the same, pixel data that inflates a thousandfold.
// Each is refused in a user's words, in a bounded time and memory; beside
// them, the nearest honest files still decode.
TEST(HostileFiles, AreRefusedByTheSharedReaders) {
  // A 1x1 RLE8 BMP of 58 bytes whose pixels start 0xFFFFFFFE bytes in.
  const std::string rle8 =
      "424d3a00000000000000feffffff280000000100000001000000010008000100000000000000000000000000000001000000"
      "0000000000000000";
  const auto withOffset = [](std::vector<uint8_t> file, uint32_t offset) {
    for (int k = 0; k < 4; ++k) file[static_cast<size_t>(10 + k)] = static_cast<uint8_t>(offset >> (8 * k));
    return file;
  };
  // The same as RLE4, and as plain 8 bits behind a 12-byte header.
  std::vector<uint8_t> rle4 = FromHex(rle8);
  rle4[28] = 4;
  rle4[30] = 2;
  const std::vector<uint8_t> oldest = WriteBmp({1, 1, 8, 0, 12, {0xFFFFFF}, 0, {}, 0, {0, 0, 0, 0}});
  // A PNG chunk whose length wraps the position round to the chunk itself.
  std::vector<PngChunk> chunks = PngChunks(EncodePicture(Distinct(2, 2), FileFormat::kPng));
  chunks.insert(chunks.begin() + 1, PngChunk{"tEXt", {'a'}});
  std::vector<uint8_t> wrapping = PngFile(chunks);
  const size_t text = 8 + 12 + 13;
  for (size_t k = 0; k < 4; ++k) wrapping[text + k] = k < 3 ? 0xFF : 0xF4;
  // 1x1 pixel, 4 bytes of pixel data: 64 MB of zeros in 64 kB.
  const std::vector<uint8_t> bomb = DeflatedZeros(64u << 20);
  const std::vector<uint8_t> justOver = Deflated(std::vector<uint8_t>(5, 0));
  // 3x3 interlaced, 8-bit RGB: the seven passes hold 33 bytes with their
  // filter bytes, more than rows * (1 + 3 * 3) = 30 of a plain one.
  const std::vector<uint8_t> interlaced = Deflated(std::vector<uint8_t>(33, 0));

  // A plain 4x4 BMP of 24 bits: 48 bytes of rows, which at 0xFFFFFFF0 end
  // past 4 GB, at 32 in 32 bits.
  const std::vector<uint8_t> plain = WriteBmp({4, 4, 24, 0, 40, {}, 0, {}, 0, std::vector<uint8_t>(48, 0)});
  // The pixel data over many IDAT chunks: the first of `first` bytes (the
  // zlib header alone when 2), the rest `each` bytes at a time.
  const auto splitData = [](const std::vector<uint8_t> &png, size_t first, size_t each) {
    std::vector<PngChunk> chunks;
    for (PngChunk &chunk : PngChunks(png)) {
      if (chunk.type != "IDAT") {
        chunks.push_back(std::move(chunk));
        continue;
      }
      for (size_t at = 0; at < chunk.data.size();) {
        const size_t size = std::min(chunk.data.size() - at, at == 0 ? first : each);
        chunks.push_back({"IDAT", {chunk.data.begin() + at, chunk.data.begin() + at + size}});
        at += size;
      }
    }
    return PngFile(chunks);
  };

  const char *const bmpTruncated = "not a valid BMP (truncated)";
  const char *const inflatesTooFar = "not a valid PNG (its picture data is larger than its size says)";
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    const char *refusal;  // empty: decodes
  };
  const Case cases[] = {
      {"RLE8, pixels at 0xFFFFFFFE", FromHex(rle8), bmpTruncated},
      {"RLE8, pixels at 0xFFFFFFFF", withOffset(FromHex(rle8), 0xFFFFFFFF), bmpTruncated},
      {"RLE8, pixels at 0xFFFFFFC6 (wrapping to the file's size)", withOffset(FromHex(rle8), 0xFFFFFFC6),
       bmpTruncated},
      {"RLE4, pixels at 0xFFFFFFFE", rle4, bmpTruncated},
      {"RLE8, pixels where they are", withOffset(FromHex(rle8), 58 - 2), ""},
      {"12-byte header, pixels at 0xFFFFFFFE", withOffset(oldest, 0xFFFFFFFE), bmpTruncated},
      {"12-byte header, pixels where they are", oldest, ""},
      {"plain, pixels at 0xFFFFFFF0", withOffset(plain, 0xFFFFFFF0), bmpTruncated},
      {"plain, pixels where they are", plain, ""},
      {"PNG chunk of length 0xFFFFFFF4", wrapping, "not a valid PNG (truncated)"},
      {"PNG of 1x1 inflating to 64 MB", PngWithData(1, 1, 8, 2, 0, bomb), inflatesTooFar},
      {"PNG of 1x1 inflating to 64 MB, interlaced", PngWithData(1, 1, 8, 2, 1, bomb), inflatesTooFar},
      {"PNG of 1x1 in 16-bit grey and alpha inflating to 64 MB", PngWithData(1, 1, 16, 4, 0, bomb),
       inflatesTooFar},
      {"PNG of 1x1 inflating to 64 MB over IDATs of 64 kB, the first its zlib header alone",
       splitData(PngWithData(1, 1, 8, 2, 0, bomb), 2, 1u << 16), inflatesTooFar},
      {"PNG of 9x7 over IDATs of 3 bytes", splitData(EncodePicture(Distinct(9, 7), FileFormat::kPng), 2, 3),
       ""},
      {"PNG of 1x1 inflating to 5 bytes", PngWithData(1, 1, 8, 2, 0, justOver), inflatesTooFar},
      {"PNG of 1x1 inflating to its 4 bytes", PngWithData(1, 1, 8, 2, 0, Deflated({0, 1, 2, 3})), ""},
      {"PNG of 3x3 interlaced in its 33 bytes", PngWithData(3, 3, 8, 2, 1, interlaced), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tools::RgbPicture picture;
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tools::DecodePicture(c.file, picture, why), *c.refusal == '\0');
    EXPECT_EQ(why, c.refusal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
}

// The size is read from the header, also where the decoder's own reading
// gives up (it takes a PNG past a gigabyte of pixels for corrupt, and a
// top-down BMP's height for negative): the message names the limit.
TEST(PictureLimits, SizesPastTheDecodersOwnLimitsAreNamed) {
  const auto png = [](uint32_t width, uint32_t height) {
    std::vector<PngChunk> chunks = PngChunks(EncodePicture(Distinct(2, 2), FileFormat::kPng));
    for (int k = 0; k < 4; ++k) {
      chunks[0].data[static_cast<size_t>(k)] = static_cast<uint8_t>(width >> (24 - 8 * k));
      chunks[0].data[static_cast<size_t>(4 + k)] = static_cast<uint8_t>(height >> (24 - 8 * k));
    }
    return PngFile(chunks);
  };
  const auto bmp = [](int32_t width, int32_t height) {
    const int rows = height < 0 ? -height : height;
    return WriteBmp({width,
                     height,
                     24,
                     0,
                     40,
                     {},
                     0,
                     {},
                     0,
                     StoreRows(width > 0 ? width : 1, rows, height < 0, 24, [](int, int) { return 0u; })});
  };
  const auto jpeg = [](uint32_t width, uint32_t height) {
    std::vector<uint8_t> file;
    const uint8_t grey[4] = {10, 20, 30, 40};
    stbi_write_jpg_to_func(
        [](void *context, void *data, int size) {
          auto *out = static_cast<std::vector<uint8_t> *>(context);
          out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
        },
        &file, 2, 2, 1, grey, 90);
    const uint8_t frame[] = {0xFF, 0xC0};
    const auto at =
        static_cast<size_t>(std::search(file.begin(), file.end(), frame, frame + 2) - file.begin());
    file[at + 5] = static_cast<uint8_t>(height >> 8);
    file[at + 6] = static_cast<uint8_t>(height);
    file[at + 7] = static_cast<uint8_t>(width >> 8);
    file[at + 8] = static_cast<uint8_t>(width);
    return file;
  };
  struct Case {
    std::vector<uint8_t> file;
    const tools::PictureLimit &limit;
    const char *refusal;  // empty: decodes
  };
  const Case cases[] = {
      {jpeg(2, 2), tools::kFlakePictureLimit, ""},
      {jpeg(65535, 65535), tools::kBackgroundLimit,
       "65535x65535 pixels; backgrounds may be at most 8192x8192"},
      {png(20000, 20000), tools::kBackgroundLimit,
       "20000x20000 pixels; backgrounds may be at most 8192x8192"},
      {png(65535, 65535), tools::kBackgroundLimit,
       "65535x65535 pixels; backgrounds may be at most 8192x8192"},
      {png(0x7FFFFFFF, 1), tools::kFlakePictureLimit,
       "2147483647x1 pixels; flake pictures may be at most 1024x1024"},
      {png(0, 5), tools::kFlakePictureLimit, "0x5 pixels: no picture"},
      {bmp(1, -1024), tools::kFlakePictureLimit, ""},
      {bmp(1, -1025), tools::kFlakePictureLimit, "1x1025 pixels; flake pictures may be at most 1024x1024"},
      {bmp(-3, 2), tools::kFlakePictureLimit, "-3x2 pixels: no picture"},
  };
  for (const Case &c : cases) {
    tools::RgbPicture picture;
    std::string why;
    EXPECT_EQ(tools::DecodePicture(c.file, picture, why, c.limit), *c.refusal == '\0') << c.refusal;
    EXPECT_EQ(why, c.refusal);
  }
}

// Reads one pixel of a frame buffer as 0xRRGGBB; row 0 is the top.
uint32_t FramePixel(const std::vector<uint8_t> &frame, tools::Size screen, int x, int y) {
  const uint8_t *p = &frame[(static_cast<size_t>(screen.height - 1 - y) * screen.width + x) * 3];
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

TEST(Background, SolidColourInFrameLayout) {
  const tools::Size screen{3, 2};
  const std::vector<uint8_t> frame = tools::SolidFrame(screen, {0x11, 0x22, 0x33});
  ASSERT_EQ(frame.size(), 18u);
  for (size_t i = 0; i < frame.size(); i += 3) {
    EXPECT_EQ(frame[i], 0x33);
    EXPECT_EQ(frame[i + 1], 0x22);
    EXPECT_EQ(frame[i + 2], 0x11);
  }
}

TEST(Background, CoversTheScreenCuttingBothSidesEqually) {
  // A 6x2 picture on a 2x2 screen: the middle two columns, unscaled.
  const TestPicture wide = Distinct(6, 2);
  const tools::Size square{2, 2};
  const std::vector<uint8_t> cut = tools::CoverFrame(square, Decode(EncodePicture(wide, FileFormat::kPng)));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(FramePixel(cut, square, x, y), wide.At(x + 2, y)) << x << "," << y;
  }

  // A 1x1 picture stretched over a 5x3 screen: the same colour everywhere.
  const TestPicture dot{1, 1, {0x336699}};
  const tools::Size screen{5, 3};
  const std::vector<uint8_t> stretched =
      tools::CoverFrame(screen, Decode(EncodePicture(dot, FileFormat::kPng)));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(FramePixel(stretched, screen, x, y), 0x336699u) << x << "," << y;
  }
}

TEST(Background, FrameToRgbIsTopRowFirstRedGreenBlue) {
  const TestPicture source = Distinct(3, 2);
  const tools::Size screen{3, 2};
  const std::vector<uint8_t> frame =
      tools::CoverFrame(screen, Decode(EncodePicture(source, FileFormat::kPng)));
  std::vector<uint8_t> rgb;
  tools::FrameToRgb(frame, screen, rgb);
  ASSERT_EQ(rgb.size(), 18u);
  for (int i = 0; i < 6; ++i) {
    const uint32_t p = source.pixels[static_cast<size_t>(i)];
    EXPECT_EQ(rgb[3 * i], p >> 16);
    EXPECT_EQ(rgb[3 * i + 1], (p >> 8) & 0xFF);
    EXPECT_EQ(rgb[3 * i + 2], p & 0xFF);
  }
}

}  // namespace
