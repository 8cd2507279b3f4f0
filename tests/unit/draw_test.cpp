#include "render/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "fake_platform.h"
#include "flakefall.h"
#include "plain_blit.h"
#include "sim/parameters.h"
#include "test_host.h"

namespace {

using plain::FirstDifference;
using plain::GuardedFrame;
using testhost::AddPicture;
using testhost::MakePicture;
using testhost::Picture;
using testhost::Send;

constexpr size_t kGuard = 32;
constexpr uint8_t kBackground = 0xEE;

void Place(int layer, int32_t slot, uint16_t x, uint16_t y, uint32_t phase) {
  ASSERT_LT(slot, g_state.capacity[layer]);
  g_state.flakes[layer][slot] = Flake{x, y, phase};
  if (g_state.count[layer] <= slot) g_state.count[layer] = slot + 1;
}

GuardedFrame DrawnFrame(const DrawRect &rect) {
  GuardedFrame frame(g_state.screenWidth, g_state.screenHeight, kGuard, kBackground);
  Draw(frame.Pixels(), &rect);
  return frame;
}

// A frame written as the image's rows, top row first: '.' is the background,
// every other letter the colour the palette gives it.
GuardedFrame FrameOf(const std::vector<std::string> &rows, const std::map<char, uint32_t> &palette) {
  GuardedFrame frame(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), kGuard,
                     kBackground);
  for (int32_t s = 0; s < frame.height; ++s) {
    for (int32_t c = 0; c < frame.width; ++c) {
      const char letter = rows[static_cast<size_t>(s)][static_cast<size_t>(c)];
      if (letter == '.') continue;
      const uint32_t colour = palette.at(letter);
      uint8_t *d = frame.At(s, c);
      d[0] = static_cast<uint8_t>(colour);
      d[1] = static_cast<uint8_t>(colour >> 8);
      d[2] = static_cast<uint8_t>(colour >> 16);
    }
  }
  return frame;
}

// The state record as raw bytes, padding included: drawing writes none of them.
std::vector<uint8_t> StateBytes() {
  std::vector<uint8_t> bytes(sizeof g_state);
  std::memcpy(bytes.data(), &g_state, sizeof g_state);
  return bytes;
}

bool Blank(const GuardedFrame &frame) {
  return frame.bytes == GuardedFrame(frame.width, frame.height, frame.guard, kBackground).bytes;
}

TEST(DrawBlocks, NothingIsPaintedWhileEitherBlockIsAbsent) {
  struct Case {
    const char *name;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"no pictures", [] { Send("s,1,1,0,3,0"); }},
      {"pictures but no parameters", [] { Send("i,p,p,p"); }},
      {"after x",
       [] {
         Send("s,1,1,0,3,0");
         Send("i,p,p,p");
         Send("f");
         Send("x");
       }},
      {"flake block not obtained",
       [] {
         Send("i,p,p,p");
         fake::FailNextObtains(1);
         Send("s,1,1,0,3,0");
       }},
  };
  for (const Case &c : cases) {
    testhost::StartPlugin({32, 24});
    AddPicture("p", MakePicture(6, 6, 1, {{2, 2, 0x445566}, {3, 3, 0x778899}}));
    c.setUp();
    EXPECT_TRUE(g_state.spriteBlock == nullptr || g_state.flakeBlock == nullptr) << c.name;
    EXPECT_TRUE(Blank(DrawnFrame({0, 0, 32, 24}))) << c.name;
  }

  // With full layers and everything else in place, hiding either block alone
  // stops all painting.
  testhost::StartPlugin({32, 24});
  AddPicture("p", MakePicture(6, 6, 1, {{2, 2, 0x445566}, {3, 3, 0x778899}}));
  Send("s,1,1,0,3,0");
  Send("i,p,p,p");
  Send("f");
  ASSERT_FALSE(Blank(DrawnFrame({0, 0, 32, 24})));
  void *const spriteBlock = g_state.spriteBlock;
  g_state.spriteBlock = nullptr;
  EXPECT_TRUE(Blank(DrawnFrame({0, 0, 32, 24}))) << "sprite block hidden";
  g_state.spriteBlock = spriteBlock;
  void *const flakeBlock = g_state.flakeBlock;
  g_state.flakeBlock = nullptr;
  EXPECT_TRUE(Blank(DrawnFrame({0, 0, 32, 24}))) << "flake block hidden";
  g_state.flakeBlock = flakeBlock;
}

