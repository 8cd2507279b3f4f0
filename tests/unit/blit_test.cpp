#include "render/blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "plain_blit.h"
#include "render/sprite_cache.h"
#include "test_host.h"

namespace {

using plain::FirstDifference;
using plain::GuardedFrame;
using testhost::AddPicture;
using testhost::MakePicture;
using testhost::Picture;
using testhost::Send;

constexpr size_t kGuard = 32;

// Index of a picture's pixel at row r, column c.
size_t PixelIndex(const Picture &picture, int32_t r, int32_t c) {
  return static_cast<size_t>(r) * static_cast<size_t>(picture.width) + static_cast<size_t>(c);
}
constexpr uint8_t kBackground = 0xEE;

// Visible screen area, first and last column and row inclusive; first > last
// means nothing is visible.
struct Box {
  int32_t firstColumn, firstRow, lastColumn, lastRow;
};
constexpr Box kNothing{0, 0, -1, -1};

// The frame that `picture`, drawn with its left column at sx and lowest row at
// y, leaves when exactly `box` of it is visible: key pixels keep the
// background, all others carry their own bytes.
GuardedFrame Expected(const Picture &picture, int32_t screenWidth, int32_t screenHeight, int32_t sx,
                      int32_t y, Box box) {
  GuardedFrame frame(screenWidth, screenHeight, kGuard, kBackground);
  for (int32_t s = box.firstRow; s <= box.lastRow; ++s) {
    for (int32_t c = box.firstColumn; c <= box.lastColumn; ++c) {
      const uint32_t p = picture.pixels[PixelIndex(picture, y - s, c - sx)];
      if (p == picture.pixels[0]) continue;
      uint8_t *d = frame.At(s, c);
      d[0] = static_cast<uint8_t>(p);
      d[1] = static_cast<uint8_t>(p >> 8);
      d[2] = static_cast<uint8_t>(p >> 16);
    }
  }
  return frame;
}

// Every pixel tells its own sprite row and column: bytes c + 1, r + 1, 0xA0.
Picture Probe() {
  Picture picture = MakePicture(10, 8, 0);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 10; ++c) {
      picture.pixels[PixelIndex(picture, r, c)] = 0xA00000u | uint32_t(r + 1) << 8 | uint32_t(c + 1);
    }
  }
  picture.pixels[0] = 0x123456;  // the key
  return picture;
}

// 16 x 3, rows lowest first. Every non-key letter differs from the key k in
// one byte (a, b, c) or is black or white (d, e).
const char *const kKeyedRows[] = {"kabckdekkabcddee", "abcdekabcdekabck", "kkkkkkkkeeeeeeee"};
uint32_t KeyedColour(char letter) {
  switch (letter) {
    case 'a':
      return 0x405061;
    case 'b':
      return 0x405160;
    case 'c':
      return 0x415060;
    case 'd':
      return 0x000000;
    case 'e':
      return 0xFFFFFF;
    default:
      return 0x405060;
  }
}
Picture Keyed() {
  Picture picture = MakePicture(16, 3, 0);
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 16; ++c) picture.pixels[r * 16 + c] = KeyedColour(kKeyedRows[r][c]);
  }
  return picture;
}

// Screen 64 x 48. Layer 0: 32 wide (so maxSpriteWidth is 32), layer 1: the
// probe, layer 2: the keyed picture.
class BlitTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;
  static constexpr int32_t kMaxWidth = 32;

  void SetUp() override {
    testhost::StartPlugin({kWidth, kHeight});
    AddPicture("wide", MakePicture(32, 2, 0x111111, {{5, 1, 0x222222}}));
    AddPicture("probe", pictures[1]);
    AddPicture("keyed", pictures[2]);
    Send("i,wide,probe,keyed");
    ASSERT_EQ(g_state.maxSpriteWidth, kMaxWidth);
    ASSERT_NE(g_state.spriteBlock, nullptr);
  }

  Picture pictures[3] = {Picture{}, Probe(), Keyed()};
};

constexpr DrawRect kScreen{0, 0, 64, 48};

struct ClipCase {
  const char *name;
  int layer;
  DrawRect rect;
  int32_t xd;  // screen column of the sprite's left edge + 32
  int32_t y;
  Box visible;
};

