// Renders scenes in this process, through the same code as the tool, and
// checks the pictures against what the plug-in itself draws.
#include "render.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "builtin.h"
#include "host.h"
#include "picture.h"
#include "preview_support.h"
#include "runner.h"
#include "webp_reader.h"

namespace {

using previewtest::ScratchFolder;
using previewtest::TestPicture;

constexpr uint32_t kKey = 0xFF00FF;

// A w x h flake with the key colour in its corners. Red tells the layer;
// green and blue tell the pixel's row and column, so that a flipped or
// shifted copy shows.
TestPicture Flake(int width, int height, uint32_t red) {
  TestPicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool corner = (x == 0 || x == width - 1) && (y == 0 || y == height - 1);
      picture.pixels.push_back(corner ? kKey
                                      : red << 16 | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x));
    }
  }
  return picture;
}

constexpr uint32_t kNearRed = 0xF0, kMidRed = 0x80, kFarRed = 0x40;
constexpr uint32_t kBackground = 0x203040;

// Two separate copies of the plug-in in this process: the tool's and the
// reference. Both take their seed from this executable's FreeDIB, so they
// place their flakes alike.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previewtest::WritePicture(folder_ / "near.png", Flake(5, 4, kNearRed));
    previewtest::WritePicture(folder_ / "mid.png", Flake(4, 3, kMidRed));
    previewtest::WritePicture(folder_ / "far.png", Flake(3, 3, kFarRed));
  }

  std::filesystem::path CopyOfPlugin(const std::string &name) {
    std::filesystem::path copy = folder_ / name;
    std::filesystem::copy_file(FLAKEFALL_PLUGIN_LIBRARY, copy);
    return copy;
  }

  ScratchFolder folder_;
  const tools::Size screen_{64, 48};
};

// What the reference draws: the background by hand, then Draw, turned into
// top-row-first pixels.
TestPicture ReferenceFrame(tools::desktop::Plugin &plugin, tools::Size screen, const DrawRect &rect) {
  const size_t w = static_cast<size_t>(screen.width), h = static_cast<size_t>(screen.height);
  std::vector<uint8_t> frame(w * h * 3);
  for (size_t i = 0; i < w * h; ++i) {
    frame[3 * i] = kBackground & 0xFF;
    frame[3 * i + 1] = (kBackground >> 8) & 0xFF;
    frame[3 * i + 2] = kBackground >> 16;
  }
  plugin.Draw(frame.data(), rect);
  TestPicture picture{screen.width, screen.height, {}};
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const uint8_t *p = &frame[((h - 1 - y) * w + x) * 3];  // lowest row first in the buffer
      picture.pixels.push_back(static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
    }
  }
  return picture;
}