// Rectangles that lie off the screen by sides near the ends of the 32-bit
// range paint nothing: the test for a whole sprite inside must not overflow.
TEST(DrawRect, SidesNearTheLimitsOfTheRangePaintNothing) {
  testhost::StartPlugin({32, 24});
  AddPicture("p", MakePicture(6, 6, 1, {{2, 2, 0x445566}, {3, 3, 0x778899}}));
  Send("s,1,1,0,3,0");
  Send("i,p,p,p");
  Send("f");
  ASSERT_FALSE(Blank(DrawnFrame({0, 0, 32, 24})));
  constexpr int32_t kMax = INT32_MAX;
  constexpr int32_t kMin = INT32_MIN;
  const DrawRect offScreen[] = {
      {kMax - 5, 0, kMax, 24}, {kMin, 0, kMin + 5, 24},          {0, kMax - 5, 32, kMax},
      {0, kMin, 32, kMin + 5}, {kMax - 5, kMax - 5, kMax, kMax},
  };
  for (const DrawRect &rect : offScreen) {
    EXPECT_TRUE(Blank(DrawnFrame(rect)))
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  }
}

// A layer whose picture could not be had has no blit data at all (here the
// last layer, at the very end of the block, where the sanitizers watch):
// the draw pass reads none of it and paints the other layers.
TEST(DrawBlocks, ALayerWithoutAPictureIsSkipped) {
  testhost::StartPlugin({32, 24});
  AddPicture("p", MakePicture(6, 6, 1, {{2, 2, 0x445566}, {3, 3, 0x778899}}));
  Send("s,1,1,0,3,0");
  Send("i,p,p,absent");
  Send("f");
  ASSERT_EQ(g_state.spriteWidth[2], 0);
  ASSERT_GT(g_state.count[2], 0);
  EXPECT_FALSE(Blank(DrawnFrame({0, 0, 32, 24})));
}

TEST(DrawOrder, FarLayersFirstSlotsInOrderRetiredSkipped) {
  // 4 x 1 pictures, so x is the sprite's left column + 4; no sway.
  testhost::StartPlugin({16, 3});
  AddPicture("near", MakePicture(4, 1, 0x000001, {{1, 0, 0x0A0B0C}, {3, 0, 0x1A1B1C}}));  // k A k B
  AddPicture("mid", MakePicture(4, 1, 0x000002, {{1, 0, 0x2A2B2C}, {2, 0, 0x3A3B3C}}));   // k D E k
  AddPicture("far",
             MakePicture(4, 1, 0x000003, {{1, 0, 0x4A4B4C}, {2, 0, 0x5A5B5C}, {3, 0, 0x6A6B6C}}));  // k G H I
  Send("s,1,1,0,0,0");
  Send("i,near,mid,far");
  // Row 0: one flake of each layer on columns 2 to 5.
  Place(2, 0, 6, 0, 0);
  Place(1, 0, 6, 0, 0);
  Place(0, 0, 6, 0, 0);
  // Row 1: a retired flake on columns 0 to 3, then a live one on 4 to 7.
  Place(1, 1, 4, 1, kRetiredBit | 0x21);
  Place(1, 2, 8, 1, 0);
  // Row 2: two flakes of layer 0 two columns apart; the later covers the earlier.
  Place(0, 1, 12, 2, 0);
  Place(0, 2, 14, 2, 0);

  const GuardedFrame want =
      FrameOf({"...AEB..........",  //
               ".....DE.........",  //
               ".........A.A.B.."},
              {{'A', 0x0A0B0C}, {'B', 0x1A1B1C}, {'D', 0x2A2B2C}, {'E', 0x3A3B3C}, {'I', 0x6A6B6C}});
  EXPECT_EQ(FirstDifference(DrawnFrame({0, 0, 16, 3}), want), "");
}

// A 32 x 32 picture whose visible pixels tell their position, so that any
// shift of the drawn column changes the frame.
Picture SwayPicture() {
  Picture picture = MakePicture(32, 32, 0x010101);
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t c = 0; c < 32; ++c) {
      if ((r + 2 * c) % 3 == 0) {
        picture.pixels[static_cast<size_t>(r) * 32 + static_cast<size_t>(c)] =
            0x800000u | uint32_t(r) << 8 | uint32_t(c);
      }
    }
  }
  picture.pixels[0] = 0x010101;
  return picture;
}