TEST_F(BlitTest, PaintsExactlyTheIntersectionWithTheRectangle) {
  // The probe is 10 x 8: at xd 52 (column 20) and y 20 it covers columns 20 to
  // 29 and rows 13 to 20.
  const ClipCase cases[] = {
      {"wholly inside", 1, kScreen, 52, 20, {20, 13, 29, 20}},
      {"left screen edge", 1, kScreen, 29, 20, {0, 13, 6, 20}},
      {"right screen edge", 1, kScreen, 90, 20, {58, 13, 63, 20}},
      {"top screen edge", 1, kScreen, 52, 4, {20, 0, 29, 4}},
      {"bottom screen edge", 1, kScreen, 52, 50, {20, 43, 29, 47}},
      {"rect left", 1, {25, 0, 64, 48}, 52, 20, {25, 13, 29, 20}},
      {"rect right", 1, {0, 0, 24, 48}, 52, 20, {20, 13, 23, 20}},
      {"rect top", 1, {0, 16, 64, 48}, 52, 20, {20, 16, 29, 20}},
      {"rect bottom", 1, {0, 0, 64, 18}, 52, 20, {20, 13, 29, 17}},
      {"top-left corner", 1, kScreen, 28, 3, {0, 0, 5, 3}},
      {"bottom-right corner", 1, kScreen, 92, 50, {60, 43, 63, 47}},
      {"rect inside the sprite", 1, {22, 15, 27, 19}, 52, 20, {22, 15, 26, 18}},
      {"one-pixel rect inside the sprite", 1, {21, 14, 22, 15}, 52, 20, {21, 14, 21, 14}},
      {"y 0: lowest row only, on the top row", 1, kScreen, 52, 0, {20, 0, 29, 0}},
      {"one row above the rect's bottom", 1, {0, 0, 64, 30}, 52, 36, {20, 29, 29, 29}},
      {"lowest row on the rect's top", 1, {0, 10, 64, 48}, 52, 10, {20, 10, 29, 10}},
      {"top row at the rect's bottom", 1, {0, 0, 64, 30}, 52, 37, kNothing},
      {"wholly below the screen", 1, kScreen, 52, 55, kNothing},
      {"y above the rect's top", 1, {0, 10, 64, 48}, 52, 9, kNothing},
      {"right edge on the rect's left", 1, {25, 0, 64, 48}, 47, 20, kNothing},
      {"left edge on the rect's right", 1, {0, 0, 20, 48}, 52, 20, kNothing},
      {"wholly left of the screen", 1, kScreen, 22, 20, kNothing},
      {"empty rect, no columns", 1, {30, 20, 30, 40}, 57, 30, kNothing},
      {"empty rect, no rows", 1, {20, 20, 40, 20}, 57, 25, kNothing},
      // 16 wide with maxSpriteWidth 32: xd 0 is columns -32 to -17.
      {"16 wide at xd 0", 2, kScreen, 0, 10, kNothing},
      {"16 wide at xd 40", 2, kScreen, 40, 10, {8, 8, 23, 10}},
  };
  for (const ClipCase &c : cases) {
    GuardedFrame frame(kWidth, kHeight, kGuard, kBackground);
    BlitSprite(frame.Pixels(), &c.rect, c.layer, c.xd, c.y);
    const GuardedFrame want = Expected(pictures[c.layer], kWidth, kHeight, c.xd - kMaxWidth, c.y, c.visible);
    EXPECT_EQ(FirstDifference(frame, want), "") << c.name;
  }
}

TEST_F(BlitTest, AddressesTheFrameBottomUp) {
  GuardedFrame frame(kWidth, kHeight, 0, kBackground);
  BlitSprite(frame.Pixels(), &kScreen, 1, 37, 2);  // columns 5 to 14, rows -5 to 2
  const uint8_t *bytes = frame.Pixels();
  // Sprite row 0, column 1 lands on screen row 2, column 6: (47 - 2) * 192 + 18.
  EXPECT_EQ(bytes[8658], 0x02);
  EXPECT_EQ(bytes[8659], 0x01);
  EXPECT_EQ(bytes[8660], 0xA0);
  // Sprite row 1, column 0 lands on screen row 1, column 5: 46 * 192 + 15.
  EXPECT_EQ(bytes[8847], 0x01);
  EXPECT_EQ(bytes[8848], 0x02);
  EXPECT_EQ(bytes[8849], 0xA0);
  // The key pixel at screen row 2, column 5 stays, as does the stored first row.
  EXPECT_EQ(bytes[8655], kBackground);
  EXPECT_TRUE(std::all_of(bytes, bytes + 192, [](uint8_t b) { return b == kBackground; }));
}

