// --save-flakes DIR as a game maker uses it: a PNG drawn with transparency
// becomes the keyed 24-bit BMP the engine loads; a scene without pictures
// gives the built-in ones; a picture that cannot be used writes nothing.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "flake.h"
#include "preview_support.h"

namespace {

using previewtest::ReadPicture;
using previewtest::RunTool;
using previewtest::ScratchFolder;
using previewtest::TestPicture;

std::vector<uint8_t> Bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Little(const std::vector<uint8_t> &bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int k = count - 1; k >= 0; --k) value = value << 8 | bytes[at + static_cast<size_t>(k)];
  return value;
}

// A 4 x 3 RGBA picture: a see-through left column (alpha 0 and 100), the
// rest opaque colours, one of them half see-through (alpha 128, shown).
constexpr int kWidth = 4;
constexpr int kHeight = 3;
constexpr uint8_t kAlpha[kHeight][kWidth] = {{0, 255, 255, 128}, {100, 255, 255, 255}, {0, 255, 255, 255}};

void WriteSoftPng(const std::filesystem::path &path) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (uint8_t c : {uint8_t(40 * x), uint8_t(200), uint8_t(60 * y), kAlpha[y][x]}) rgba.push_back(c);
    }
  }
  stbi_write_png(path.c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
}

TEST(SaveFlakes, TransparencyBecomesTheKeyColourInA24BitBmp) {
  ScratchFolder folder;
  WriteSoftPng(folder / "soft.png");
  folder.Write("scene.scene", "s,4,4,1,3,5\ni,soft.png,soft.png,soft.png\n");
  const previewtest::ToolRun run = RunTool({"--save-flakes", "out", "scene.scene"}, folder.Path());
  ASSERT_EQ(run.status, 0) << run.err;

  for (const char *name : {"near.bmp", "mid.bmp", "far.bmp"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bmp = Bytes(folder / "out" / name);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Little(bmp, 2, 4), bmp.size());
    EXPECT_EQ(Little(bmp, 28, 2), 24u);                             // bits a pixel
    EXPECT_EQ(Little(bmp, 22, 4), static_cast<uint32_t>(kHeight));  // lowest row first
    EXPECT_EQ(Little(bmp, 30, 4), 0u);                              // uncompressed
    const TestPicture saved = ReadPicture(folder / "out" / name);
    ASSERT_EQ(saved.width, kWidth);
    ASSERT_EQ(saved.height, kHeight);
    // The bottom-left pixel was see-through and no shown pixel has its
    // colour: that colour is the key, and every see-through pixel gets it.
    const auto drawn = [](int x, int y) {
      return static_cast<uint32_t>(40 * x) << 16 | 200u << 8 | static_cast<uint32_t>(60 * y);
    };
    const uint32_t key = drawn(0, kHeight - 1);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(saved.At(x, y), kAlpha[y][x] < 128 ? key : drawn(x, y)) << x << "," << y;
      }
    }
  }
}

// A see-through corner whose colour is also shown (white, as editors leave
// cleared pixels): the engine would hide the shown white too, so the saved
// BMP's see-through pixels, the corner among them, are magenta, and the
// --verbose note of a run names that colour.
TEST(SaveFlakes, AKeyTakenByAShownColourIsWrittenAsMagenta) {
  ScratchFolder folder;
  // 2 x 2: top row opaque white and grey, bottom row clear white.
  const uint8_t rgba[] = {255, 255, 255, 255, 128, 128, 128, 255, 255, 255, 255, 0, 255, 255, 255, 0};
  stbi_write_png((folder / "white.png").c_str(), 2, 2, 4, rgba, 8);
  folder.Write("scene.scene", "s,4,4,1,3,5\ni,white.png,white.png,white.png\nrun 1\n");
  const previewtest::ToolRun saved = RunTool({"--save-flakes", "out", "scene.scene"}, folder.Path());
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::vector<uint8_t> bmp = Bytes(folder / "out" / "near.bmp");
  ASSERT_GE(bmp.size(), 54u + 16u);
  const size_t pixels = Little(bmp, 10, 4);
  // Lowest row first, blue green red, rows padded to 8 bytes.
  const std::vector<uint8_t> rows(bmp.begin() + static_cast<std::ptrdiff_t>(pixels), bmp.end());
  EXPECT_EQ(rows, (std::vector<uint8_t>{255, 0, 255, 255, 0, 255, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0}));

  const previewtest::ToolRun shown = RunTool({"--verbose", "-o", "frame.png", "scene.scene"}, folder.Path());
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.err.find("2 transparent pixels drawn see-through with the key colour #FF00FF"),
            std::string::npos)
      << shown.err;
}