TEST(DrawSway, DrawsAtTheSwayedAndWrappedColumn) {
  // 640 x 480 screen with 32-wide pictures: field width 672.
  struct Case {
    const char *name;
    int layer;
    float amplitude;
    uint32_t phase;
    int32_t swayAngle;
    uint16_t x;
    int32_t drawnAt;
  };
  const Case cases[] = {
      {"amplitude 0 draws at x", 0, 0.0f, 90, 45, 300, 300},
      {"phase 0 and angle 0: no offset", 0, 100.0f, 0, 0, 300, 300},
      {"phase 300 + angle 100 is 40 degrees: 64", 0, 100.0f, 300, 100, 300, 364},
      {"a sum of 360 is 0 degrees", 0, 100.0f, 359, 1, 300, 300},
      {"180 degrees: no offset", 0, 100.0f, 90, 90, 300, 300},
      {"270 degrees sways left", 0, 100.0f, 200, 70, 300, 200},
      {"the middle layer's own amplitude", 1, 40.0f, 30, 60, 300, 340},
      {"the far layer's own amplitude", 2, 10.0f, 300, 90, 300, 305},
      {"x 2, offset -5 wraps to 669", 0, 5.0f, 270, 0, 2, 669},
      {"x 670, offset 5 wraps to 3", 0, 5.0f, 90, 0, 670, 3},
  };
  const DrawRect screen{0, 0, 640, 480};
  for (const Case &c : cases) {
    testhost::StartPlugin();
    AddPicture("p", SwayPicture());
    Send("s,1,1,0,0,0");
    Send("i,p,p,p");
    ASSERT_EQ(g_state.fieldWidth, 672);
    for (float &amplitude : g_state.swayAmplitude) amplitude = 77.0f;  // the other layers' must not be used
    g_state.swayAmplitude[c.layer] = c.amplitude;
    DeriveSwayOffsets();
    g_state.swayAngle = c.swayAngle;
    Place(c.layer, 0, c.x, 200, c.phase);

    GuardedFrame want(640, 480, kGuard, kBackground);
    ASSERT_GT(plain::BlitSprite(want.Pixels(), &screen, c.layer, c.drawnAt, 200), 0) << c.name;
    EXPECT_EQ(FirstDifference(DrawnFrame(screen), want), "") << c.name;
  }
}

TEST(DrawSway, AmplitudesSetBeforeTheSinesStillSway) {
  // "s" may come before Initialize has built the sines; the draw pass's
  // offsets must follow them once it has.
  testhost::StartPlugin();
  AddPicture("p", SwayPicture());
  std::memset(g_state.sineTable, 0, sizeof g_state.sineTable);
  Send("s,1,1,0,100,0");
  Initialize();
  Send("i,p,p,p");
  g_state.swayAngle = 0;
  Place(0, 0, 300, 200, 90);
  const DrawRect screen{0, 0, 640, 480};
  GuardedFrame want(640, 480, kGuard, kBackground);
  ASSERT_GT(plain::BlitSprite(want.Pixels(), &screen, 0, 400, 200), 0);
  EXPECT_EQ(FirstDifference(DrawnFrame(screen), want), "");
}

