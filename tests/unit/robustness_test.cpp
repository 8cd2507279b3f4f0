// Out-of-range numbers, malformed texts, incomplete host records and blocks
// that cannot be had, thrown at the exports. Whatever comes in, the plug-in
// must not crash (the sanitizer build sees every overrun), Timer returns 1,
// the state keeps its invariants, Draw paints only inside its rectangle and
// the frame, and the host only ever gets names from inside its own text.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "export_checks.h"
#include "fake_platform.h"
#include "linked_plugin.h"
#include "state_invariants.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::Log;
using testhost::MakePicture;
using testhost::Picture;
using testhost::PixelBlock;
using testhost::Send;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 36;
constexpr int32_t kUntouched = -0x5EED;

// A small screen so that steps and amplitudes can outgrow the field, and two
// pictures with visible pixels, one with row fill and one without: field
// 57 x 43.
void Start() {
  testhost::Options options;
  options.screenWidth = kWidth;
  options.screenHeight = kHeight;
  testhost::StartPlugin(options);
  AddPicture("p", MakePicture(9, 7, 0x010203,
                              {{4, 3, 0xFFFFFF}, {8, 6, 0x00FF00}, {0, 6, 0x0000FF}, {5, 0, 0xABCDEF}}));
  AddPicture("q", MakePicture(4, 4, 0x111111, {{0, 3, 0x222222}, {3, 0, 0x333333}, {2, 2, 0x444444}}));
}

// Message on an exactly sized copy of the text; checks the result cell and
// that only "i" changes its text (commas becoming zeros). Returns the text as
// the plug-in left it.
std::string SendChecked(const std::string &text) {
  std::string after;
  const int32_t cell = Send(text, kUntouched, &after);
  EXPECT_EQ(cell, !text.empty() && text[0] == 'n' ? g_state.liveCount : kUntouched) << text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (after[i] != text[i]) {
      EXPECT_TRUE(text[0] == 'i' && i >= 2 && text[i] == ',' && after[i] == '\0') << text << " @" << i;
    }
  }
  return after;
}

// What a host can see, checked after every step: the state's invariants and
// the host's record of its services.
void CheckInvariants() {
  ASSERT_EQ(BrokenInvariant(), "");
  ASSERT_EQ(hostside::Problems(), "");
}

// Draws into the frame with 64 guard bytes on each side; returns the pixels
// painted, after checking that nothing outside `rect` or the frame changed.
int DrawGuarded(const DrawRect &rect) {
  constexpr size_t kGuard = 64;
  const std::vector<uint8_t> frame = testhost::MakeFrame();
  std::vector<uint8_t> before(frame.size() + 2 * kGuard);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 31 + 7);
  std::vector<uint8_t> after = before;
  Draw(after.data() + kGuard, &rect);

  int painted = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    const bool inFrame = i >= kGuard && i < kGuard + frame.size();
    EXPECT_TRUE(inFrame) << "guard byte " << i << " written";
    if (!inFrame) continue;
    const size_t offset = i - kGuard;
    const int32_t row = kHeight - 1 - static_cast<int32_t>(offset / (kWidth * 3));
    const int32_t column = static_cast<int32_t>(offset % (kWidth * 3) / 3);
    EXPECT_TRUE(column >= rect.left && column < rect.right && row >= rect.top && row < rect.bottom)
        << "pixel " << column << "," << row << " outside the rectangle";
    ++painted;
  }
  return painted;
}

// Ticks, fills, draws with rectangles from the whole screen down to single
// pixels, then lets the flakes run out. Returns the bytes painted.
int RunAndCheck() {
  static const DrawRect kRects[] = {
      {0, 0, kWidth, kHeight}, {3, 2, 20, 30},      {0, 0, 0, 0}, {kWidth - 1, kHeight - 1, kWidth, kHeight},
      {0, 10, kWidth, 11},     {20, 0, 21, kHeight}};
  int painted = 0;
  for (int round = 0; round < 3; ++round) {
    for (int tick = 0; tick < 25; ++tick) EXPECT_EQ(Timer(), 1);
    CheckInvariants();
    for (const DrawRect &rect : kRects) painted += DrawGuarded(rect);
  }
  SendChecked("f");
  CheckInvariants();
  painted += DrawGuarded(kRects[0]);
  SendChecked("h");
  // Every flake leaves a field 43 rows high within 44 ticks, at any speed.
  for (int tick = 0; tick < 45; ++tick) EXPECT_EQ(Timer(), 1);
  CheckInvariants();
  EXPECT_EQ(Send("n"), 0);
  return painted;
}

