/*
 * Checks how one set of parameters is turned into per-layer values and then into the size of the
 * flake storage. Some tests call SetParameters or AllocateFlakeStorage directly, the others send
 * the text commands a host would, and the results are read from the shared g_state. Tests that use
 * that state call StartPlugin first. Storage appears once both "s" and "i" have been handled, in
 * either order, and a later "s" replaces it; the fake platform's block events show in which order
 * that happens.
 */
#include "sim/parameters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/state.h"
#include "fake_platform.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::MakePicture;
using testhost::Send;

// Three pictures up to 32 high on a 640x480 screen: fieldHeight 512.
void LoadPictures() {
  // The pictures must be added before "i" names them. Only the tallest sets the field height: 480
  // + 32 = 512.
  AddPicture("near", MakePicture(32, 32, 0x010203));
  AddPicture("mid", MakePicture(16, 20, 0x010203));
  AddPicture("far", MakePicture(8, 8, 0x010203));
  Send("i,near,mid,far");
}

TEST(FlakefallLayerShare, ScalesTheFartherLayers) {
  struct Case {
    int32_t v, minimum, near, middle, far;
  };
  // Shares are cut toward zero, not rounded down: 3 gives 2.4 -> 2 and 1.92 -> 1, and -1 gives 0
  // rather than -1. The minimum then lifts a share of 0 to 1, but a minimum of 0 leaves negative
  // values such as -8 alone.
  const Case cases[] = {
      {1, 1, 1, 1, 1},   {1, 0, 1, 0, 0},       {3, 1, 3, 2, 1},         {5, 1, 5, 4, 3},
      {10, 1, 10, 8, 6}, {100, 1, 100, 80, 64}, {319, 1, 319, 255, 204}, {-10, 0, -10, -8, -6},
      {-1, 0, -1, 0, 0}, {0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FlakefallLayerShare(c.v, c.minimum, 0), c.near) << c.v;
    EXPECT_EQ(FlakefallLayerShare(c.v, c.minimum, 1), c.middle) << c.v;
    EXPECT_EQ(FlakefallLayerShare(c.v, c.minimum, 2), c.far) << c.v;
  }
}

TEST(SetParameters, AmplitudesAreSinglePrecisionProductsRoundedOnce) {
  testhost::StartPlugin();
  SetParameters(1, 1, 0, 10, 0);
  EXPECT_EQ(g_state.swayAmplitude[0], 10.0f);
  EXPECT_EQ(g_state.swayAmplitude[1], 8.0f);
  // 10 * 0.64f lies halfway between two floats and goes to the even one.
  EXPECT_EQ(static_cast<double>(g_state.swayAmplitude[2]), 6.39999961853027343750);
  SetParameters(1, 1, 0, -3, 0);
  // The product is exact in double, so the cast is the single rounding that the amplitude must
  // match.
  EXPECT_EQ(g_state.swayAmplitude[1], static_cast<float>(-3.0 * static_cast<double>(0.8f)));
}

TEST(SetParameters, AllZeroMeansSlowestStraightFall) {
  testhost::StartPlugin();
  // Interval and speed are raised to 1, which also keeps the capacity's divisor, interval times
  // speed, from being 0. Wind and sway may stay 0.
  SetParameters(0, 0, 0, 0, 0);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    EXPECT_EQ(g_state.spawnInterval[layer], 1);
    EXPECT_EQ(g_state.fallSpeed[layer], 1);
    EXPECT_EQ(g_state.windStep[layer], 0);
    EXPECT_EQ(g_state.swayAmplitude[layer], 0.0f);
  }
  EXPECT_EQ(g_state.swayStep, 0);
}

TEST(AllocateFlakeStorage, SizesEachLayerFromTheFieldHeight) {
  testhost::StartPlugin();
  LoadPictures();
  // The shares of 4 are 4, 3 and 2, for interval and speed alike, hence the divisors 16, 9 and 4
  // below.
  Send("s,4,4,0,0,0");
  ASSERT_EQ(g_state.fieldHeight, 512);
  EXPECT_EQ(g_state.capacity[0], 34);   // 512 / 16 + 2
  EXPECT_EQ(g_state.capacity[1], 59);   // round(512 / 9) + 2
  EXPECT_EQ(g_state.capacity[2], 130);  // 512 / 4 + 2
  ASSERT_NE(g_state.flakeBlock, nullptr);
  EXPECT_EQ(g_state.flakes[0], g_state.flakeBlock);
  EXPECT_EQ(g_state.flakes[1], g_state.flakes[0] + 34);
  EXPECT_EQ(g_state.flakes[2], g_state.flakes[1] + 59);
  // After the slots, the draw pass's scratch: two band entries of 8 bytes a
  // slot, and an index for each layer of 480 / 16 + 1 bands, plus one.
  EXPECT_EQ(g_state.flakeBlockSize,
            (34u + 59u + 130u) * sizeof(Flake) + 2 * 223u * 8u + (3u * 31u + 1u) * 4u);
}

