// The fill ("f") against the plain way of running its ticks: every layer's
// update called (capacity - count) * interval times, one tick each. The two
// must leave byte-identical flakes, counts, tick count and generator, from
// any state a host can reach; and the fill must stay quick on tall fields.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "flakefall.h"
#include "sim/tick.h"
#include "test_host.h"

namespace {

using testhost::Send;

void FillStepByStep() {
  if (g_state.flakeBlock == nullptr) return;
  if (g_state.stopping) EmptyLayers();
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    const uint32_t repeats = static_cast<uint32_t>(g_state.capacity[layer] - g_state.count[layer]) *
                             static_cast<uint32_t>(g_state.spawnInterval[layer]);
    for (uint32_t i = 0; i < repeats; ++i) {
      UpdateLayer(layer);
      ++g_state.tickCount;
    }
  }
}

struct Outcome {
  std::vector<uint8_t> flakes;
  int32_t count[kLayerCount];
  int32_t liveCount;
  uint32_t tickCount;
  uint32_t randomState;
  int32_t swayAngle;
  bool stopping;
};

Outcome Capture() {
  Outcome outcome{};
  const uint8_t *block = static_cast<const uint8_t *>(g_state.flakeBlock);
  if (block != nullptr) outcome.flakes.assign(block, block + g_state.flakeBlockSize);
  for (int layer = 0; layer < kLayerCount; ++layer) outcome.count[layer] = g_state.count[layer];
  outcome.liveCount = g_state.liveCount;
  outcome.tickCount = g_state.tickCount;
  outcome.randomState = g_state.randomState;
  outcome.swayAngle = g_state.swayAngle;
  outcome.stopping = g_state.stopping;
  return outcome;
}

// Names the first difference, empty when there is none.
std::string Difference(const Outcome &fast, const Outcome &plain) {
  for (int layer = 0; layer < kLayerCount; ++layer) {
    if (fast.count[layer] != plain.count[layer]) return "count of layer " + std::to_string(layer);
  }
  if (fast.liveCount != plain.liveCount) return "liveCount";
  if (fast.tickCount != plain.tickCount) return "tickCount";
  if (fast.randomState != plain.randomState) return "randomState";
  if (fast.swayAngle != plain.swayAngle) return "swayAngle";
  if (fast.stopping != plain.stopping) return "stopping";
  for (size_t i = 0; i < fast.flakes.size(); ++i) {
    if (fast.flakes[i] != plain.flakes[i]) {
      const size_t slot = i / sizeof(Flake);
      const Flake *a = reinterpret_cast<const Flake *>(fast.flakes.data()) + slot;
      const Flake *b = reinterpret_cast<const Flake *>(plain.flakes.data()) + slot;
      return "slot " + std::to_string(slot) + ": (" + std::to_string(a->x) + "," + std::to_string(a->y) +
             "," + std::to_string(a->phase) + ") instead of (" + std::to_string(b->x) + "," +
             std::to_string(b->y) + "," + std::to_string(b->phase) + ")";
    }
  }
  return {};
}

// Runs "f" and the plain fill from the same state and compares them.
std::string CompareFills() {
  const PluginState before = g_state;
  const Outcome start = Capture();
  Send("f");
  const Outcome fast = Capture();
  g_state = before;
  if (!start.flakes.empty()) std::memcpy(g_state.flakeBlock, start.flakes.data(), start.flakes.size());
  FillStepByStep();
  return Difference(fast, Capture());
}

struct Scene {
  int32_t screenWidth;
  int32_t screenHeight;
  int32_t pictureWidth;
  int32_t pictureHeight;
  std::string parameters;
};

void StartScene(const Scene &scene) {
  testhost::Options options;
  options.screenWidth = scene.screenWidth;
  options.screenHeight = scene.screenHeight;
  testhost::StartPlugin(options);
  testhost::AddPicture("p", testhost::MakePicture(scene.pictureWidth, scene.pictureHeight, 1, {{0, 0, 2}}));
  Send(scene.parameters);
  Send("i,p,p,p");
}

std::string Describe(const Scene &scene, const std::string &before) {
  return std::to_string(scene.screenWidth) + "x" + std::to_string(scene.screenHeight) + " screen, " +
         std::to_string(scene.pictureWidth) + "x" + std::to_string(scene.pictureHeight) + " pictures, \"" +
         scene.parameters + "\", then " + before;
}