TEST(SaveFlakes, WithoutPicturesTheBuiltInOnesAndOnBadOnesNothing) {
  ScratchFolder folder;
  folder.Write("plain.scene", "s,4,4,1,3,5\nrun 1\n");
  const previewtest::ToolRun builtIn = RunTool({"--save-flakes", "out", "plain.scene"}, folder.Path());
  ASSERT_EQ(builtIn.status, 0) << builtIn.err;
  ASSERT_EQ(RunTool({"--write-default", "default"}, folder.Path()).status, 0);
  for (const char *layer : {"near", "mid", "far"}) {
    const TestPicture saved = ReadPicture(folder / "out" / (std::string(layer) + ".bmp"));
    const TestPicture shipped = ReadPicture(folder / "default" / (std::string(layer) + ".png"));
    EXPECT_EQ(saved.pixels, shipped.pixels) << layer;
  }

  folder.Write("broken.png", "not a picture");
  folder.Write("bad.scene", "i,broken.png,broken.png,broken.png\n");
  const previewtest::ToolRun bad = RunTool({"--save-flakes", "bad-out", "bad.scene"}, folder.Path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("bad.scene:1: cannot load picture 'broken.png'"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "bad-out"));
}

// A near.bmp in the folder may be a person's own art: kept, as
// --write-default keeps an edited scene, until --force.
TEST(SaveFlakes, KeepsTheFilesThereUnlessForced) {
  ScratchFolder folder;
  folder.Write("plain.scene", "s,4,4,1,3,5\nrun 1\n");
  std::filesystem::create_directory(folder / "out");
  folder.Write("out/near.bmp", "my own art");
  const std::string kept = (std::filesystem::path("out") / "near.bmp").string();

  const previewtest::ToolRun refused = RunTool({"--save-flakes", "out", "plain.scene"}, folder.Path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--save-flakes: " + kept + " exists already; add --force to replace it"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Bytes(folder / "out" / "near.bmp"),
            std::vector<uint8_t>({'m', 'y', ' ', 'o', 'w', 'n', ' ', 'a', 'r', 't'}));
  EXPECT_FALSE(std::filesystem::exists(folder / "out" / "mid.bmp"));  // all or nothing

  folder.Write("out/mid.bmp", "mine too");
  const previewtest::ToolRun both = RunTool({"--save-flakes", "out", "plain.scene"}, folder.Path());
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(
      both.err.find(kept + " and " + (std::filesystem::path("out") / "mid.bmp").string() + " exist already"),
      std::string::npos)
      << both.err;

  // What killed runs left there goes, whatever it was to become (run
  // 999999999 holds no lock there).
  folder.Write("out/.near.bmp.999999999-1.part", std::string("BM\x36\x01\0\0\0\0\0\0half a flake", 20));
  folder.Write("out/.snow.png.999999999-2.part", "\x89PNG\r\n\x1a\nhalf a frame");
  const previewtest::ToolRun forced =
      RunTool({"--save-flakes", "out", "--force", "plain.scene"}, folder.Path());
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("wrote " + kept), std::string::npos) << forced.err;
  EXPECT_NE(forced.err.find("--save-flakes: removed 2 unfinished files"), std::string::npos) << forced.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "out/.near.bmp.999999999-1.part"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out/.snow.png.999999999-2.part"));
  for (const char *name : {"near.bmp", "mid.bmp", "far.bmp"})
    EXPECT_EQ(ReadPicture(folder / "out" / name).width > 0, true) << name;
}

// The i line printed and copied for a script names what --save-flakes
// writes, whatever the scene's pictures were called.
TEST(SaveFlakes, TheScriptsLineNamesTheSavedFiles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"i,near.png,mid.png,far.png", "i,near.bmp,mid.bmp,far.bmp"},
      {"i,flocon-\u00e9t\u00e9.png,b.bmp,c.gif", "i,near.bmp,mid.bmp,far.bmp"},
      {"i,a.png,,c.png", "i,near.bmp,,far.bmp"},  // no middle picture stays none
      {"", ""},
  };
  for (const auto &[scene, game] : cases) EXPECT_EQ(tools::GamePicturesLine(scene), game) << scene;
}

}  // namespace
