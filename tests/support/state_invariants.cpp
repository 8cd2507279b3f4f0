/*
 * Compares g_state with the fake platform's block counts and stops at the first mismatch. Block
 * ownership and null pointers are checked first, because the flake walk that follows dereferences
 * the layer pointers. That walk runs only when a flake block exists, and recounts the flakes
 * instead of relying on the stored total.
 */
#include "state_invariants.h"

#include <cstddef>

#include "core/state.h"
#include "fake_platform.h"
#include "render/draw.h"

// Expands to a bare if, so an else written straight after it would bind to this one; keep braces
// around it in if/else chains.
#define REQUIRE(condition) \
  if (!(condition)) return #condition

namespace {

std::string BrokenFlakeInvariant(const PluginState &s) {
  REQUIRE(static_cast<const void *>(s.flakes[0]) == s.flakeBlock);
  // The layers lie end to end: with capacities 4 and 6, layer 1 starts at slot 4 and layer 2 at
  // slot 10.
  REQUIRE(s.flakes[1] == s.flakes[0] + s.capacity[0] && s.flakes[2] == s.flakes[1] + s.capacity[1]);
  // The slots, then the draw pass's scratch for sorting them into bands.
  const auto slots = static_cast<size_t>(s.capacity[0] + s.capacity[1] + s.capacity[2]);
  REQUIRE(slots * sizeof(Flake) + DrawScratchBytes(slots, s.screenHeight) == s.flakeBlockSize);
  int32_t live = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    REQUIRE(s.capacity[layer] >= 2 && s.spawnInterval[layer] >= 1 && s.fallSpeed[layer] >= 1);
    REQUIRE(s.count[layer] >= 0 && s.count[layer] <= s.capacity[layer]);
    for (int32_t j = 0; j < s.count[layer]; ++j) {
      const Flake &flake = s.flakes[layer][j];
      if ((flake.phase & kRetiredBit) != 0) {
        REQUIRE(s.stopping);  // retired flakes are in use only while stopping
      } else {
        // Retired flakes still take up slots within count, but liveCount leaves them out.
        ++live;
        REQUIRE(flake.phase < 360);
      }
      REQUIRE(flake.x < s.fieldWidth);
      REQUIRE(flake.y <= s.fieldHeight);
    }
  }
  REQUIRE(live == s.liveCount);
  return {};
}

}  // namespace

std::string BrokenInvariant(const InvariantOptions &options) {
  const PluginState &s = g_state;
  REQUIRE(s.swayAngle >= 0 && s.swayAngle < 360);
  if (!options.fieldMayExceedLimit) REQUIRE(s.fieldWidth <= kMaxPosition && s.fieldHeight <= kMaxPosition);
  REQUIRE(fake::Blocks().badReleases == 0);
  // Each non-null pointer adds one, so the expected number is 0, 1 or 2.
  REQUIRE(fake::LiveBlocks() == (s.spriteBlock != nullptr) + (s.flakeBlock != nullptr));
  REQUIRE(s.spriteBlock == nullptr || s.spriteBlockSize != 0);
  REQUIRE(s.flakeBlock == nullptr || s.flakeBlockSize != 0);
  if (!s.hostReady) REQUIRE(s.spriteBlock == nullptr && s.flakeBlock == nullptr);

  for (int layer = 0; layer < kLayerCount; ++layer) {
    REQUIRE((s.spriteBlock == nullptr) == (s.spritePixels[layer] == nullptr));
    REQUIRE((s.flakeBlock == nullptr) == (s.flakes[layer] == nullptr));
  }
  if (s.spriteBlock != nullptr) REQUIRE(static_cast<void *>(s.spritePixels[0]) == s.spriteBlock);
  if (s.flakeBlock == nullptr) {
    for (int layer = 0; layer < kLayerCount; ++layer) REQUIRE(s.count[layer] == 0);
    REQUIRE(s.liveCount == 0);
    return {};
  }
  return BrokenFlakeInvariant(s);
}