TEST(DrawRepeat, TwoDrawsBetweenTicksAreEqualAndChangeNothing) {
  testhost::StartPlugin({96, 64});
  AddPicture("near", MakePicture(12, 12, 7, {{3, 3, 0xFFFFFF}, {4, 3, 0xFFFFFE}, {5, 8, 0xDDDDDD}}));
  AddPicture("mid", MakePicture(8, 8, 7, {{2, 2, 0xAAAAAA}, {3, 2, 0xAAAAAB}}));
  AddPicture("far", MakePicture(5, 5, 7, {{2, 2, 0x555555}}));
  Send("s,2,1,1,6,7");
  Send("i,near,mid,far");
  Send("f");
  for (int i = 0; i < 3; ++i) Timer();

  const std::vector<uint8_t> state = StateBytes();
  const auto *spriteBytes = static_cast<const uint8_t *>(g_state.spriteBlock);
  const auto *flakeBytes = static_cast<const uint8_t *>(g_state.flakeBlock);
  const std::vector<uint8_t> sprites(spriteBytes, spriteBytes + g_state.spriteBlockSize);
  const std::vector<uint8_t> flakes(flakeBytes, flakeBytes + g_state.flakeBlockSize);
  const fake::BlockCounts blocks = fake::Blocks();

  const DrawRect screen{0, 0, 96, 64};
  GuardedFrame first = DrawnFrame(screen);
  const GuardedFrame second = DrawnFrame(screen);
  ASSERT_FALSE(Blank(first));
  EXPECT_EQ(FirstDifference(second, first), "");

  // A part of the screen gets exactly its own part of the same picture.
  const DrawRect part{20, 10, 70, 50};
  GuardedFrame partOnly = DrawnFrame(part);
  for (int32_t s = 0; s < 64; ++s) {
    for (int32_t c = 0; c < 96; ++c) {
      const bool inside = c >= part.left && c < part.right && s >= part.top && s < part.bottom;
      const uint8_t *got = partOnly.At(s, c);
      const uint8_t *want = inside ? first.At(s, c) : nullptr;
      for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(got[b], want != nullptr ? want[b] : kBackground) << "row " << s << " column " << c;
      }
    }
  }

  EXPECT_EQ(StateBytes(), state);
  EXPECT_EQ(std::memcmp(sprites.data(), g_state.spriteBlock, sprites.size()), 0);
  EXPECT_EQ(std::memcmp(flakes.data(), g_state.flakeBlock, flakes.size()), 0);
  EXPECT_EQ(fake::Blocks().obtained, blocks.obtained);
  EXPECT_EQ(fake::Blocks().released, blocks.released);
  EXPECT_EQ(fake::Blocks().failed, blocks.failed);
}

TEST(DrawGolden, SmallSceneByHand) {
  // Screen 8 x 6, 2 x 2 pictures (field 10 x 8). Each picture, lowest row
  // first, is [key, a] then [b, c]: a flake at column sx, row y paints a at
  // (sx + 1, y), b at (sx, y - 1) and c at (sx + 1, y - 1).
  testhost::StartPlugin({8, 6});
  AddPicture("near", MakePicture(2, 2, 0x000001, {{1, 0, 0x0A0B0C}, {0, 1, 0x1A1B1C}, {1, 1, 0x2A2B2C}}));
  AddPicture("mid", MakePicture(2, 2, 0x000002, {{1, 0, 0x3A3B3C}, {0, 1, 0x4A4B4C}, {1, 1, 0x5A5B5C}}));
  AddPicture("far", MakePicture(2, 2, 0x000003, {{1, 0, 0x6A6B6C}, {0, 1, 0x7A7B7C}, {1, 1, 0x8A8B8C}}));
  Send("s,1,1,0,3,0");  // amplitudes 3, 2.4, 1.92
  Send("i,near,mid,far");
  ASSERT_EQ(g_state.fieldWidth, 10);
  g_state.swayAngle = 60;
  // Far: 30 + 60 = 90 degrees, round(1.92) = 2: x 4 -> 6, sx 4.
  Place(2, 0, 4, 3, 30);
  // Middle: 210 degrees, round(-1.2) = -1: x 6 -> 5, sx 3; covers the far
  // flake's b. Then 180 degrees, no offset: x 1, sx -1, cut at the left edge.
  Place(1, 0, 6, 3, 150);
  Place(1, 1, 1, 1, 120);
  // Near: 270 degrees, -3: x 1 -> -2 -> 8, sx 6. A retired flake. Then 60
  // degrees, round(2.598) = 3: x 3 -> 6, sx 4, at y 0 only its lowest row shows.
  Place(0, 0, 1, 5, 210);
  Place(0, 1, 5, 3, kRetiredBit | 90);
  Place(0, 2, 3, 0, 0);

  const GuardedFrame want = FrameOf({"F....A..",  //
                                     "D.......",  //
                                     "...EFI..",  //
                                     "....DG..",  //
                                     "......BC",  //
                                     ".......A"},
                                    {{'A', 0x0A0B0C},
                                     {'B', 0x1A1B1C},
                                     {'C', 0x2A2B2C},
                                     {'D', 0x3A3B3C},
                                     {'E', 0x4A4B4C},
                                     {'F', 0x5A5B5C},
                                     {'G', 0x6A6B6C},
                                     {'I', 0x8A8B8C}});
  EXPECT_EQ(FirstDifference(DrawnFrame({0, 0, 8, 6}), want), "");
}

