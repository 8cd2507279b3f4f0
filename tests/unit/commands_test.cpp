/*
 * Sends command texts to the plug-in and checks what they do to the result cell, g_state and drawn
 * frames. The fixture restarts the plug-in before each test with one picture and no parameters, so
 * a test that needs flakes calls Start first. The last test does without the fixture, because each
 * of its cases needs a start of its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/state.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::MakePicture;
using testhost::Send;

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::StartPlugin();
    AddPicture("p", MakePicture(16, 16, 1, {{8, 8, 2}}));
  }
  // Flake storage needs both the parameters and the pictures, so both commands are sent.
  void Start() {
    Send("s,4,4,1,3,5");
    Send("i,p,p,p");
  }
  int32_t TotalCapacity() const { return g_state.capacity[0] + g_state.capacity[1] + g_state.capacity[2]; }
};

TEST_F(CommandTest, OnlyNWritesTheResultCell) {
  Start();
  Send("f");
  EXPECT_EQ(Send("n"), TotalCapacity());
  // The cell starts at 77, so any write of another value shows. The commands run on one state in
  // this order: those after "x" run with the blocks released.
  for (const char *text : {"f", "h", "p", "r", "e", "x", "N", "q", "", "s,1,1,1,1,1", "i,p,p,p"}) {
    EXPECT_EQ(Send(text, 77), 77) << text;
  }
}

TEST_F(CommandTest, SParsesItsFiveNumbersOneSeparatorApart) {
  struct Case {
    const char *text;
    int32_t interval, speed, wind;
    float amplitude;
    int32_t step;
  };
  // One byte is skipped after each number, whatever it is. In "s,4, 4,0,1,1" the speed stops at
  // once at the space and becomes 1, the least allowed; the space is skipped, so the wind reads 4,
  // the amplitude 0 and the step 1.
  const Case cases[] = {
      {"s,4,4,1,3,5", 4, 4, 1, 3.0f, 5},
      {"s4,4,0,3,5", 1, 4, 0, 3.0f, 5},     // byte 1 is skipped unread: the interval is empty
      {"s,4,4,0,2.5,3", 4, 4, 0, 2.0f, 5},  // a point ends the amplitude; the 3 is ignored
      {"s,4, 4,0,1,1", 4, 1, 4, 0.0f, 1},   // a space ends an empty number
      {"s,4,4,-2", 4, 4, -2, 0.0f, 0},      // missing numbers read as 0
      {"s,", 1, 1, 0, 0.0f, 0},
      {"s,7,6,5,4,3,2,1", 7, 6, 5, 4.0f, 3},
  };
  for (const Case &c : cases) {
    Send(c.text);
    EXPECT_EQ(g_state.spawnInterval[0], c.interval) << c.text;
    EXPECT_EQ(g_state.fallSpeed[0], c.speed) << c.text;
    EXPECT_EQ(g_state.windStep[0], c.wind) << c.text;
    EXPECT_EQ(g_state.swayAmplitude[0], c.amplitude) << c.text;
    EXPECT_EQ(g_state.swayStep, c.step) << c.text;
  }
}

TEST_F(CommandTest, AnSOrITextEndingBeforeItsArgumentsIsIgnored) {
  Start();
  Send("f");
  const int32_t live = Send("n");
  Send("s");
  Send("i");
  EXPECT_EQ(Send("n"), live);
  // Had the bare "s" been parsed as empty numbers, the interval would now be 1.
  EXPECT_EQ(g_state.spawnInterval[0], 4);
}

TEST_F(CommandTest, ISplitsItsTextInPlace) {
  std::string after;
  Send("i,p,p,p", 0, &after);
  // The length 7 is needed: without it the expected string would end at the first zero byte. The
  // comma after the letter stays; only those between names become zeros.
  EXPECT_EQ(after, std::string("i,p\0p\0p", 7));
  EXPECT_EQ(testhost::Log().allocNames.size(), 3u);
}

TEST_F(CommandTest, FillAfterStopRestartsAtFullDensity) {
  Start();
  Send("f");
  Send("h");
  for (int i = 0; i < 50; ++i) Timer();
  Send("f");
  // The fill has to lift the stop as well as top up the layers after 50 ticks of stopping.
  EXPECT_FALSE(g_state.stopping);
  EXPECT_EQ(Send("n"), TotalCapacity());
}

TEST_F(CommandTest, FillWithoutStorageLeavesTheStopSet) {
  // Neither "s" nor "i" was sent, so there is no flake block to fill.
  Send("h");
  Send("f");
  EXPECT_TRUE(g_state.stopping);
  EXPECT_EQ(Send("n"), 0);
}

TEST_F(CommandTest, EmptyRestartsWithOneFlakePerLayer) {
  Start();
  Send("f");
  for (int i = 0; i < 5; ++i) Timer();
  void *sprites = g_state.spriteBlock;
  void *flakes = g_state.flakeBlock;
  Send("e");
  EXPECT_EQ(Send("n"), 0);
  EXPECT_EQ(g_state.tickCount, 0u);
  EXPECT_EQ(g_state.swayAngle, 0);
  EXPECT_EQ(g_state.spriteBlock, sprites);
  EXPECT_EQ(g_state.flakeBlock, flakes);
  // The first tick after "e" spawns in every layer at once, without waiting out the near layer's
  // interval of 4.
  Timer();
  EXPECT_EQ(Send("n"), 3);
  for (int layer = 0; layer < kLayerCount; ++layer) EXPECT_EQ(g_state.count[layer], 1);
}

TEST_F(CommandTest, PauseFreezesTimerButNotFillOrDraw) {
  Start();
  Send("f");
  Timer();
  Send("p");
  // A copy, because the flakes are compared with their own storage after the paused ticks.
  std::vector<Flake> before(g_state.flakes[0], g_state.flakes[0] + g_state.count[0]);
  const uint32_t ticks = g_state.tickCount;
  const int32_t angle = g_state.swayAngle;
  std::vector<uint8_t> first = testhost::MakeFrame();
  std::vector<uint8_t> second = testhost::MakeFrame();
  const DrawRect all{0, 0, 640, 480};
  Draw(first.data(), &all);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Timer(), 1);
  Draw(second.data(), &all);
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_state.tickCount, ticks);
  EXPECT_EQ(g_state.swayAngle, angle);
  EXPECT_EQ(0, std::memcmp(before.data(), g_state.flakes[0], before.size() * sizeof(Flake)));

  Send("e");
  Send("f");  // fills while paused
  EXPECT_EQ(Send("n"), TotalCapacity());
  Send("r");
  Timer();
  // "e" set the angle to 0 and the sway step is 5, so a single tick after "r" gives 5.
  EXPECT_EQ(g_state.swayAngle, 5);
}

TEST_F(CommandTest, EveryCommandIsSafeBeforeSetUp) {
  // The cell starts at 0, so "n" reporting no flakes and the others leaving the cell alone both
  // give 0.
  for (const char *text : {"f", "e", "h", "p", "r", "x", "n", "Z", "", "?"}) {
    EXPECT_EQ(Send(text, 0), 0) << text;
    EXPECT_EQ(Timer(), 1);
  }
  std::vector<uint8_t> frame = testhost::MakeFrame(3);
  const DrawRect all{0, 0, 640, 480};
  Draw(frame.data(), &all);
  EXPECT_EQ(frame, testhost::MakeFrame(3));
}

TEST(MissingHostService, LeavesThePluginInert) {
  struct Case {
    bool windowSize, alloc, free;
    int32_t width, height;
  };
  // Each service is missing once, then come a zero width, a negative height and a width beyond the
  // 16-bit limit of 65535.
  const Case cases[] = {{false, true, true, 640, 480}, {true, false, true, 640, 480},
                        {true, true, false, 640, 480}, {true, true, true, 0, 480},
                        {true, true, true, 640, -1},   {true, true, true, 70000, 10}};
  for (const Case &c : cases) {
    testhost::Options options;
    options.withWindowSize = c.windowSize;
    options.withAllocDIB = c.alloc;
    options.withFreeDIB = c.free;
    options.screenWidth = c.width;
    options.screenHeight = c.height;
    const uint32_t seed = testhost::StartPlugin(options);
    // The seed is FreeDIB's address whenever there is one.
    EXPECT_EQ(seed, c.free ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&hostside::HostFreeDIB)) : 0u);
    EXPECT_EQ(g_state.randomState, seed);
    AddPicture("p", MakePicture(16, 16, 1, {{8, 8, 2}}));
    Send("s,4,4,1,3,5");
    Send("i,p,p,p");
    Send("f");
    EXPECT_EQ(Timer(), 1);
    EXPECT_EQ(Send("n"), 0);
    EXPECT_EQ(g_state.flakeBlock, nullptr);
    EXPECT_EQ(g_state.spriteBlock, nullptr);
    EXPECT_TRUE(testhost::Log().allocNames.empty());
  }
}

}  // namespace
