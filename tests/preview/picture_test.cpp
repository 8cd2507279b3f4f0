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
      {cutShort, "not a valid PNG (truncated?)"},
      {jpegStart, "not a valid JPEG (truncated?)"},
  };
  for (const auto &[file, message] : cases) {
    preview::RgbPicture picture;
    std::string why;
    EXPECT_FALSE(preview::DecodePicture(file, picture, why));
    EXPECT_EQ(why, message);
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
