// The numbers panel: where it draws, in either pixel layout, and what the
// live session puts in it and on the clipboard; the farther layers' values
// it shows.
#include "panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "live.h"
#include "parameters.h"
#include "preview_support.h"

namespace {

using previewtest::ScratchFolder;
using previewtest::TestPicture;

const std::vector<preview::PanelRow> kRows = {
    {{"flakefall-preview: 12 flakes"}},
    {{"", "near", "far"}},
    {{"fall speed", "4", "2"}},
    {{"copied"}, true},
};

// The panel over a plain image, cut to it; nothing outside its own box
// changes, and the box holds both the dimmed sky and the text.
TEST(Panel, DrawsItsBoxAndTextAndNothingElse) {
  const preview::Size size{200, 80};
  const uint8_t sky = 120;
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    std::vector<uint8_t> rgb(static_cast<size_t>(size.width * size.height * 3), sky);
    preview::DrawPanel(kRows, preview::PanelImage{rgb.data(), size.width * 3, size, false}, scale);
    const preview::Size box = preview::PanelSize(kRows, scale);
    ASSERT_GT(box.width, 0);
    int text = 0;
    int dimmed = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const uint8_t *pixel = &rgb[static_cast<size_t>((y * size.width + x) * 3)];
        const bool inside = x < box.width && y < box.height;
        if (!inside) {
          ASSERT_EQ(pixel[0], sky) << x << "," << y;
          continue;
        }
        if (pixel[1] > sky) ++text;
        if (pixel[1] < sky) ++dimmed;
      }
    }
    EXPECT_GT(text, 100 * scale * scale);
    EXPECT_GT(dimmed, text);
  }
}

// Stored lowest row first in blue, green, red (a Windows bitmap), the panel
// is the same picture: flipped and with red and blue swapped.
TEST(Panel, LooksTheSameInEitherPixelLayout) {
  const preview::Size size{160, 60};
  const auto at = [&](int x, int y) { return static_cast<size_t>((y * size.width + x) * 3); };
  std::vector<uint8_t> topDown(at(0, size.height));
  std::vector<uint8_t> bottomUp(topDown.size());
  for (size_t k = 0; k < topDown.size(); k += 3) {
    const uint8_t red = 200;
    const uint8_t green = 100;
    const uint8_t blue = 40;
    topDown[k] = red;
    topDown[k + 1] = green;
    topDown[k + 2] = blue;
    bottomUp[k] = blue;
    bottomUp[k + 1] = green;
    bottomUp[k + 2] = red;
  }
  preview::DrawPanel(kRows, preview::PanelImage{topDown.data(), size.width * 3, size, false}, 1);
  const ptrdiff_t stride = size.width * 3;
  preview::DrawPanel(
      kRows, preview::PanelImage{bottomUp.data() + (size.height - 1) * stride, -stride, size, true}, 1);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uint8_t *a = &topDown[at(x, y)];
      const uint8_t *b = &bottomUp[at(x, size.height - 1 - y)];
      ASSERT_TRUE(a[0] == b[2] && a[1] == b[1] && a[2] == b[0]) << x << "," << y;
    }
  }
}

// What the plug-in derives for the middle and far layers.
TEST(Panel, FartherLayersGetWhatThePluginGivesThem) {
  struct Case {
    preview::Parameters numbers;
    size_t field;
    double near, middle, far;
  };
  const std::vector<Case> cases = {
      {{4, 4, 1, 3, 5}, 0, 4, 3, 2},        // 16/5 and 64/25 rounded down
      {{1, 1, 1, 3, 5}, 1, 1, 1, 1},        // interval and speed stay at least 1
      {{0, 0, 1, 3, 5}, 0, 1, 1, 1},        // a zero interval becomes 1, as the plug-in keeps
      {{0, 0, 1, 3, 5}, 1, 1, 1, 1},        // and a zero speed
      {{4, 4, 1, 3, 5}, 2, 1, 0, 0},        // wind may go to 0
      {{4, 4, -7, 3, 5}, 2, -7, -5, -4},    // with its sign, the magnitude rounded down
      {{4, 4, 1, 3, 5}, 3, 3, 2.4, 1.92},   // the amplitude unrounded, as a float
      {{4, 4, 1, -5, 5}, 3, -5, -4, -3.2},  // and signed
      {{4, 4, 1, 3, 17}, 4, 17, 17, 17},    // one sway step for all
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(preview::FormatParameters(c.numbers) + " field " + std::to_string(c.field));
    EXPECT_FLOAT_EQ(static_cast<float>(preview::LayerValue(c.numbers, c.field, 0)),
                    static_cast<float>(c.near));
    EXPECT_FLOAT_EQ(static_cast<float>(preview::LayerValue(c.numbers, c.field, 1)),
                    static_cast<float>(c.middle));
    EXPECT_FLOAT_EQ(static_cast<float>(preview::LayerValue(c.numbers, c.field, 2)),
                    static_cast<float>(c.far));
  }
}

