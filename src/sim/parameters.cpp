#include "sim/parameters.h"

#include "core/numeric.h"
#include "core/state.h"
#include "platform/platform.h"
#include "render/draw.h"

void SetParameters(int32_t interval, int32_t speed, int32_t wind, int32_t amplitude, int32_t step) {
  const FlakefallLayers layers = FlakefallDeriveLayers(interval, speed, wind, amplitude, step);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    g_state.spawnInterval[layer] = layers.spawnInterval[layer];
    g_state.fallSpeed[layer] = layers.fallSpeed[layer];
    g_state.windStep[layer] = layers.windStep[layer];
    g_state.swayAmplitude[layer] = layers.swayAmplitude[layer];
  }
  g_state.swayStep = layers.swayStep;
  DeriveSwayOffsets();
  AllocateFlakeStorage();
}

void DeriveSwayOffsets() {
  for (int layer = 0; layer < kLayerCount; ++layer) {
    for (int32_t angle = 0; angle < 360; ++angle) {
      g_state.swayOffset[layer][angle] = SineOffset(angle, g_state.swayAmplitude[layer]);
    }
  }
}

void AllocateFlakeStorage() {
  if (g_state.spriteWidth[0] == 0 || g_state.spawnInterval[0] == 0) return;

  size_t slots = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    // Flakes in flight at once: one starts every interval and each needs
    // fieldHeight / speed ticks to cross the field.
    const double ticksPerFlake =
        static_cast<double>(g_state.fallSpeed[layer]) * static_cast<double>(g_state.spawnInterval[layer]);
    g_state.capacity[layer] = RoundToInt(static_cast<double>(g_state.fieldHeight) / ticksPerFlake) + 2;
    slots += static_cast<size_t>(g_state.capacity[layer]);
  }
  EmptyLayers();

  // The new block first, then the old one goes, whether or not that worked.
  // After the slots, the draw pass's scratch for sorting flakes into bands.
  const size_t size = slots * sizeof(Flake) + DrawScratchBytes(slots, g_state.screenHeight);
  void *block = ObtainBlock(size);
  ReleaseBlock(g_state.flakeBlock, g_state.flakeBlockSize);
  g_state.flakeBlock = block;
  g_state.flakeBlockSize = block != nullptr ? size : 0;

  Flake *next = static_cast<Flake *>(block);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    g_state.flakes[layer] = next;
    if (next != nullptr) next += g_state.capacity[layer];
  }
}