// A picture of random colours with holes of its key, every layer's of
// another size: up to 180 rows, so that bands of the frame cut many sprites.
Picture ScatteredPicture(std::mt19937 &rng) {
  const int32_t width = std::uniform_int_distribution<int32_t>(1, 90)(rng);
  const int32_t height = std::uniform_int_distribution<int32_t>(1, 180)(rng);
  Picture picture = MakePicture(width, height, 0);
  const uint32_t key = rng() & 0xFFFFFFu;
  for (uint32_t &pixel : picture.pixels) pixel = rng() % 4 == 0 ? key : rng() & 0xFFFFFFu;
  picture.pixels[0] = key;
  return picture;
}

// Large rectangles are painted band by band; every byte must be what one
// pass of the flake loop over the whole rectangle paints, on screens,
// pictures, rectangles and sway of all kinds, including flakes cut by a
// band's edge and sprites taller than a band.
TEST(DrawBands, LargeRectanglesGetTheBytesOfOnePass) {
  std::mt19937 rng(0xBA4D5u);
  for (int scene = 0; scene < 12; ++scene) {
    const int32_t width = std::uniform_int_distribution<int32_t>(1000, 1900)(rng);
    const int32_t height = std::uniform_int_distribution<int32_t>(400, 1100)(rng);
    testhost::StartPlugin({width, height});
    for (const char *name : {"p0", "p1", "p2"}) AddPicture(name, ScatteredPicture(rng));
    const auto number = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    Send("s," + std::to_string(number(1, 3)) + "," + std::to_string(number(1, 9)) + "," +
         std::to_string(number(-5, 5)) + "," + std::to_string(number(0, 40)) + "," +
         std::to_string(number(0, 20)));
    Send("i,p0,p1,p2");
    Send("f");
    for (int tick = number(0, 30); tick > 0; --tick) Timer();
    ASSERT_GT(g_state.liveCount, 0) << "scene " << scene;
    // The whole screen, or most of it: always more than a megabyte of frame.
    DrawRect rect{0, 0, width, height};
    if (scene % 2 == 1) {
      rect.left = number(0, width - 1000);
      rect.right = rect.left + 1000 + number(0, width - rect.left - 1000);
      rect.top = number(0, height - 400);
    }
    if (scene % 4 == 3) rect.bottom = rect.top + 400 + number(0, height - rect.top - 400);

    GuardedFrame banded(width, height, kGuard, 0);
    for (uint8_t &b : banded.bytes) b = static_cast<uint8_t>(rng());
    GuardedFrame onePass = banded;
    Draw(banded.Pixels(), &rect);
    PaintFlakes(onePass.Pixels(), rect);
    ASSERT_EQ(FirstDifference(banded, onePass), "")
        << "scene " << scene << ": screen " << width << "x" << height << ", rect " << rect.left << ","
        << rect.top << "," << rect.right << "," << rect.bottom << ", " << g_state.liveCount << " flakes";
  }
}

}  // namespace

namespace {

// A round flake of the given side on a key-coloured square, every pixel's
// colour telling its place, so that a row painted into the wrong band, twice
// or out of order changes the frame.
Picture RoundPicture(int32_t side, uint32_t tint) {
  constexpr uint32_t kKey = 0x00FF00FFu;
  Picture picture = MakePicture(side, side, kKey);
  const int32_t centre2 = side - 1;  // twice the centre, in both axes
  for (int32_t r = 0; r < side; ++r) {
    for (int32_t c = 0; c < side; ++c) {
      const int32_t dr = 2 * r - centre2;
      const int32_t dc = 2 * c - centre2;
      if (dr * dr + dc * dc > side * side) continue;
      picture.pixels[static_cast<size_t>(r) * static_cast<size_t>(side) + static_cast<size_t>(c)] =
          tint ^ (static_cast<uint32_t>(r) << 8 | static_cast<uint32_t>(c));
    }
  }
  return picture;
}

// What the draw pass must paint: every live flake, layers 2, 1, 0 and slots
// in order, by the plain per-pixel blit at its swayed column.
void PlainDraw(uint8_t *frame, const DrawRect &rect) {
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    for (int32_t j = 0; j < g_state.count[layer]; ++j) {
      const Flake &flake = g_state.flakes[layer][j];
      if ((flake.phase & kRetiredBit) != 0) continue;
      plain::BlitSprite(frame, &rect, layer,
                        DrawnColumn(flake, g_state.swayAngle, g_state.swayOffset[layer], g_state.fieldWidth),
                        flake.y);
    }
  }
}

}  // namespace