TEST_F(BlitTest, SkipsKeyPixelsAndOverwritesAllOthers) {
  GuardedFrame frame(kWidth, kHeight, kGuard, 0x77);
  BlitSprite(frame.Pixels(), &kScreen, 2, 40, 10);  // columns 8 to 23, rows 8 to 10
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 16; ++c) {
      const char letter = kKeyedRows[r][c];
      const uint32_t colour = letter == 'k' ? 0x777777 : KeyedColour(letter);
      const uint8_t *d = frame.At(10 - r, 8 + c);
      EXPECT_EQ(d[0] | d[1] << 8 | d[2] << 16, static_cast<int>(colour))
          << "sprite row " << r << " column " << c;
    }
  }
  // Nothing else changed: of the 48 pixels, 15 are key pixels.
  const size_t untouched = static_cast<size_t>(std::count(frame.bytes.begin(), frame.bytes.end(), 0x77));
  EXPECT_EQ(untouched, frame.bytes.size() - 3 * (48 - 15));
}

// Random pictures in the shapes that stress the fast path: mixed, all key, no
// key but pixel 0, alternating, near-key colours differing in one byte, and
// long runs.
Picture RandomPicture(std::mt19937 &rng) {
  std::uniform_int_distribution<int32_t> side(1, 40);
  Picture picture = MakePicture(side(rng), side(rng), 0);
  const uint32_t key = rng() & 0xFFFFFFu;
  const uint32_t pattern = rng() % 6;
  const double keyShare = std::uniform_real_distribution<double>(0, 1)(rng);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto nearKey = [&] { return key ^ ((rng() % 255 + 1) << (8 * (rng() % 3))); };
  bool inKeyRun = true;
  uint32_t runColour = rng() & 0xFFFFFFu;
  int32_t runLeft = 0;
  for (int32_t r = 0; r < picture.height; ++r) {
    for (int32_t c = 0; c < picture.width; ++c) {
      uint32_t &p = picture.pixels[PixelIndex(picture, r, c)];
      switch (pattern) {
        case 0:
          p = chance(keyShare) ? key : rng() & 0xFFFFFFu;
          break;
        case 1:
          p = key;
          break;
        case 2:
          p = rng() & 0xFFFFFFu;
          if (p == key) p ^= 1;
          break;
        case 3:
          p = (r + c) % 2 == 0 ? key : nearKey();
          break;
        case 4:
          p = chance(0.5) ? key : nearKey();
          break;
        default:
          if (runLeft-- == 0) {
            inKeyRun = !inKeyRun;
            runLeft = static_cast<int32_t>(rng() % 24);
            runColour = chance(0.5) ? nearKey() : rng() & 0xFFFFFFu;
          }
          p = inKeyRun ? key : runColour;
          break;
      }
    }
  }
  picture.pixels[0] = key;
  return picture;
}

DrawRect RandomRect(std::mt19937 &rng, int32_t width, int32_t height) {
  if (rng() % 4 == 0) return {0, 0, width, height};
  auto pair = [&](int32_t extent, int32_t &low, int32_t &high) {
    std::uniform_int_distribution<int32_t> any(0, extent);
    low = any(rng);
    high = any(rng);
    if (low > high) std::swap(low, high);
  };
  DrawRect rect{};
  pair(width, rect.left, rect.right);
  pair(height, rect.top, rect.bottom);
  return rect;
}

