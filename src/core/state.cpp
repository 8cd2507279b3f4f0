/*
 * Defines the shared state record and two resets, the fuller one built on the lighter.
 */
#include "core/state.h"

#include "platform/platform.h"

PluginState g_state;

void EmptyLayers() {
  for (int layer = 0; layer < kLayerCount; ++layer) g_state.count[layer] = 0;
  g_state.stopping = false;
  g_state.liveCount = 0;
}

void ReleaseAll() {
  EmptyLayers();
  ReleaseBlock(g_state.spriteBlock, g_state.spriteBlockSize);
  ReleaseBlock(g_state.flakeBlock, g_state.flakeBlockSize);
  g_state.spriteBlock = nullptr;
  g_state.spriteBlockSize = 0;
  g_state.flakeBlock = nullptr;
  g_state.flakeBlockSize = 0;
  // These point into the blocks just released, so they must be cleared with them.
  for (int layer = 0; layer < kLayerCount; ++layer) {
    g_state.spritePixels[layer] = nullptr;
    g_state.flakes[layer] = nullptr;
  }
}
