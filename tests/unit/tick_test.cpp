/*
 * Checks how flakes spawn, fall, drift, wrap, return to the top and retire, tick by tick. Most
 * tests use the fixture: it starts the plug-in, sends parameters and pictures, then either places
 * one flake by hand and calls UpdateLayer, or drives whole layers with messages and Timer.
 * Everything is read back from g_state, and tests set its tick count and random state directly to
 * make a result predictable. A separate randomized test runs UpdateLayer and a plain one-flake
 * rule from the same starting state and compares every flake.
 */
#include "sim/tick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/numeric.h"
#include "core/state.h"
#include "fake_platform.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::MakePicture;
using testhost::Send;

// 640x480 screen, widest picture 32, tallest 32: field 672 x 512.
class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::StartPlugin();
    AddPicture("p", MakePicture(32, 32, 1, {{5, 5, 2}}));
  }
  void Start(const char *parameters) {
    Send(parameters);
    Send("i,p,p,p");
  }
  // Fills, stops, and follows the count down to 0 and beyond.
  void DrainAfterFilling();
  // One flake placed by hand in slot 0 of `layer`.
  Flake &Place(int layer, uint16_t x, uint16_t y, uint32_t phase = 0) {
    g_state.count[layer] = 1;
    g_state.flakes[layer][0] = Flake{x, y, phase};
    g_state.liveCount = 1;
    return g_state.flakes[layer][0];
  }
};

TEST_F(TickTest, WindWrapsAtBothEdges) {
  Start("s,1000,4,-3,0,0");  // a long interval: no spawns after tick 0
  g_state.tickCount = 1;
  Flake &flake = Place(0, 1, 10);
  UpdateLayer(0);
  // 1 - 3 = -2, which wraps to -2 + 672 = 670; below, 670 + 3 = 673 wraps to 1.
  EXPECT_EQ(flake.x, 670);
  EXPECT_EQ(flake.y, 14);
  Send("s,1000,4,3,0,0");
  // Tick count and flake are set afresh, so the check does not depend on what "s" leaves of them.
  g_state.tickCount = 1;
  Flake &right = Place(0, 670, 10);
  UpdateLayer(0);
  EXPECT_EQ(right.x, 1);
}

TEST_F(TickTest, AFlakeReachingTheFieldHeightStaysOneMoreTick) {
  Start("s,1000,4,2,0,0");
  g_state.tickCount = 1;
  Flake &flake = Place(0, 100, 508, 77);
  UpdateLayer(0);
  EXPECT_EQ(flake.y, 512);  // exactly fieldHeight: still inside
  EXPECT_EQ(flake.x, 102);
  g_state.randomState = 1;
  UpdateLayer(0);
  EXPECT_EQ(flake.y, 0);  // back at the top, no wind this tick
  // With state 1 the next draw is 16807, and 16807 % 672 = 7; had the wind been applied as well, x
  // would be 9. The phase is kept, unlike that of a new flake.
  EXPECT_EQ(flake.x, 16807u % 672u);
  EXPECT_EQ(flake.phase, 77u);
}

TEST_F(TickTest, ANewFlakeStartsAtTheTopAndFallsFromTheNextTick) {
  Start("s,5,4,0,0,0");
  g_state.randomState = 1;
  UpdateLayer(0);  // tickCount 0: spawns
  ASSERT_EQ(g_state.count[0], 1);
  const Flake &flake = g_state.flakes[0][0];
  EXPECT_EQ(flake.y, 0);
  EXPECT_EQ(flake.x, 16807u % 672u);
  // 282475249 is 16807 squared, giving phase 169. Column first, phase second: swapping the draws
  // would change both values.
  EXPECT_EQ(flake.phase, 282475249u % 360u);  // the second draw
  EXPECT_EQ(g_state.liveCount, 1);
  UpdateLayer(0);
  EXPECT_EQ(flake.y, 4);
}

