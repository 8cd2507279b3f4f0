// The numbers panel: where it draws, in either pixel layout, and what the
// live session puts in it and on the clipboard; the farther layers' values
// it shows.
#include "panel.h"

#include <gtest/gtest.h>
#include <stb_easy_font.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "encoding.h"
#include "live.h"
#include "parameters.h"
#include "preview_support.h"

namespace {

using previewtest::ScratchFolder;
using previewtest::TestPicture;

const std::vector<tools::PanelRow> kRows = {
    {{"flakefall-preview: 12 flakes"}},
    {{"", "near", "far"}},
    {{"fall speed", "4", "2"}},
    {{"copied"}, true},
};

// The panel over a plain image, cut to it; nothing outside its own box
// changes, and the box holds both the dimmed sky and the text.
TEST(Panel, DrawsItsBoxAndTextAndNothingElse) {
  const tools::Size size{200, 80};
  const uint8_t sky = 120;
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    std::vector<uint8_t> rgb(static_cast<size_t>(size.width * size.height * 3), sky);
    tools::DrawPanel(kRows, tools::PanelImage{rgb.data(), size.width * 3, size, false}, scale);
    const tools::Size box = tools::PanelSize(kRows, scale);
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
  const tools::Size size{160, 60};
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
  tools::DrawPanel(kRows, tools::PanelImage{topDown.data(), size.width * 3, size, false}, 1);
  const ptrdiff_t stride = size.width * 3;
  tools::DrawPanel(kRows,
                   tools::PanelImage{bottomUp.data() + (size.height - 1) * stride, -stride, size, true}, 1);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uint8_t *a = &topDown[at(x, y)];
      const uint8_t *b = &bottomUp[at(x, size.height - 1 - y)];
      ASSERT_TRUE(a[0] == b[2] && a[1] == b[1] && a[2] == b[0]) << x << "," << y;
    }
  }
}

// The font's own drawing of ASCII text, from a buffer far larger than any
// text needs: which font pixels it covers, as "x,y" from the text's corner.
std::set<std::pair<int, int>> FontPixels(std::string text) {
  std::vector<char> quads(text.size() * 64 * 64 + 64);
  const int count =
      stb_easy_font_print(0, 0, text.data(), nullptr, quads.data(), static_cast<int>(quads.size()));
  std::set<std::pair<int, int>> pixels;
  for (int q = 0; q < count; ++q) {
    const auto *vertex = reinterpret_cast<const float *>(quads.data() + q * 64);
    float left = vertex[0], top = vertex[1], right = left, bottom = top;
    for (int v = 1; v < 4; ++v) {
      left = std::min(left, vertex[v * 4]);
      right = std::max(right, vertex[v * 4]);
      top = std::min(top, vertex[v * 4 + 1]);
      bottom = std::max(bottom, vertex[v * 4 + 1]);
    }
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y)
      for (int x = static_cast<int>(left); x < static_cast<int>(right); ++x) pixels.insert({x, y});
  }
  return pixels;
}