TEST_F(RenderTest, StillAndAnimationShowExactlyWhatThePluginDraws) {
  const std::string sceneText =
      "screen 64x48\n"
      "background #203040\n"
      "s,2,3,1,2,7\n"
      "i,near.png,mid.png,far.png\n"
      "f\n"
      "run 4\n"
      "hold 2\n"
      "h\n"
      "run 3\n";
  const tools::ParsedScene parsed = tools::ParseScene(sceneText);
  ASSERT_TRUE(parsed.errors.empty());
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());

  const std::vector<DrawRect> rects = {{0, 0, 64, 48}, {10, 5, 50, 40}};
  for (size_t r = 0; r < rects.size(); ++r) {
    const DrawRect &rect = rects[r];
    SCOPED_TRACE("rect " + std::to_string(r));
    tools::desktop::SetHostScreen(screen_);
    tools::desktop::SetPictureSource(&files);
    tools::desktop::Plugin tool(CopyOfPlugin("tool" + std::to_string(r) + ".so"));
    tools::desktop::Plugin reference(CopyOfPlugin("reference" + std::to_string(r) + ".so"));
    ASSERT_EQ(tool.Initialize(), reference.Initialize());

    // The tool's way: the scene, a WebP and a still of frame 5.
    tools::desktop::RunnerOptions options;
    options.screen = screen_;
    options.rect = rect;
    tools::desktop::SceneRunner runner(tool, parsed.scene, files, options);
    tools::desktop::OutputOptions outputOptions;
    outputOptions.stillFrame = 5;
    std::vector<std::unique_ptr<tools::desktop::FrameSink>> sinks;
    sinks.push_back(tools::desktop::MakeSink((folder_ / "snow.webp").string(), screen_, outputOptions));
    sinks.push_back(tools::desktop::MakeSink((folder_ / "snow.png").string(), screen_, outputOptions));
    ASSERT_EQ(tools::desktop::RenderScene(runner, sinks), 9);

    // The reference: the same calls, made by hand.
    reference.Message("s,2,3,1,2,7");
    reference.Message("i,near.png,mid.png,far.png");
    reference.Message("f");
    std::vector<TestPicture> expected;
    for (int k = 0; k < 4; ++k) {
      reference.Timer();
      expected.push_back(ReferenceFrame(reference, screen_, rect));
    }
    for (int k = 0; k < 2; ++k) expected.push_back(ReferenceFrame(reference, screen_, rect));
    reference.Message("h");
    for (int k = 0; k < 3; ++k) {
      reference.Timer();
      expected.push_back(ReferenceFrame(reference, screen_, rect));
    }

    // Not a vacuous match: all three layers show, and only inside the rect.
    std::set<uint32_t> layers;
    for (const TestPicture &frame : expected) {
      for (int y = 0; y < screen_.height; ++y) {
        for (int x = 0; x < screen_.width; ++x) {
          const uint32_t p = frame.At(x, y);
          if (p == kBackground) continue;
          EXPECT_TRUE(x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) << x << "," << y;
          layers.insert(p >> 16);
        }
      }
    }
    EXPECT_EQ(layers, (std::set<uint32_t>{kNearRed, kMidRed, kFarRed}));

    const previewtest::Animation animation = previewtest::ReadAnimation(folder_ / "snow.webp");
    EXPECT_EQ(animation.width, screen_.width);
    EXPECT_EQ(animation.height, screen_.height);
    const std::vector<TestPicture> frames = previewtest::FramesAtRate(animation, outputOptions.fps);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(frames[k].pixels, expected[k].pixels) << "frame " << k;
    }
    EXPECT_EQ(previewtest::ReadPicture(folder_ / "snow.png").pixels, expected[5].pixels);

    tool.Finalize();
    reference.Finalize();
    EXPECT_EQ(tools::desktop::OpenPictureCount(), 0);
    tools::desktop::SetPictureSource(nullptr);
  }
}

TEST_F(RenderTest, MissingPictureStopsTheSceneAtItsLine) {
  const tools::ParsedScene parsed =
      tools::ParseScene("s,4,4,1,3,5\n\ni,near.png,nowhere.png,far.png\nrun 2\n");
  ASSERT_TRUE(parsed.errors.empty());
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
  previewtest::HostedPlugin hosted(screen_, files);
  tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
  try {
    runner.NextFrame();
    ADD_FAILURE() << "the scene went on";
  } catch (const tools::desktop::SceneFailure &failure) {
    EXPECT_EQ(failure.line, 3);
    EXPECT_NE(std::string(failure.what()).find("nowhere.png"), std::string::npos) << failure.what();
  }
}

TEST(BuiltInScene, PlaysToAnEmptyScreenWithinItsDrain) {
  const tools::ParsedScene parsed = tools::ParseScene(tools::BuiltInSceneText());
  ASSERT_TRUE(parsed.errors.empty());
  const tools::desktop::FileSource files = tools::desktop::FileSource::BuiltIn();
  previewtest::HostedPlugin hosted(tools::desktop::ChooseScreen(std::nullopt, parsed.scene), files);
  tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
  ASSERT_TRUE(runner.NextFrame());
  EXPECT_GT(runner.LiveCount(), 0) << "filled at the start";
  while (runner.NextFrame()) {
  }
  // The drain ended because the flakes ran out, not at its limit.
  EXPECT_EQ(runner.LiveCount(), 0);
  EXPECT_LT(runner.FramesDrawn(), runner.PlannedFrames());
}