// What --verbose prints after an s line: the zero interval and speed as the
// plug-in keeps them.
TEST(Panel, EachLayerIsDescribedAsThePluginHoldsIt) {
  const FlakefallLayers layers = preview::LayersOf({0, 0, 1, 3, 5});
  EXPECT_EQ(preview::DescribeLayer(layers, 0), "near: interval 1, speed 1, wind 1, sway step 5, amplitude 3");
  EXPECT_EQ(preview::DescribeLayer(layers, 1),
            "middle: interval 1, speed 1, wind 0, sway step 5, amplitude 2.4");
  EXPECT_EQ(preview::DescribeLayer(layers, 2),
            "far: interval 1, speed 1, wind 0, sway step 5, amplitude 1.92");
}

class PanelSession : public ::testing::Test {
 protected:
  void SetUp() override {
    TestPicture flake{3, 3, std::vector<uint32_t>(9, 0xFFFFFF)};
    flake.pixels[6] = 0x000000;
    for (const char *name : {"near.png", "mid.png", "far.png"})
      previewtest::WritePicture(folder_ / name, flake);
  }
  ScratchFolder folder_;
};

std::string Joined(const std::vector<preview::PanelRow> &rows) {
  std::string text;
  for (const preview::PanelRow &row : rows) {
    for (const std::string &cell : row.cells) text += cell + "|";
    text += "\n";
  }
  return text;
}

// Shown for the first seconds, then gone; Tab brings it back and takes it
// away; c asks for the s and i lines once, and the panel says it was done.
TEST_F(PanelSession, ShowsItselfAtStartAndFollowsItsKeys) {
  const preview::ParsedScene parsed = preview::ParseScene("s,4,4,-6,3,5\ni,near.png,mid.png,far.png\nf\n");
  ASSERT_TRUE(parsed.errors.empty());
  const preview::FileSource files = preview::FileSource::Folder(folder_.Path());
  previewtest::HostedPlugin hosted({48, 40}, files);
  preview::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
  preview::WindowOptions options;
  options.fps = 10;
  preview::LiveSession session(runner, options);
  session.Advance();
  EXPECT_TRUE(session.PanelShown());
  const std::string text = Joined(session.PanelRows());
  EXPECT_NE(text.find("wind step|-6|-4|-3|-319..319|left right|"), std::string::npos) << text;
  EXPECT_NE(text.find("s,4,4,-6,3,5|"), std::string::npos) << text;
  EXPECT_NE(text.find("i,near.png,mid.png,far.png|"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(runner.LiveCount()) + " flakes"), std::string::npos) << text;
  EXPECT_NE(text.find("Tab|the numbers panel on / off|"), std::string::npos) << text;

  for (int k = 0; k < 60; ++k) session.Advance();  // past its first 5 s at 10 frames a second
  EXPECT_FALSE(session.PanelShown());
  session.PressKey("tab");
  EXPECT_TRUE(session.PanelShown());
  session.PressKey("tab");
  EXPECT_FALSE(session.PanelShown());

  EXPECT_FALSE(session.TakeCopyRequest());
  session.PressKey("c");
  EXPECT_EQ(session.TakeCopyRequest(),
            std::optional<std::string>("s,4,4,-6,3,5\ni,near.png,mid.png,far.png\n"));
  EXPECT_FALSE(session.TakeCopyRequest());
  session.CopyDone(true);
  const std::vector<preview::PanelRow> rows = session.PanelRows();
  EXPECT_TRUE(rows.back().accent);
  EXPECT_EQ(rows.back().cells.at(0), "copied the s and i lines to the clipboard");
}

}  // namespace