TEST_F(TickTest, SpawnsFollowTheLow16BitsOfTheTickCount) {
  Start("s,3,1,0,0,0");
  struct Case {
    uint32_t tick;
    bool spawns;
  };
  // 65535 is a multiple of 3, and after the wrap 65536 reads as 0.
  const Case cases[] = {{0, true},     {1, false},    {3, true},     {65534, false},
                        {65535, true}, {65536, true}, {65537, false}};
  for (const Case &c : cases) {
    // Empties the layers, so the count afterwards is exactly what this one tick spawned.
    Send("e");
    g_state.tickCount = c.tick;
    Timer();
    EXPECT_EQ(g_state.count[0], c.spawns ? 1 : 0) << c.tick;
    EXPECT_EQ(g_state.tickCount, c.tick + 1);
  }
}

TEST_F(TickTest, RetiringCountsEachFlakeOnce) {
  // Every layer at one speed, and three layers at different speeds.
  for (const char *parameters : {"s,1,20,0,0,0", "s,4,4,1,3,5"}) {
    SCOPED_TRACE(parameters);
    Start(parameters);
    DrainAfterFilling();
  }
}

void TickTest::DrainAfterFilling() {
  Send("f");
  const int32_t live = Send("n");
  // ASSERT leaves only this helper, not the test that called it.
  ASSERT_EQ(live, g_state.capacity[0] + g_state.capacity[1] + g_state.capacity[2]);
  Send("h");
  int32_t previous = live;
  int ticks = 0;
  // Even at speed 1 a flake leaves the 512 rows within 513 ticks; the limit only keeps a broken
  // retirement from looping forever.
  while (Send("n") > 0 && ticks < 10000) {
    Timer();
    const int32_t now = Send("n");
    EXPECT_LE(now, previous);
    previous = now;
    ++ticks;
  }
  EXPECT_EQ(Send("n"), 0);
  // Retired flakes keep their slots, stay uncounted and never come back.
  for (int i = 0; i < 100; ++i) Timer();
  EXPECT_EQ(Send("n"), 0);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    EXPECT_EQ(g_state.count[layer], g_state.capacity[layer]);
    for (int32_t j = 0; j < g_state.count[layer]; ++j) {
      EXPECT_NE(g_state.flakes[layer][j].phase & kRetiredBit, 0u);
      EXPECT_EQ(g_state.flakes[layer][j].phase & 0x7F00u, 0u);
    }
  }
}

TEST_F(TickTest, RetiringClearsThePositionAndKeepsTheLowPhaseBits) {
  Start("s,1000,4,0,0,0");
  g_state.tickCount = 1;
  Flake &flake = Place(0, 300, 511, 359);
  Send("h");
  UpdateLayer(0);
  EXPECT_EQ(flake.x, 0);
  EXPECT_EQ(flake.y, 0);
  // 359 is 0x167; its bit 0x100 is dropped and 0x67 stays, so the phase becomes 0x8067.
  EXPECT_EQ(flake.phase, 0x8000u | (359u & 0xFFu));
  EXPECT_EQ(g_state.liveCount, 0);
}

TEST_F(TickTest, FillLeavesEveryLayerFullEvenAcrossTheTickWrap) {
  Start("s,3,4,1,0,0");
  for (uint32_t start : {0u, 65533u, 65535u, 131070u}) {
    Send("e");
    g_state.tickCount = start;
    Send("f");
    uint32_t expectedTicks = 0;
    for (int layer = 0; layer < kLayerCount; ++layer) {
      EXPECT_EQ(g_state.count[layer], g_state.capacity[layer]) << start;
      // Filling costs each layer its spawn interval once per slot, and the layers add up. The sum
      // must hold even where the 16-bit wrap brings two spawns on neighbouring ticks, as at 65535
      // and 65536.
      expectedTicks += static_cast<uint32_t>(g_state.capacity[layer] * g_state.spawnInterval[layer]);
    }
    EXPECT_EQ(g_state.tickCount, start + expectedTicks);
    EXPECT_EQ(g_state.swayAngle, 0);
  }
}