// One cell alone on the panel, over a black sky: its text pixels are the
// font's, pixel for pixel, at each scale; none is cut off by the box.
void ExpectDrawnAsTheFontDraws(const std::string &cell, const std::string &ascii, int scale) {
  SCOPED_TRACE("\"" + cell + "\" at scale " + std::to_string(scale));
  const std::vector<tools::PanelRow> rows = {{{cell}}};
  const tools::Size size = tools::PanelSize(rows, scale);
  std::vector<uint8_t> rgb(static_cast<size_t>(size.width * size.height * 3), 0);
  tools::DrawPanel(rows, tools::PanelImage{rgb.data(), size.width * 3, size, false}, scale);
  const std::set<std::pair<int, int>> font = FontPixels(ascii);
  for (const auto &[x, y] : font) {
    ASSERT_LT((tools::kPanelPadding + x + 1) * scale, size.width + 1) << x;
    ASSERT_LT((tools::kPanelPadding + y + 1) * scale, size.height + 1) << y;
  }
  int wrong = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const bool drawn = rgb[static_cast<size_t>((y * size.width + x) * 3 + 1)] > 100;
      const int fontX = x / scale - tools::kPanelPadding;
      const int fontY = y / scale - tools::kPanelPadding;
      const bool expected = x / scale >= tools::kPanelPadding && y / scale >= tools::kPanelPadding &&
                            font.count({fontX, fontY}) > 0;
      if (drawn != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " drawn " << drawn;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Every glyph, alone and all in one row, and every number the panel shows:
// each layer's value over each parameter's whole range, the ranges, the s
// lines and flake counts. A glyph drawn short of a stroke fails here.
TEST(PanelText, EveryGlyphAndNumberIsDrawnWhole) {
  std::set<std::string> cells;
  std::string all;
  for (char c = ' '; c <= '~'; ++c) {
    cells.insert(std::string(1, c));
    all += c;
  }
  cells.insert(all);
  for (size_t field = 0; field < tools::kParameterCount; ++field) {
    const tools::ParameterInfo &parameter = tools::kParameters[field];
    cells.insert(std::to_string(parameter.low) + ".." + std::to_string(parameter.high));
    for (int32_t value = parameter.low; value <= parameter.high; ++value) {
      tools::Parameters numbers = tools::kStartParameters;
      numbers[field] = value;
      cells.insert(tools::FormatParameters(numbers));
      for (size_t layer = 0; layer < FLAKEFALL_LAYER_COUNT; ++layer)
        cells.insert(tools::ShownValue(tools::LayerValue(numbers, field, layer)));
    }
  }
  for (int flakes : {0, 7, 20, 56, 60, 389, 1000, 2048, 65535})
    cells.insert(std::to_string(flakes) + " flakes");
  for (const std::string &cell : cells) {
    ExpectDrawnAsTheFontDraws(cell, cell, 1);
    if (cell.size() <= 2 || cell == all) ExpectDrawnAsTheFontDraws(cell, cell, 3);
    if (HasFailure()) return;
  }
}

// Names the font has no letters for read as the nearest ASCII.
TEST(PanelText, LettersBeyondAsciiLoseOnlyTheirAccents) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"flocon-\u00e9t\u00e9.png", "flocon-ete.png"},
      {"Stra\u00dfe \u00c6sir \u0152uvre \u0141\u00f3d\u017a", "Strasse AEsir OEuvre Lodz"},
      {"\u00d7\u00f7\u00ff\u017f\u0180", "x/ys?"},  // the table's last letter, and one past it
      {"\u00bf \u2744 \U0001F328", "? ? ?"},        // no letter, a snowflake, a 4-byte cloud
      {"a\tb\x7f\xff\xc3", "a?b???"},               // controls, and bytes that are not UTF-8
  };
  for (const auto &[name, ascii] : cases) {
    EXPECT_EQ(tools::AsciiSpelling(name), ascii);
    ExpectDrawnAsTheFontDraws(name, ascii, 1);
  }
}

// A row of one cell stands apart from the table around it: a long line
// above or between table rows leaves the columns where they were, so the
// panel is only as wide as its widest part.
TEST(Panel, ARowOfOneCellLeavesTheTablesColumnsAlone) {
  const std::vector<tools::PanelRow> table = {{{"", "near", "far"}}, {{"fall speed", "4", "2"}}};
  const std::vector<tools::PanelRow> line = {{{"flakefall-preview: 1000 flakes, seed 0x00011170"}}};
  std::vector<tools::PanelRow> both = line;
  both.insert(both.end(), table.begin(), table.end());
  both.insert(both.end() - 1, line.begin(), line.end());
  const int widest = std::max(tools::PanelSize(table, 1).width, tools::PanelSize(line, 1).width);
  EXPECT_EQ(tools::PanelSize(both, 1).width, widest);
}

// What the plug-in derives for the middle and far layers.
TEST(Panel, FartherLayersGetWhatThePluginGivesThem) {
  struct Case {
    tools::Parameters numbers;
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
    SCOPED_TRACE(tools::FormatParameters(c.numbers) + " field " + std::to_string(c.field));
    EXPECT_FLOAT_EQ(static_cast<float>(tools::LayerValue(c.numbers, c.field, 0)), static_cast<float>(c.near));
    EXPECT_FLOAT_EQ(static_cast<float>(tools::LayerValue(c.numbers, c.field, 1)),
                    static_cast<float>(c.middle));
    EXPECT_FLOAT_EQ(static_cast<float>(tools::LayerValue(c.numbers, c.field, 2)), static_cast<float>(c.far));
  }
}