// The plug-in has no alpha, so a flake pixel shows as it is over any
// background: pale, hard-edged flakes (one colour each, no blended rims) look
// right over a night sky and a white one alike.
TEST(BuiltInScene, FlakesDifferInSizeAndArePaleAndHardEdged) {
  struct Look {
    int width = 0, height = 0;
    std::set<uint32_t> colours;  // of the non-key pixels
    int darkest = 255;           // lowest channel of any non-key pixel
  };
  std::vector<Look> looks;
  for (const char *name : {"near.png", "mid.png", "far.png"}) {
    std::vector<uint8_t> file;
    std::string why;
    ASSERT_TRUE(tools::desktop::FileSource::BuiltIn().Read(
        name, file, why, tools::desktop::PictureReadLimit(tools::kFlakePictureLimit)))
        << why;
    tools::RgbPicture picture;
    ASSERT_TRUE(tools::DecodePicture(file, picture, why)) << why;
    const tools::DibPicture dib = tools::ToDib(picture);
    const uint8_t *key = dib.bits.data();  // bottom-left pixel
    Look look{picture.width, picture.height, {}, 255};
    for (int y = 0; y < dib.height; ++y) {
      for (int x = 0; x < dib.width; ++x) {
        const uint8_t *p = &dib.bits[y * FlakefallPictureStride(dib.width) + 3 * x];
        if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) continue;
        look.colours.insert(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16));
        look.darkest = std::min({look.darkest, int{p[0]}, int{p[1]}, int{p[2]}});
      }
    }
    ASSERT_FALSE(look.colours.empty()) << name;
    EXPECT_EQ(look.colours.size(), 1u) << name << ": edges blended into other colours";
    EXPECT_GE(look.darkest, 200) << name << ": a dark pixel shows as a rim over a light sky";
    looks.push_back(look);
  }
  for (size_t k = 1; k < looks.size(); ++k) {
    EXPECT_LT(looks[k].width * looks[k].height * 2, looks[k - 1].width * looks[k - 1].height) << k;
  }
}

}  // namespace

namespace {

// With --verbose, a damaged chunk that was let pass is named with the line
// of the picture it is in: a background's and a flake's; an s line is
// followed by what each layer gets of it.
TEST_F(RenderTest, DamageLetPassIsNotedAtItsLine) {
  std::vector<uint8_t> png = previewtest::EncodePicture(Flake(5, 4, kNearRed), previewtest::FileFormat::kPng);
  const std::string chunk = std::string("\0\0\0\x04tEXtab\0c", 12);
  const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(chunk.data() + 4), 8)) ^ 1u;
  std::vector<uint8_t> damaged(chunk.begin(), chunk.end());
  for (int shift : {24, 16, 8, 0}) damaged.push_back(static_cast<uint8_t>(crc >> shift));
  png.insert(png.begin() + 33, damaged.begin(), damaged.end());  // after the header chunk
  std::ofstream(folder_ / "damaged.png", std::ios::binary)
      .write(reinterpret_cast<const char *>(png.data()), static_cast<std::streamsize>(png.size()));

  const tools::ParsedScene parsed =
      tools::ParseScene("background damaged.png\ns,4,4,1,3,5\ni,damaged.png,mid.png,far.png\nrun 1\n");
  ASSERT_TRUE(parsed.errors.empty());
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
  previewtest::HostedPlugin hosted(screen_, files);
  tools::desktop::RunnerOptions options = hosted.Options();
  std::vector<std::pair<int, std::string>> notes;
  options.note = [&](int line, const std::string &message) { notes.emplace_back(line, message); };
  tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, options);
  while (runner.NextFrame()) {
  }
  const std::string what = "the checksum of its tEXt chunk is wrong (ignored: not needed)";
  EXPECT_EQ(notes, (std::vector<std::pair<int, std::string>>{
                       {1, "background 'damaged.png': " + what},
                       {2, "near: interval 4, speed 4, wind 1, sway step 5, amplitude 3"},
                       {2, "middle: interval 3, speed 3, wind 0, sway step 5, amplitude 2.4"},
                       {2, "far: interval 2, speed 2, wind 0, sway step 5, amplitude 1.92"},
                       {3, "picture 'damaged.png': " + what}}));
}

}  // namespace