// BlitSprite, and what the draw pass paints: by the layer's plan for sprites
// wholly inside the rectangle (pictures needing more moves than a plan holds
// have none), by the plan's rows for sprites whose columns are inside but
// whose top or bottom rows are cut away, else by BlitSprite.
TEST(FastBlit, PaintsTheSameBytesAsThePlainLoop) {
  std::mt19937 rng(0x5EED2024u);
  constexpr int kScenes = 2000;
  constexpr int kBlitsPerScene = 8;
  int failures = 0;
  int paintingBlits = 0;
  int plannedBlits = 0;
  int rowPlannedBlits = 0;
  int unplannedLayers = 0;
  for (int scene = 0; scene < kScenes && failures < 10; ++scene) {
    const int32_t width = std::uniform_int_distribution<int32_t>(1, 80)(rng);
    const int32_t height = std::uniform_int_distribution<int32_t>(1, 60)(rng);
    testhost::StartPlugin({width, height});
    const Picture pictures[3] = {RandomPicture(rng), RandomPicture(rng), RandomPicture(rng)};
    AddPicture("p0", pictures[0]);
    AddPicture("p1", pictures[1]);
    AddPicture("p2", pictures[2]);
    Send("i,p0,p1,p2");
    ASSERT_NE(g_state.spriteBlock, nullptr);

    // Even scenes watch guard bytes around the frame; odd ones give the frame
    // its exact size, so that the sanitizer sees any access beyond it.
    const size_t guard = scene % 2 == 0 ? kGuard : 0;
    GuardedFrame fast(width, height, guard, 0);
    for (uint8_t &b : fast.bytes) b = static_cast<uint8_t>(rng());
    GuardedFrame slow = fast;
    GuardedFrame planned = fast;
    const bool *havePlan = g_spriteCache.planned;
    for (int layer = 0; layer < 3; ++layer) unplannedLayers += !havePlan[layer];
    for (int k = 0; k < kBlitsPerScene; ++k) {
      const int layer = static_cast<int>(rng() % 3);
      const DrawRect rect = RandomRect(rng, width, height);
      const int32_t xd = std::uniform_int_distribution<int32_t>(0, g_state.fieldWidth - 1)(rng);
      const int32_t y = std::uniform_int_distribution<int32_t>(0, g_state.fieldHeight + 1)(rng);
      BlitSprite(fast.Pixels(), &rect, layer, xd, y);
      paintingBlits += plain::BlitSprite(slow.Pixels(), &rect, layer, xd, y) > 0;
      const int32_t sx = xd - g_state.maxSpriteWidth;
      const int32_t top = y - pictures[layer].height + 1;
      const bool columnsInside = sx >= rect.left && sx + pictures[layer].width <= rect.right;
      // The lowest left pixel's offset, which may lie outside the frame.
      const ptrdiff_t origin = static_cast<ptrdiff_t>(height - 1 - y) * g_state.rowStride + 3 * sx;
      if (havePlan[layer] && columnsInside && top >= rect.top && y < rect.bottom) {
        BlitPlanned(planned.Pixels() + origin, g_spriteCache.bytes[layer], &g_spriteCache.plan[layer]);
        ++plannedBlits;
      } else if (g_spriteCache.rowIndexed[layer] && columnsInside && y >= rect.top && top < rect.bottom) {
        const int32_t firstRow = std::max(0, y - rect.bottom + 1);
        const int32_t endRow = std::min(pictures[layer].height, y - rect.top + 1);
        BlitPlannedRows(planned.Pixels(), origin, g_spriteCache.bytes[layer], &g_spriteCache.plan[layer],
                        g_spriteCache.rowMoves[layer], firstRow, endRow);
        ++rowPlannedBlits;
      } else {
        BlitSprite(planned.Pixels(), &rect, layer, xd, y);
      }
      std::string difference = FirstDifference(fast, slow);
      if (difference.empty()) {
        difference = FirstDifference(planned, slow);
        if (!difference.empty()) difference = "with the plan: " + difference;
      }
      if (!difference.empty()) {
        const Picture &p = pictures[layer];
        ADD_FAILURE() << "scene " << scene << " blit " << k << ": screen " << width << "x" << height
                      << ", layer " << layer << " sprite " << p.width << "x" << p.height << " key 0x"
                      << std::hex << p.pixels[0] << std::dec << ", maxSpriteWidth " << g_state.maxSpriteWidth
                      << ", xd " << xd << " y " << y << ", rect " << rect.left << "," << rect.top << ","
                      << rect.right << "," << rect.bottom << ": " << difference;
        ++failures;
        break;
      }
    }
  }
  // The cases must not degenerate into blits that paint nothing, and must
  // take both the planned path and the fallback.
  EXPECT_GT(paintingBlits, kScenes * kBlitsPerScene / 4);
  EXPECT_GT(plannedBlits, 100);
  EXPECT_GT(rowPlannedBlits, 100);
  EXPECT_GT(unplannedLayers, 0);
}

}  // namespace
