#include "picture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "preview_support.h"

namespace {

using previewtest::EncodePicture;
using previewtest::FileFormat;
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

preview::RgbPicture Decode(const std::vector<uint8_t> &file) {
  preview::RgbPicture picture;
  std::string why;
  EXPECT_TRUE(preview::DecodePicture(file, picture, why)) << why;
  return picture;
}

TEST(DibLayout, RowsArePaddedToFourBytes) {
  const std::vector<std::pair<int, size_t>> strides = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}};
  for (auto [width, stride] : strides) EXPECT_EQ(preview::DibStride(width), stride) << width;
}

TEST(DibLayout, BottomRowFirstBlueGreenRedWithZeroFill) {
  // Widths with each amount of fill: 3 bytes (1), 2 (2), 1 (3), none (4);
  // and each file format the host reads by the same route.
  for (FileFormat format : {FileFormat::kPng, FileFormat::kBmp, FileFormat::kTga}) {
    for (int width : {1, 2, 3, 4, 5}) {
      SCOPED_TRACE("format " + std::to_string(static_cast<int>(format)) + ", width " + std::to_string(width));
      const TestPicture source = Distinct(width, 3);
      const preview::DibPicture dib = preview::ToDib(Decode(EncodePicture(source, format)));
      ASSERT_EQ(dib.width, width);
      ASSERT_EQ(dib.height, 3);
      const size_t stride = preview::DibStride(width);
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
  const preview::DibPicture dib = preview::ToDib(Decode(file));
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
    preview::RgbPicture picture;
    std::string why;
    EXPECT_FALSE(preview::DecodePicture(file, picture, why));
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

uint32_t RgbAt(const preview::RgbPicture &picture, int x, int y) {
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
    preview::RgbPicture picture = Decode(c.file);
    const preview::RgbPicture before = picture;
    const preview::FlakeReport report = preview::PrepareFlake(c.file, picture);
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

// The size comes from the header: past the limit nothing is decoded, and the
// message names the limit.
TEST(PictureLimits, FlakesUpTo1024AndBackgroundsUpTo8192) {
  struct Case {
    int width, height;
    const preview::PictureLimit &limit;
    const char *refusal;  // empty: decodes
  };
  const Case cases[] = {
      {1024, 1, preview::kFlakePictureLimit, ""},
      {1025, 1, preview::kFlakePictureLimit, "1025x1 pixels; flake pictures may be at most 1024x1024"},
      {1, 1025, preview::kFlakePictureLimit, "1x1025 pixels; flake pictures may be at most 1024x1024"},
      {8192, 1, preview::kBackgroundLimit, ""},
      {1, 8193, preview::kBackgroundLimit, "1x8193 pixels; backgrounds may be at most 8192x8192"},
  };
  for (const Case &c : cases) {
    TestPicture source{c.width, c.height, std::vector<uint32_t>(static_cast<size_t>(c.width) * c.height, 0)};
    preview::RgbPicture picture;
    std::string why;
    const bool decoded =
        preview::DecodePicture(EncodePicture(source, FileFormat::kPng), picture, why, c.limit);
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
    preview::RgbPicture picture;
    std::string why;
    EXPECT_TRUE(preview::DecodePicture(whole, picture, why)) << format << ": " << why;
    // From 8% of the file to its pixel data's last byte (GIF: the end of
    // its blocks, before the trailer).
    const size_t end = whole.size() - (format == "GIF" ? 1 : 0);
    for (size_t length : {whole.size() * 8 / 100, whole.size() / 2, end - 1}) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      why.clear();
      EXPECT_FALSE(preview::DecodePicture(cut, picture, why)) << format << " cut to " << length;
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
  preview::RgbPicture picture;
  std::string why;
  EXPECT_FALSE(preview::DecodePicture(png, picture, why));
  EXPECT_EQ(why, "not a valid PNG (truncated)");
}

// The decoder reads more formats than the preview documents; its 16-bit PNM
// path reads past its block.
TEST(PictureLimits, OnlyTheFiveDocumentedFormatsAreTaken) {
  const std::string pgm = std::string("P5 15 12 65535\n") + std::string(15 * 12 * 2, '\x40');
  preview::RgbPicture picture;
  std::string why;
  EXPECT_FALSE(preview::DecodePicture(std::vector<uint8_t>(pgm.begin(), pgm.end()), picture, why));
  EXPECT_EQ(why, "not a PNG, BMP, JPEG, GIF or TGA file");
}

// The decoder would read a Huffman table it never filled in (and past its
// arrays), or a quantization table it never set: a JPEG whose scans or
// frame use tables it does not define is refused.
TEST(PictureLimits, JpegWithoutItsTablesIsRefused) {
  std::vector<uint8_t> jpeg;
  const TestPicture source = Distinct(9, 7);
  std::vector<uint8_t> rgb;
  for (uint32_t p : source.pixels) {
    for (int shift : {16, 8, 0}) rgb.push_back(static_cast<uint8_t>(p >> shift));
  }
  stbi_write_jpg_to_func(
      [](void *context, void *data, int size) {
        auto *out = static_cast<std::vector<uint8_t> *>(context);
        out->insert(out->end(), static_cast<uint8_t *>(data), static_cast<uint8_t *>(data) + size);
      },
      &jpeg, 9, 7, 3, rgb.data(), 90);
  preview::RgbPicture picture;
  std::string why;
  ASSERT_TRUE(preview::DecodePicture(jpeg, picture, why)) << why;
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
    EXPECT_FALSE(preview::DecodePicture(stripped, picture, why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

// The decoder takes a pixel's colour from its palette array whatever the
// index: a BMP whose pixels go past the palette it gives is refused.
TEST(PictureLimits, BmpPixelsPastThePaletteAreRefused) {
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
  preview::RgbPicture picture;
  std::string why;
  ASSERT_TRUE(preview::DecodePicture(bmp(1), picture, why)) << why;
  EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}));
  EXPECT_FALSE(preview::DecodePicture(bmp(5), picture, why));
  EXPECT_EQ(why, "a BMP pixel uses a colour past its palette");
}

// Reads one pixel of a frame buffer as 0xRRGGBB; row 0 is the top.
uint32_t FramePixel(const std::vector<uint8_t> &frame, preview::Size screen, int x, int y) {
  const uint8_t *p = &frame[(static_cast<size_t>(screen.height - 1 - y) * screen.width + x) * 3];
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

TEST(Background, SolidColourInFrameLayout) {
  const preview::Size screen{3, 2};
  const std::vector<uint8_t> frame = preview::SolidFrame(screen, {0x11, 0x22, 0x33});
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
  const preview::Size square{2, 2};
  const std::vector<uint8_t> cut = preview::CoverFrame(square, Decode(EncodePicture(wide, FileFormat::kPng)));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) EXPECT_EQ(FramePixel(cut, square, x, y), wide.At(x + 2, y)) << x << "," << y;
  }

  // A 1x1 picture stretched over a 5x3 screen: the same colour everywhere.
  const TestPicture dot{1, 1, {0x336699}};
  const preview::Size screen{5, 3};
  const std::vector<uint8_t> stretched =
      preview::CoverFrame(screen, Decode(EncodePicture(dot, FileFormat::kPng)));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(FramePixel(stretched, screen, x, y), 0x336699u) << x << "," << y;
  }
}

TEST(Background, FrameToRgbIsTopRowFirstRedGreenBlue) {
  const TestPicture source = Distinct(3, 2);
  const preview::Size screen{3, 2};
  const std::vector<uint8_t> frame =
      preview::CoverFrame(screen, Decode(EncodePicture(source, FileFormat::kPng)));
  std::vector<uint8_t> rgb;
  preview::FrameToRgb(frame, screen, rgb);
  ASSERT_EQ(rgb.size(), 18u);
  for (int i = 0; i < 6; ++i) {
    const uint32_t p = source.pixels[static_cast<size_t>(i)];
    EXPECT_EQ(rgb[3 * i], p >> 16);
    EXPECT_EQ(rgb[3 * i + 1], (p >> 8) & 0xFF);
    EXPECT_EQ(rgb[3 * i + 2], p & 0xFF);
  }
}

}  // namespace