TEST(AllocateFlakeStorage, RoundsTiesToEvenAndNeverGoesBelowTwo) {
  testhost::StartPlugin();
  // No picture is loaded here, so a width is set by hand, and the allocation is called directly to
  // use exactly the values of each case.
  g_state.spriteWidth[0] = 1;
  struct Case {
    int32_t fieldHeight, speed, interval, capacity;
  };
  // 9 / 2 = 4.5 goes to 4 and 11 / 2 = 5.5 goes to 6, each plus 2. A quotient near 0 still leaves
  // the two extra slots.
  const Case cases[] = {{9, 2, 1, 6}, {11, 2, 1, 8}, {1, 319, 319, 2}, {0, 1, 1, 2}, {65535, 1, 1, 65537}};
  for (const Case &c : cases) {
    g_state.fieldHeight = c.fieldHeight;
    for (int layer = 0; layer < kLayerCount; ++layer) {
      g_state.fallSpeed[layer] = c.speed;
      g_state.spawnInterval[layer] = c.interval;
    }
    AllocateFlakeStorage();
    EXPECT_EQ(g_state.capacity[0], c.capacity) << c.fieldHeight;
  }
}

TEST(AllocateFlakeStorage, WaitsForBothPicturesAndParameters) {
  testhost::StartPlugin();
  Send("s,4,4,1,3,5");
  EXPECT_EQ(g_state.flakeBlock, nullptr);
  EXPECT_EQ(fake::Blocks().obtained, 0);
  LoadPictures();
  EXPECT_NE(g_state.flakeBlock, nullptr);
  EXPECT_NE(g_state.spriteBlock, nullptr);
}

TEST(AllocateFlakeStorage, ObtainsTheNewBlockBeforeReleasingTheOld) {
  testhost::StartPlugin();
  LoadPictures();
  Send("s,4,4,0,0,0");
  // A block of the same size, which a release-first order could hand back at
  // the same address, and a larger one.
  for (const char *text : {"s,4,4,0,0,0", "s,2,2,0,0,0"}) {
    SCOPED_TRACE(text);
    const void *old = g_state.flakeBlock;
    const size_t oldSize = g_state.flakeBlockSize;
    const size_t before = fake::BlockEvents().size();
    Send(text);
    using Event = fake::BlockEvent;
    // Only the events after the mark count, leaving out the blocks obtained during setup.
    const std::vector<Event> events(fake::BlockEvents().begin() + static_cast<std::ptrdiff_t>(before),
                                    fake::BlockEvents().end());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].kind == Event::kObtain && events[0].block == g_state.flakeBlock &&
                events[0].size == g_state.flakeBlockSize);
    EXPECT_TRUE(events[1].kind == Event::kRelease && events[1].block == old && events[1].size == oldSize);
    EXPECT_EQ(fake::LiveBlocks(), 2);
  }
  EXPECT_EQ(fake::PeakLiveBlocks(), 3);  // the sprites, the old and the new flake block
}

TEST(AllocateFlakeStorage, AFailedReplacementLeavesNoStorageButKeepsCapacities) {
  testhost::StartPlugin();
  LoadPictures();
  Send("s,4,4,0,0,0");
  Send("f");
  // Armed only after the first storage exists, so the failure hits the replacement.
  fake::FailNextObtains(1);
  Send("s,2,2,0,0,0");
  EXPECT_EQ(g_state.flakeBlock, nullptr);
  for (int layer = 0; layer < kLayerCount; ++layer) EXPECT_EQ(g_state.flakes[layer], nullptr);
  // This is the new parameters' capacity; the old near layer had 34 slots. A nonzero capacity
  // therefore doesn't prove that there is storage.
  EXPECT_EQ(g_state.capacity[0], 130);  // 512 / 4 + 2
  EXPECT_EQ(fake::LiveBlocks(), 1);     // only the sprites remain
  EXPECT_EQ(Send("n"), 0);
  Send("f");
  EXPECT_EQ(Send("n"), 0);
  const uint32_t ticks = g_state.tickCount;
  Timer();
  EXPECT_EQ(g_state.tickCount, ticks + 1);  // the tick still counts
}

TEST(SetParameters, ASecondSetEmptiesTheFieldButKeepsTheRhythm) {
  testhost::StartPlugin();
  LoadPictures();
  Send("s,4,4,1,3,5");
  Send("f");
  for (int i = 0; i < 7; ++i) Timer();
  const uint32_t ticks = g_state.tickCount;
  const int32_t angle = g_state.swayAngle;
  ASSERT_GT(Send("n"), 0);
  // Sets the stopping flag, so that the check below shows "s" clearing it.
  Send("h");
  Send("s,3,3,0,0,5");
  EXPECT_EQ(Send("n"), 0);
  EXPECT_FALSE(g_state.stopping);
  for (int layer = 0; layer < kLayerCount; ++layer) EXPECT_EQ(g_state.count[layer], 0);
  EXPECT_EQ(g_state.tickCount, ticks);
  EXPECT_EQ(g_state.swayAngle, angle);
}

}  // namespace
