#include "core/state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_platform.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::MakePicture;
using testhost::Send;

TEST(ReleaseAll, OnAnEmptyStateTouchesOnlyCountsAndFlags) {
  testhost::StartPlugin();
  g_state.stopping = true;
  g_state.liveCount = 5;
  g_state.paused = true;
  PluginState expected;
  std::memcpy(static_cast<void *>(&expected), &g_state, sizeof g_state);
  expected.stopping = false;
  expected.liveCount = 0;
  ReleaseAll();
  EXPECT_EQ(std::memcmp(&expected, &g_state, sizeof g_state), 0);
}

TEST(ReleaseAll, ReleasesBothBlocksAndKeepsTheSettings) {
  testhost::StartPlugin();
  AddPicture("p", MakePicture(8, 8, 1, {{3, 3, 2}}));
  Send("s,4,4,1,3,5");
  Send("i,p,p,p");
  Send("f");
  Timer();
  const int32_t capacity = g_state.capacity[2];
  const uint32_t ticks = g_state.tickCount;
  Send("x");
  EXPECT_EQ(fake::LiveBlocks(), 0);
  EXPECT_EQ(g_state.spriteBlock, nullptr);
  EXPECT_EQ(g_state.flakeBlock, nullptr);
  EXPECT_EQ(Send("n"), 0);
  EXPECT_EQ(g_state.capacity[2], capacity);
  EXPECT_EQ(g_state.tickCount, ticks);
  EXPECT_EQ(g_state.swayAngle, 5);
  EXPECT_EQ(g_state.spawnInterval[0], 4);

  // A lone "s" brings flake storage back (the sizes survived), no pictures.
  Send("s,4,4,1,3,5");
  EXPECT_NE(g_state.flakeBlock, nullptr);
  EXPECT_EQ(g_state.spriteBlock, nullptr);
  // A lone "i" brings both back with the surviving parameters.
  Send("x");
  Send("i,p,p,p");
  EXPECT_NE(g_state.flakeBlock, nullptr);
  EXPECT_NE(g_state.spriteBlock, nullptr);
  Finalize();
  EXPECT_EQ(fake::LiveBlocks(), 0);
}

// A host that calls Initialize twice (here on an unusable screen, which
// leaves the plug-in inert) must not be left with blocks nothing releases.
TEST(Initialize, AgainReleasesBothBlocks) {
  testhost::StartPlugin();
  AddPicture("p", MakePicture(8, 8, 1, {{3, 3, 2}}));
  Send("s,4,4,1,3,5");
  Send("i,p,p,p");
  Send("f");
  ASSERT_EQ(fake::LiveBlocks(), 2);
  g_state.screenWidth = 0;
  fake::RegisterHostFunction("VelmGetWindowSize", nullptr);
  Initialize();
  EXPECT_EQ(fake::LiveBlocks(), 0);
  EXPECT_EQ(Send("n"), 0);
}

}  // namespace
