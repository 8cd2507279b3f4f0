#include "in_process.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "fake_platform.h"
#include "linked_plugin.h"
#include "memory_host.h"
#include "require.h"
#include "state_invariants.h"

namespace fuzzing {
namespace {

int64_t g_budget = 0;
int64_t g_bytesCharged = 0;

using StateBytes = std::array<unsigned char, sizeof(PluginState)>;
StateBytes g_before;
bool g_unchangedCall = false;  // the call under way must leave the state as it was

int64_t TotalCount() { return int64_t{g_state.count[0]} + g_state.count[1] + g_state.count[2]; }

// The flake updates "f" runs: a layer's count grows by one every interval
// from where it starts (0 after a stop) up to its capacity.
int64_t FillCost() {
  if (g_state.flakeBlock == nullptr || !g_state.hostReady) return 0;
  int64_t cost = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const int64_t start = g_state.stopping ? 0 : g_state.count[layer];
    const int64_t repeats = (g_state.capacity[layer] - start) * g_state.spawnInterval[layer];
    cost += repeats * (1 + start + (g_state.capacity[layer] - start) / 2);
  }
  return cost;
}

int64_t DrawCost(const Work &work) {
  // Checking the frame afterwards reads and copies every byte of it.
  int64_t cost = int64_t{work.screenWidth} * work.screenHeight / 8;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const int64_t columns = std::min(g_state.spriteWidth[layer], work.rect.right - work.rect.left);
    const int64_t rows = std::min(g_state.spriteHeight[layer], work.rect.bottom - work.rect.top);
    cost += g_state.count[layer] * (1 + std::max<int64_t>(columns, 0) * std::max<int64_t>(rows, 0) / 4);
  }
  return cost;
}

bool Spend(int64_t cost) {
  if (cost > g_budget) return false;
  g_budget -= cost;
  return true;
}

bool Allow(const Work &work) {
  switch (work.kind) {
    case Work::kOperation:
      return g_budget > 0;
    case Work::kFill:
      return Spend(FillCost());
    case Work::kTick:
      return Spend(TotalCount() + 3);
    case Work::kInitialize:
      // The sine table, and the old and the new frame checked and set up.
      return Spend(5000 + (int64_t{work.screenWidth} * work.screenHeight +
                           int64_t{std::max(work.rect.right, 1)} * std::max(work.rect.bottom, 1)) /
                              4);
    default:
      return Spend(DrawCost(work));
  }
}

StateBytes Snapshot() {
  StateBytes bytes;
  std::memcpy(bytes.data(), static_cast<const void *>(&g_state), bytes.size());
  return bytes;
}

}  // namespace

Target InProcessTarget(const InProcessOptions &options) {
  Target target;
  target.reset = [] {
    ReleaseAll();
    std::memset(static_cast<void *>(&g_state), 0, sizeof g_state);
    fake::ResetPlatform();
    g_budget = kWorkBudget;
    g_bytesCharged = 0;
    return LinkedPluginApi();
  };
  target.offerServices = [](bool windowSize, bool allocDIB, bool freeDIB) {
    fake::RegisterHostFunction("VelmGetWindowSize",
                               windowSize ? reinterpret_cast<void *>(&hostside::HostGetWindowSize) : nullptr);
    fake::RegisterHostFunction("AllocDIB",
                               allocDIB ? reinterpret_cast<void *>(&hostside::HostAllocDIB) : nullptr);
    fake::RegisterHostFunction("FreeDIB",
                               freeDIB ? reinterpret_cast<void *>(&hostside::HostFreeDIB) : nullptr);
  };
  target.freeDIBSeed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&hostside::HostFreeDIB));
  if (options.controlBlocks) {
    target.controlBlocks = [](int failures, int64_t limit) {
      if (failures >= 0) fake::FailNextObtains(failures);
      if (limit >= 0) fake::LimitBlockSize(static_cast<size_t>(limit));
    };
  }
  target.allow = &Allow;
  if (options.replaceSeed) {
    const uint32_t seed = options.seed;
    target.afterInitialize = [seed] { g_state.randomState = seed; };
  }
  target.afterMessage = [](const std::string &text, int32_t cell, const HostView & /*view*/) {
    if (!text.empty() && text[0] == 'n') REQUIRE(cell == g_state.liveCount);
    // What a message may have cost: storage rebuilt, pictures converted.
    g_budget -= int64_t{g_state.capacity[0]} + g_state.capacity[1] + g_state.capacity[2];
    g_budget -= static_cast<int64_t>(g_state.spriteBlockSize / 4);
    g_budget -= hostside::Log().bytesIssued - g_bytesCharged;
    g_bytesCharged = hostside::Log().bytesIssued;
  };
  // Drawing changes nothing, and neither does a tick while paused or from
  // inside a host service.
  target.beforeCall = [](bool isDraw, const HostView &view) {
    g_unchangedCall = isDraw || g_state.paused || view.insideServiceCallback;
    if (g_unchangedCall) g_before = Snapshot();
  };
  target.afterCall = [](bool /*wasDraw*/, const HostView & /*view*/) {
    if (g_unchangedCall) REQUIRE(Snapshot() == g_before);
  };
  target.afterOperation = [](const HostView &view) {
    InvariantOptions invariants;
    invariants.fieldMayExceedLimit = view.fieldBeyondLimit;
    const std::string broken = BrokenInvariant(invariants);
    if (!broken.empty()) {
      std::fprintf(stderr, "in-process check: state invariant broken: %s\n", broken.c_str());
      std::abort();
    }
    const bool ready =
        view.usableScreen && view.servicesOffered[0] && view.servicesOffered[1] && view.servicesOffered[2];
    REQUIRE(g_state.hostReady == ready);
    REQUIRE(!g_state.inHostCall);
    // A Finalize from inside a service has released everything, exactly once.
    if (view.releasedByService) {
      REQUIRE(g_state.spriteBlock == nullptr && g_state.flakeBlock == nullptr);
      REQUIRE(!g_state.releasePending && g_state.liveCount == 0);
      REQUIRE(fake::LiveBlocks() == 0 && fake::Blocks().badReleases == 0);
    }
  };
  return target;
}

}  // namespace fuzzing