TEST_F(TickTest, FillOnFullLayersRunsNoUpdates) {
  Start("s,3,4,1,0,0");
  Send("f");
  const uint32_t ticks = g_state.tickCount;
  const std::vector<Flake> before(g_state.flakes[0], g_state.flakes[0] + g_state.count[0]);
  Send("f");
  EXPECT_EQ(g_state.tickCount, ticks);
  // An update would have moved the flakes, so the bytes are compared as well as the tick count.
  EXPECT_EQ(0, std::memcmp(before.data(), g_state.flakes[0], before.size() * sizeof(Flake)));
}

TEST_F(TickTest, TimerAdvancesTheSwayAngleAndWrapsIt) {
  Start("s,4,4,1,3,100");
  for (int i = 0; i < 4; ++i) Timer();
  // 4 * 100 = 400, less one full turn of 360.
  EXPECT_EQ(g_state.swayAngle, 40);
  EXPECT_EQ(g_state.tickCount, 4u);
}

// The rule one flake at a time, as the layer's update must apply it: the
// update moves most flakes four at a time, and this is what those groups,
// the flakes it hands back to the one-at-a-time loop and the tail must all
// agree with.
void PlainMoves(Flake *flakes, int32_t count, int32_t speed, int32_t wind) {
  const int32_t width = g_state.fieldWidth;
  if (wind > width || wind < -width) wind %= width;
  for (int32_t j = 0; j < count; ++j) {
    Flake &flake = flakes[j];
    const int32_t newY = flake.y + speed;
    if (newY <= g_state.fieldHeight) {
      flake.y = static_cast<uint16_t>(newY);
      int32_t column = flake.x + wind;
      // In C++ the remainder takes the sign of the left side: -2 % 672 is -2, so the width is
      // added and the remainder taken again.
      column = ((column % width) + width) % width;
      flake.x = static_cast<uint16_t>(column);
    } else if (!g_state.stopping) {
      // Draws happen in flake order, so the layer's update must hand out random columns in that
      // same order to match.
      flake.x = static_cast<uint16_t>(NextRandom(static_cast<uint32_t>(width)));
      flake.y = 0;
    } else if ((flake.phase & kRetiredBit) == 0) {
      flake = Flake{0, 0, (flake.phase & ~0x7F00u) | kRetiredBit};
      --g_state.liveCount;
    }
  }
}