// Dense snow on a screen too large for the cache is sorted into bands a few
// sprites high, with each band's lines fetched ahead, so
// that most flakes cross a band's edge and are painted in two parts, and
// the layers' flakes overlap across those edges: the frame must still be
// the plain blit's, flake by flake in order. With a picture taller than the
// index of rows (and than the band the density asks for), the bands grow to
// it and those sprites go through the cutting blit.
TEST(DrawBands, DenseSnowSortedIntoBandsPaintsWhatThePlainBlitPaints) {
  struct Case {
    const char *name;
    int32_t width;
    int32_t height;
    std::array<int32_t, 3> sides;
    const char *parameters;
    DrawRect rect;
  };
  const Case cases[] = {
      {"whole screen", 4000, 1500, {32, 24, 16}, "s,1,1,2,8,5", {0, 0, 4000, 1500}},
      {"rectangle cut on all sides", 4000, 1500, {32, 24, 16}, "s,1,1,-3,8,7", {37, 11, 3971, 1493}},
      {"bands as tall as a 150-row picture", 4000, 1500, {150, 24, 5}, "s,1,2,1,6,3", {0, 3, 4000, 1499}},
  };
  for (const Case &c : cases) {
    testhost::StartPlugin({c.width, c.height});
    AddPicture("near", RoundPicture(c.sides[0], 0x102030));
    AddPicture("mid", RoundPicture(c.sides[1], 0x405060));
    AddPicture("far", RoundPicture(c.sides[2], 0x708090));
    Send(c.parameters);
    Send("i,near,mid,far");
    Send("f");
    Send("h");  // some flakes retire as they leave the bottom
    for (int tick = 0; tick < 40; ++tick) Timer();

    const BandPlan plan = PlanBands(c.rect);
    const int32_t rows = plan.rows;
    const int32_t tallest = *std::max_element(c.sides.begin(), c.sides.end());
    ASSERT_TRUE(plan.fetchAhead) << c.name << ": a rectangle this large comes from memory";
    ASSERT_LT(rows, (c.rect.bottom - c.rect.top) / 4) << c.name << ": not painted in many bands";
    ASSERT_LT(rows, 2 * std::max(tallest, 64)) << c.name;
    ASSERT_GE(rows, tallest) << c.name;
    int32_t crossing = 0;
    for (int layer = 0; layer < kLayerCount; ++layer) {
      for (int32_t j = 0; j < g_state.count[layer]; ++j) {
        const Flake &flake = g_state.flakes[layer][j];
        const int32_t edge =
            (c.rect.bottom - flake.y + rows - 1) / rows * rows;  // band edge above its lowest row
        crossing += (flake.phase & kRetiredBit) == 0 && flake.y < c.rect.bottom &&
                    flake.y - g_state.spriteHeight[layer] < c.rect.bottom - edge;
      }
    }
    ASSERT_GT(crossing, 200) << c.name << ": too few flakes cross a band's edge";
    ASSERT_LT(g_state.liveCount, g_state.capacity[0] + g_state.capacity[1] + g_state.capacity[2]) << c.name;

    GuardedFrame banded(c.width, c.height, kGuard, kBackground);
    GuardedFrame want = banded;
    GuardedFrame again = banded;
    Draw(banded.Pixels(), &c.rect);
    PlainDraw(want.Pixels(), c.rect);
    EXPECT_EQ(FirstDifference(banded, want), "") << c.name << ", bands of " << rows << " rows";
    // The sort's scratch as the first Draw left it serves the next one: its
    // indexes, after two copies of every slot, are all back to 0.
    const auto slots = static_cast<size_t>(g_state.capacity[0] + g_state.capacity[1] + g_state.capacity[2]);
    const auto *block = static_cast<const uint8_t *>(g_state.flakeBlock);
    EXPECT_TRUE(std::all_of(block + 3 * slots * sizeof(Flake), block + g_state.flakeBlockSize, [](uint8_t b) {
      return b == 0;
    })) << c.name;
    Draw(again.Pixels(), &c.rect);
    EXPECT_EQ(FirstDifference(again, want), "") << c.name << ", drawn again";
  }
}