// ---------------------------------------------------------------------------

TEST(Robustness, NumbersOutOfRangeAreClampedOrReduced) {
  struct Case {
    const char *text;
    int32_t interval, speed, wind;
    int32_t swayAfterOneTick;  // the sway step as applied
  };
  const Case cases[] = {
      {"s,0,0,0,0,0", 1, 1, 0, 0},
      {"s,-1,-7,0,0,0", 1, 1, 0, 0},
      {"s,-2147483648,-2147483648,-2147483648,-2147483648,-2147483648", 1, 1, -319, 232},
      {"s,2147483647,2147483647,2147483647,2147483647,2147483647", 319, 319, 319, 127},
      {"s,99999999999,4294967295,4294967296,3,5", 319, 1, 0, 5},  // numbers wrap in 32 bits
      {"s,320,320,320,0,360", 319, 319, 319, 0},
      {"s,2,3,57,57,-10", 2, 3, 57, 350},       // wind and amplitude as wide as the field
      {"s,2,1,100,1000,1000", 2, 1, 100, 280},  // both wider than the field
      {"s,1,2,-300,-5000,-1", 1, 2, -300, 359},
      {"s,1,1,-319,65535,359", 1, 1, -319, 359},
      {"s,5,1,1,-2147483647,-360", 5, 1, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Start();
    SendChecked("i,p,q,p");
    SendChecked(c.text);
    EXPECT_EQ(g_state.spawnInterval[0], c.interval);
    EXPECT_EQ(g_state.fallSpeed[0], c.speed);
    EXPECT_EQ(g_state.windStep[0], c.wind);
    SendChecked("e");
    EXPECT_EQ(Timer(), 1);
    EXPECT_EQ(g_state.swayAngle, c.swayAfterOneTick);
    EXPECT_GT(RunAndCheck(), 0);
  }
}

TEST(Robustness, MalformedTextsReadNothingBeyondTheirEnd) {
  struct Case {
    const char *text;
    bool ignored;  // the state and the host see nothing of it
  };
  const Case cases[] = {
      {"", true},         {"s", true},         {"i", true},
      {"i,", true},       {"ix", true},        {"i,p", true},
      {"i,p,q", true},    {"i,p,q,p,q", true}, {"i,,,,", true},
      {"i,p,q,p,", true}, {"N", true},         {"?", true},
      {"s,", false},      {"sx", false},       {"s,4", false},
      {"s,4,4", false},   {"s,4,4,1", false},  {"s,4,4,1,3", false},
      {"s,-", false},     {"s,--", false},     {"s,4,4,1,3,5,", false},
      {"i,,,", false},    {"i,p,,q", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Start();
    SendChecked("s,3,2,1,3,5");
    SendChecked("i,p,q,p");
    SendChecked("f");
    const int32_t live = g_state.liveCount;
    const void *flakeBlock = g_state.flakeBlock;
    const size_t allocs = Log().allocNames.size();
    const std::string after = SendChecked(c.text);
    CheckInvariants();
    if (c.ignored) {
      EXPECT_EQ(after, c.text);  // left unsplit
      EXPECT_EQ(Log().allocNames.size(), allocs);
      EXPECT_EQ(g_state.liveCount, live);
      EXPECT_EQ(g_state.flakeBlock, flakeBlock);
    }
    RunAndCheck();
  }
  // Missing numbers read as 0, missing names are never made up.
  Start();
  SendChecked("s,4,4");
  EXPECT_EQ(g_state.windStep[0], 0);
  EXPECT_EQ(g_state.swayAmplitude[0], 0.0f);
  EXPECT_EQ(g_state.swayStep, 0);
  SendChecked("i,p,,q");
  EXPECT_EQ(Log().allocNames, (std::vector<std::string>{"p", "", "q"}));
}

TEST(Robustness, IncompleteRecordsLeaveTheirLayerWithoutAPicture) {
  // Invalid sides come with an empty block: any read of it is an overrun.
  const auto record = [](int32_t width, int32_t height, PixelBlock block) {
    Picture picture = MakePicture(width, height, 0x555555, {});
    if (width >= 1 && height >= 1) picture.pixels[0] = 0x010101;  // visible if it were drawn
    picture.block = block;
    return picture;
  };
  struct Case {
    const char *label;
    Picture picture;
    bool known;  // false: AllocDIB leaves the record as it came
  };
  const Case cases[] = {
      {"width 0", record(0, 5, PixelBlock::kEmpty), true},
      {"height 0", record(5, 0, PixelBlock::kEmpty), true},
      {"negative width", record(-3, 5, PixelBlock::kEmpty), true},
      {"negative height", record(5, -1, PixelBlock::kEmpty), true},
      {"smallest sides", record(INT_MIN, INT_MIN, PixelBlock::kEmpty), true},
      {"wider than any picture", record(65536, 1, PixelBlock::kPixels), true},
      {"no pixel block", record(5, 5, PixelBlock::kNone), true},
      {"record left as it came", Picture{}, false},
  };
  const int32_t widths[kLayerCount] = {9, 4, 9};  // p, q, p
  const int32_t heights[kLayerCount] = {7, 4, 7};
  for (const Case &c : cases) {
    for (int layer = 0; layer < kLayerCount; ++layer) {
      SCOPED_TRACE(std::string(c.label) + " in layer " + std::to_string(layer));
      Start();
      if (c.known) AddPicture("bad", c.picture);
      std::string names[kLayerCount] = {"p", "q", "p"};
      names[layer] = "bad";
      SendChecked("s,2,2,1,3,5");
      SendChecked("i," + names[0] + "," + names[1] + "," + names[2]);
      EXPECT_EQ(g_state.spriteWidth[layer], 0);
      EXPECT_EQ(g_state.spriteHeight[layer], 0);
      // Only the usable pictures widen the field.
      int32_t widest = 0;
      int32_t tallest = 0;
      for (int other = 0; other < kLayerCount; ++other) {
        if (other == layer) continue;
        widest = std::max(widest, widths[other]);
        tallest = std::max(tallest, heights[other]);
      }
      EXPECT_EQ(g_state.maxSpriteWidth, widest);
      EXPECT_EQ(g_state.maxSpriteHeight, tallest);
      EXPECT_EQ(Log().freeRecords.size(), 3u);
      // Without a near picture there is no storage; otherwise the rest draws.
      EXPECT_EQ(g_state.flakeBlock == nullptr, layer == 0);
      const int painted = RunAndCheck();
      if (layer != 0) {
        EXPECT_GT(painted, 0);
      }
    }
  }
}

TEST(Robustness, BlocksThatCannotBeHadLeaveNothingToDraw) {
  struct Case {
    const char *label;
    int failures;
    size_t sizeLimit;
    bool pictures, storage;
  };
  const Case cases[] = {
      {"pixel block refused", 1, 0, false, true},
      {"pixel and flake blocks refused", 2, 0, false, false},
      {"every block too large", 0, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Start();
    SendChecked("s,3,2,1,3,5");
    fake::FailNextObtains(c.failures);
    fake::LimitBlockSize(c.sizeLimit);
    SendChecked("i,p,q,p");
    EXPECT_EQ(g_state.spriteBlock != nullptr, c.pictures);
    EXPECT_EQ(g_state.flakeBlock != nullptr, c.storage);
    EXPECT_EQ(Log().freeRecords.size(), 3u);
    EXPECT_EQ(RunAndCheck(), 0);
    // Once blocks can be had again, the next "i" brings everything back.
    fake::LimitBlockSize(0);
    SendChecked("i,p,q,p");
    EXPECT_GT(RunAndCheck(), 0);
  }
}

// The export checks' rows of services that call Finalize and the rest from
// inside, here where the blocks can be counted: a release put off to the
// end of the outer call leaves none held, and nothing is released twice.
TEST(Robustness, AFinalizeFromInsideAServiceReleasesEverythingOnce) {
  testhost::StartPlugin();
  hostside::ResetCheckHost();
  const hostside::HostSetup setup{
      "", {&hostside::HostGetWindowSize, &hostside::HostAllocDIB, &hostside::HostFreeDIB}};
  const hostside::PluginApi api = LinkedPluginApi();
  hostside::CheckRun run(setup, api);
  hostside::ServicesThatFinalize(run, [](const std::string &where, bool released) {
    EXPECT_EQ(fake::LiveBlocks(), released ? 0 : 2) << where;
    EXPECT_EQ(fake::Blocks().badReleases, 0) << where;
    EXPECT_FALSE(g_state.releasePending) << where;
    EXPECT_FALSE(g_state.inHostCall) << where;
    EXPECT_EQ(BrokenInvariant(), "") << where;
  });
  for (const std::string &failure : run.Failures()) ADD_FAILURE() << failure;
  EXPECT_EQ(hostside::Problems(), "");
}

}  // namespace