TEST(TickGroups, EveryFlakeMovesAsByThePlainRule) {
  // The fixed seed lets a reported round be repeated with the same standard library.
  std::mt19937 rng(0x71C4u);
  int failures = 0;
  int groups = 0;
  for (int round = 0; round < 400 && failures < 5; ++round) {
    // Fields from a few columns to wider than 16 bits, and flakes placed
    // anywhere a 16-bit position reaches, so that groups fall out, wrap on
    // either side, need a remainder, or sit past the field's edge.
    const int32_t width = round % 5 == 0 ? 65535 : std::uniform_int_distribution<int32_t>(1, 700)(rng);
    testhost::StartPlugin({width, std::uniform_int_distribution<int32_t>(1, 600)(rng)});
    AddPicture("p", MakePicture(std::uniform_int_distribution<int32_t>(1, 40)(rng), 8, 1, {{0, 1, 2}}));
    Send("s,1,1,1,0,0");  // the densest layers
    Send("i,p,p,p");
    ASSERT_NE(g_state.flakeBlock, nullptr);
    groups += g_state.capacity[0] / 4;
    const int layer = static_cast<int>(rng() % 3);
    const int32_t count = g_state.capacity[layer];  // full: the tick spawns nothing
    g_state.count[layer] = count;
    // Speed and wind are written straight into the state, past the limits "s" applies, so every
    // layer meets the whole range.
    g_state.fallSpeed[layer] = std::uniform_int_distribution<int32_t>(1, 400)(rng);
    // A few columns more than the field, so that some winds need reducing: in a field 100 wide,
    // 103 acts as 3.
    const int32_t reach = g_state.fieldWidth + 3;
    g_state.windStep[layer] = round % 7 == 0 ? std::uniform_int_distribution<int32_t>(-reach, reach)(rng)
                                             : std::uniform_int_distribution<int32_t>(-20, 20)(rng);
    g_state.stopping = round % 3 == 0;
    const bool edges = round % 4 == 0;
    for (int32_t j = 0; j < count; ++j) {
      const auto x = static_cast<uint16_t>(edges ? rng() : rng() % static_cast<uint32_t>(g_state.fieldWidth));
      // The + 1 includes the row equal to the field height, which is still inside.
      const auto y =
          static_cast<uint16_t>(edges ? rng() : rng() % static_cast<uint32_t>(g_state.fieldHeight + 1));
      g_state.flakes[layer][j] =
          Flake{x, y, static_cast<uint32_t>(rng() % 360) | (rng() % 8 == 0 ? kRetiredBit : 0)};
    }
    g_state.liveCount = 1 << 20;
    // Keeps the state between 1 and 2147483646; a multiplying generator would never leave 0.
    g_state.randomState = rng() % 2147483646u + 1;
    const std::vector<Flake> before(g_state.flakes[layer], g_state.flakes[layer] + count);
    const uint32_t randomState = g_state.randomState;

    for (int tick = 0; tick < 3; ++tick) UpdateLayer(layer);
    const std::vector<Flake> got(g_state.flakes[layer], g_state.flakes[layer] + count);
    const int32_t gotLive = g_state.liveCount;
    const uint32_t gotRandom = g_state.randomState;

    std::vector<Flake> want = before;
    // Both runs must start from the same live count and random state, since PlainMoves changes
    // these in g_state too. The results of the first run were saved above for that reason.
    g_state.liveCount = 1 << 20;
    g_state.randomState = randomState;
    for (int tick = 0; tick < 3; ++tick) {
      PlainMoves(want.data(), count, g_state.fallSpeed[layer], g_state.windStep[layer]);
    }
    EXPECT_EQ(gotLive, g_state.liveCount) << "round " << round;
    EXPECT_EQ(gotRandom, g_state.randomState) << "round " << round;
    for (int32_t j = 0; j < count; ++j) {
      const Flake &a = got[static_cast<size_t>(j)];
      const Flake &b = want[static_cast<size_t>(j)];
      if (a.x != b.x || a.y != b.y || a.phase != b.phase) {
        ADD_FAILURE() << "round " << round << " flake " << j << " of " << count << ", field "
                      << g_state.fieldWidth << "x" << g_state.fieldHeight << ", speed "
                      << g_state.fallSpeed[layer] << " wind " << g_state.windStep[layer] << ": got " << a.x
                      << "," << a.y << "," << a.phase << " want " << b.x << "," << b.y << "," << b.phase;
        ++failures;
        // One flake per round is enough; later ones often differ only because the random draws
        // have shifted.
        break;
      }
    }
  }
  EXPECT_GT(groups, 10000);  // the four-flake path was taken
}

TEST_F(TickTest, NoBlockIsObtainedOrReleasedWhileTickingOrDrawing) {
  Start("s,1,1,1,3,5");
  Send("f");
  // Taken after the fill, so the blocks obtained by Start do not count. At speed 1 or more, 600
  // ticks carry a flake through all 512 rows, so returning to the top and retiring are both
  // covered.
  const size_t events = fake::BlockEvents().size();
  std::vector<uint8_t> frame = testhost::MakeFrame();
  const DrawRect all{0, 0, 640, 480};
  for (int i = 0; i < 600; ++i) {
    Timer();
    if (i % 100 == 0) Draw(frame.data(), &all);
  }
  Send("h");
  for (int i = 0; i < 600; ++i) Timer();
  EXPECT_EQ(fake::BlockEvents().size(), events);
  EXPECT_EQ(fake::Blocks().failed, 0);
}

}  // namespace