// What --verbose prints after an s line: the zero interval and speed as the
// plug-in keeps them.
TEST(Panel, EachLayerIsDescribedAsThePluginHoldsIt) {
  const FlakefallLayers layers = tools::LayersOf({0, 0, 1, 3, 5});
  EXPECT_EQ(tools::DescribeLayer(layers, 0), "near: interval 1, speed 1, wind 1, sway step 5, amplitude 3");
  EXPECT_EQ(tools::DescribeLayer(layers, 1),
            "middle: interval 1, speed 1, wind 0, sway step 5, amplitude 2.4");
  EXPECT_EQ(tools::DescribeLayer(layers, 2), "far: interval 1, speed 1, wind 0, sway step 5, amplitude 1.92");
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

std::string Joined(const std::vector<tools::PanelRow> &rows) {
  std::string text;
  for (const tools::PanelRow &row : rows) {
    for (const std::string &cell : row.cells) text += cell + "|";
    text += "\n";
  }
  return text;
}

// Shown for the first seconds, then gone; Tab brings it back and takes it
// away; c asks for the s and i lines once, and the panel says it was done.
TEST_F(PanelSession, ShowsItselfAtStartAndFollowsItsKeys) {
  const tools::ParsedScene parsed = tools::ParseScene("s,4,4,-6,3,5\ni,near.png,mid.png,far.png\nf\n");
  ASSERT_TRUE(parsed.errors.empty());
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
  previewtest::HostedPlugin hosted({48, 40}, files);
  tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
  tools::desktop::WindowOptions options;
  options.fps = 10;
  tools::desktop::LiveSession session(runner, options);
  session.Advance();
  EXPECT_TRUE(session.PanelShown());
  const std::string text = Joined(session.PanelRows());
  EXPECT_NE(text.find("wind step|-6|-4|-3|-319..319|left right|"), std::string::npos) << text;
  EXPECT_NE(text.find("s,4,4,-6,3,5|"), std::string::npos) << text;
  EXPECT_NE(text.find("i,near.bmp,mid.bmp,far.bmp|\nits pictures: --save-flakes DIR writes them|"),
            std::string::npos)
      << text;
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
  const std::optional<std::string> copied = session.TakeCopyRequest();
  EXPECT_EQ(copied, std::optional<std::string>("s,4,4,-6,3,5\ni,near.bmp,mid.bmp,far.bmp\n"));
  // The panel shows the lines as they are copied.
  std::istringstream lines(copied.value_or("?"));
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(text.find("\n" + line + "|\n"), std::string::npos) << line;
  EXPECT_FALSE(session.TakeCopyRequest());
  session.CopyDone(true);
  const std::vector<tools::PanelRow> rows = session.PanelRows();
  EXPECT_TRUE(rows.back().accent);
  EXPECT_EQ(rows.back().cells.at(0), "copied the s and i lines to the clipboard");
}

// In a small window the panel drops rows and columns until it fits, and
// Tab still hides it; a large one shows it all. Measured on the drawn
// pixels: nothing it draws touches the window's last column or row.
TEST_F(PanelSession, FitsTheWindowAtEverySize) {
  const tools::ParsedScene parsed = tools::ParseScene(
      "s,4,4,-6,3,5\ni,near-flake-picture.png,middle-flake-picture.png,far-flake-picture.png\nf\n");
  ASSERT_TRUE(parsed.errors.empty());
  for (const char *name : {"near-flake-picture.png", "middle-flake-picture.png", "far-flake-picture.png"})
    std::filesystem::copy_file(folder_ / "near.png", folder_ / name);
  struct Case {
    tools::Size window;
    bool keysShown;  // the rows of the other keys
  };
  for (const Case &c : {Case{{320, 240}, false}, Case{{640, 480}, true}}) {
    SCOPED_TRACE(std::to_string(c.window.width) + "x" + std::to_string(c.window.height));
    const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
    previewtest::HostedPlugin hosted(c.window, files);
    tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
    tools::desktop::WindowOptions options;
    tools::desktop::LiveSession session(runner, options);
    session.Advance();
    const uint8_t sky = 120;
    std::vector<uint8_t> rgb(static_cast<size_t>(c.window.width * c.window.height * 3), sky);
    const tools::PanelImage image{rgb.data(), c.window.width * 3, c.window, false};
    session.DrawPanel(image);
    int right = 0;
    int bottom = 0;
    for (int y = 0; y < c.window.height; ++y) {
      for (int x = 0; x < c.window.width; ++x) {
        if (rgb[static_cast<size_t>((y * c.window.width + x) * 3)] == sky) continue;
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
    EXPECT_GT(right, 0);
    EXPECT_LT(right, c.window.width - 1);
    EXPECT_LT(bottom, c.window.height - 1);
    const std::string text = Joined(session.PanelRowsFor(c.window, 1));
    EXPECT_NE(text.find("fall speed|4|3|2|"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tab|") != std::string::npos, c.keysShown) << text;
    EXPECT_NE(text.find("the numbers panel on / off"), std::string::npos) << text;
    session.PressKey("tab");
    std::vector<uint8_t> hidden(rgb.size(), sky);
    session.DrawPanel(tools::PanelImage{hidden.data(), c.window.width * 3, c.window, false});
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), sky), static_cast<std::ptrdiff_t>(hidden.size()));
  }
}

}  // namespace
