// Out-of-range numbers, malformed texts, incomplete host records and blocks
// that cannot be had, thrown at the exports. Whatever comes in, the plug-in
// must not crash (the sanitizer build sees every overrun), Timer returns 1,
// the state keeps its invariants, Draw paints only inside its rectangle and
// the frame, and the host only ever gets names from inside its own text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "fake_platform.h"
#include "platform/platform.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::HostCalls;
using testhost::MakePicture;
using testhost::Send;

constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 36;
constexpr int32_t kUntouched = -0x5EED;

// ---------------------------------------------------------------------------
// A host wrapped around the test host: "raw" gets whatever record a case
// sets up, and every name is checked against the text being sent.

AllocDIBFn g_testHostAllocDIB = nullptr;
DIBInfo g_rawRecord{};
const char *g_text = nullptr;  // set while SendChecked runs
size_t g_textLength = 0;
int g_namesOutsideText = 0;

void WrappedAllocDIB(DIBInfo *info, const char *name) {
  if (g_text != nullptr && (name < g_text + 2 || name > g_text + g_textLength)) ++g_namesOutsideText;
  g_testHostAllocDIB(info, name);
  if (std::strcmp(name, "raw") == 0) {
    info->width = g_rawRecord.width;
    info->height = g_rawRecord.height;
    info->bits = g_rawRecord.bits;
  }
}

// A small screen so that steps and amplitudes can outgrow the field, and two
// pictures with visible pixels, one with row fill and one without: field
// 57 x 43.
void Start() {
  testhost::Options options;
  options.screenWidth = kWidth;
  options.screenHeight = kHeight;
  testhost::StartPlugin(options);
  g_testHostAllocDIB = reinterpret_cast<AllocDIBFn>(FindHostFunction("AllocDIB"));
  fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&WrappedAllocDIB));
  Initialize();  // picks the wrapper up
  g_rawRecord = DIBInfo{};
  g_namesOutsideText = 0;
  AddPicture("p", MakePicture(9, 7, 0x010203,
                              {{4, 3, 0xFFFFFF}, {8, 6, 0x00FF00}, {0, 6, 0x0000FF}, {5, 0, 0xABCDEF}}));
  AddPicture("q", MakePicture(4, 4, 0x111111, {{0, 3, 0x222222}, {3, 0, 0x333333}, {2, 2, 0x444444}}));
}

// Message on an exactly sized copy of the text; checks the result cell and
// that only "i" changes its text (commas becoming zeros). Returns the text as
// the plug-in left it.
std::string SendChecked(const std::string &text) {
  std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  g_text = buffer.get();
  g_textLength = text.size();
  int32_t cell = kUntouched;
  Message(buffer.get(), &cell);
  g_text = nullptr;
  EXPECT_EQ(cell, !text.empty() && text[0] == 'n' ? g_state.liveCount : kUntouched) << text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (buffer[i] != text[i]) {
      EXPECT_TRUE(text[0] == 'i' && i >= 2 && text[i] == ',' && buffer[i] == '\0') << text << " @" << i;
    }
  }
  return std::string(buffer.get(), text.size());
}

// ---------------------------------------------------------------------------
// What a host can see, checked after every step.

void CheckInvariants() {
  const PluginState &s = g_state;
  ASSERT_GE(s.swayAngle, 0);
  ASSERT_LT(s.swayAngle, 360);
  ASSERT_EQ(HostCalls().allocs, HostCalls().frees);
  ASSERT_EQ(g_namesOutsideText, 0);
  ASSERT_EQ(fake::LiveBlocks(), (s.spriteBlock != nullptr) + (s.flakeBlock != nullptr));
  int32_t live = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    ASSERT_GE(s.count[layer], 0);
    ASSERT_LE(s.count[layer], s.flakeBlock != nullptr ? s.capacity[layer] : 0);
    if (s.flakeBlock != nullptr) {
      ASSERT_GE(s.capacity[layer], 2);
    }
    for (int32_t j = 0; j < s.count[layer]; ++j) {
      const Flake &flake = s.flakes[layer][j];
      if ((flake.phase & kRetiredBit) == 0) ++live;
      ASSERT_LT(flake.x, s.fieldWidth) << "layer " << layer << " slot " << j;
      ASSERT_LE(flake.y, s.fieldHeight) << "layer " << layer << " slot " << j;
    }
  }
  ASSERT_EQ(live, s.liveCount);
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
    const int allocs = HostCalls().allocs;
    const std::string after = SendChecked(c.text);
    CheckInvariants();
    if (c.ignored) {
      EXPECT_EQ(after, c.text);  // left unsplit
      EXPECT_EQ(HostCalls().allocs, allocs);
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
  EXPECT_EQ(HostCalls().allocNames, (std::vector<std::string>{"p", "", "q"}));
}

TEST(Robustness, IncompleteRecordsLeaveTheirLayerWithoutAPicture) {
  // An empty block: any read of it is an overrun.
  const std::unique_ptr<uint8_t[]> empty(new uint8_t[0]);
  std::vector<uint8_t> wide(65536 * 3, 0x55);
  struct Case {
    const char *label;
    const char *name;  // "raw" gets `record`
    DIBInfo record;
  };
  const Case cases[] = {
      {"width 0", "raw", {0, 5, 0, empty.get()}},
      {"height 0", "raw", {5, 0, 0, empty.get()}},
      {"negative width", "raw", {-3, 5, 0, empty.get()}},
      {"negative height", "raw", {5, -1, 0, empty.get()}},
      {"smallest sides", "raw", {INT_MIN, INT_MIN, 0, empty.get()}},
      {"wider than any picture", "raw", {65536, 1, 0, wide.data()}},
      {"no pixel block", "nobits", {}},
      {"record left as it came", "unknown", {}},
  };
  for (const Case &c : cases) {
    for (int layer = 0; layer < kLayerCount; ++layer) {
      SCOPED_TRACE(std::string(c.label) + " in layer " + std::to_string(layer));
      Start();
      g_rawRecord = c.record;
      testhost::Picture noBits = MakePicture(5, 5, 1, {{2, 2, 9}});
      noBits.withoutBits = true;
      AddPicture("nobits", noBits);
      std::string names[kLayerCount] = {"p", "q", "p"};
      names[layer] = c.name;
      SendChecked("s,2,2,1,3,5");
      SendChecked("i," + names[0] + "," + names[1] + "," + names[2]);
      EXPECT_EQ(g_state.spriteWidth[layer], 0);
      EXPECT_LE(g_state.maxSpriteWidth, 9);
      EXPECT_EQ(HostCalls().frees, 3);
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
    EXPECT_EQ(HostCalls().frees, 3);
    EXPECT_EQ(RunAndCheck(), 0);
    // Once blocks can be had again, the next "i" brings everything back.
    fake::LimitBlockSize(0);
    SendChecked("i,p,q,p");
    EXPECT_GT(RunAndCheck(), 0);
  }
}

}  // namespace