TEST(FillTest, MatchesTheTicksRunOneByOneOnRandomStates) {
  std::mt19937 random(20261218);
  const auto between = [&random](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int round = 0; round < 400; ++round) {
    Scene scene{};
    // Mostly small fields, where every rule is met often; some tall ones
    // with few slots, up to and past 65535 rows.
    const bool tall = round % 8 == 7;
    scene.screenWidth = between(1, round % 3 == 0 ? 4 : 700);
    scene.screenHeight = tall ? between(60000, 65535) : between(1, 600);
    scene.pictureWidth = between(1, 40);
    scene.pictureHeight = tall ? between(1, 12) : between(1, 40);
    const int32_t interval = tall ? between(200, 319) : between(0, 12);
    const int32_t speed = tall ? between(1, 319) : between(0, 40);
    const int32_t wind = between(-340, 340);
    scene.parameters = "s," + std::to_string(interval) + "," + std::to_string(speed) + "," +
                       std::to_string(wind) + ",3," + std::to_string(between(0, 359));
    StartScene(scene);

    // A state a host can reach: some ticks, maybe a fill, maybe stopping,
    // a tick count close to the 16-bit spawn wrap.
    std::string before;
    g_state.tickCount = static_cast<uint32_t>(between(0, 3) * 65536 - between(0, 40));
    before += "tick " + std::to_string(g_state.tickCount);
    const int ticks = between(0, 400);
    for (int i = 0; i < ticks; ++i) Timer();
    before += ", " + std::to_string(ticks) + " ticks";
    if (between(0, 3) == 0) {
      Send("f");
      before += ", f";
      const int more = between(0, 300);
      for (int i = 0; i < more; ++i) Timer();
      before += ", " + std::to_string(more) + " ticks";
    }
    if (between(0, 4) == 0) {
      Send("h");
      const int more = between(0, 200);
      for (int i = 0; i < more; ++i) Timer();
      before += ", h, " + std::to_string(more) + " ticks";
    }
    const std::string difference = CompareFills();
    ASSERT_EQ(difference, "") << "round " << round << ": " << Describe(scene, before);
  }
}

// The edges of the fast ways: rows that wrap at 16 bits, fields at the
// 16-bit limits, widths beyond them, one-pixel screens.
TEST(FillTest, MatchesTheTicksRunOneByOneAtTheLimits) {
  const Scene scenes[] = {
      {1, 65534, 1, 1, "s,319,1,1,0,0"},    // 65535 rows: the last row a flake can reach
      {1, 65535, 1, 1, "s,319,1,1,0,0"},    // 65536 rows: rows wrap, nothing comes back
      {1, 65535, 1, 3, "s,319,3,-2,0,0"},   // 65538 rows at speed 3: some wrap, some come back
      {3, 65535, 2, 1, "s,300,319,5,0,0"},  // fast flakes on the tallest screen
      {65535, 2, 2, 2, "s,2,1,319,0,0"},    // 65537 columns: beyond 16 bits
      {65534, 3, 2, 2, "s,1,1,-319,0,0"},   // 65536 columns
      {1, 1, 1, 1, "s,1,1,1,0,0"},          // the smallest field
      {1, 1, 1, 1, "s,319,319,-319,0,0"},   // steps far larger than it
      {640, 480, 32, 32, "s,4,4,1,3,5"},    // an everyday screen
      {1, 62, 1, 1, "s,4,1,2,0,0"},         // comebacks and starts in one tick,
      {50, 1, 1, 1, "s,3,1,1,0,0"},         // and such flakes due during the fill
  };
  for (const Scene &scene : scenes) {
    for (int ticks : {0, 1, 4, 66, 700}) {
      StartScene(scene);
      for (int i = 0; i < ticks; ++i) Timer();
      EXPECT_EQ(CompareFills(), "") << Describe(scene, std::to_string(ticks) + " ticks");
    }
  }
}

// The host waits for "f" on its only thread: on the tallest field the ticks
// one by one took seconds per fill.
TEST(FillTest, StaysQuickOnTheTallestField) {
  StartScene({1, 65535, 1, 1, "s,1,1,0,0,0"});
  const auto start = std::chrono::steady_clock::now();
  Send("f");
  for (int i = 0; i < 3; ++i) {
    Send("h");
    Send("f");
  }
  StartScene({1, 65534, 1, 1, "s,1,1,0,0,0"});
  for (int i = 0; i < 3; ++i) {
    Send("f");
    for (int j = 0; j < 20; ++j) Timer();
    Send("h");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(Send("n"), g_state.capacity[0] + g_state.capacity[1] + g_state.capacity[2]);
  EXPECT_LT(seconds, 2.0);
}

}  // namespace
