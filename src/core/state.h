// The plug-in's state record. It starts at all zeros when the library is
// loaded and lives until it is unloaded; every operation reads and writes it.
// Beside it lives one more, the render cache (render/sprite_cache.h:
// g_spriteCache), which only render/ reads and which holds nothing the
// pictures do not give again.
#ifndef FLAKEFALL_STATE_H
#define FLAKEFALL_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "flakefall.h"

enum { kLayerCount = 3, kSineTableSize = 90 };

// The largest value a flake's 16-bit position holds: screens and pictures
// wider or taller than this can never be placed.
constexpr int32_t kMaxPosition = 65535;

// Retiring a flake sets this bit of its phase.
constexpr uint32_t kRetiredBit = 0x8000u;

struct Flake {
  uint16_t x;      // field column: screen column + maxSpriteWidth, before sway
  uint16_t y;      // screen row of the sprite's lowest row
  uint32_t phase;  // own sway phase in degrees, or kRetiredBit set
};

struct PluginState {
  AllocDIBFn allocDIB;
  FreeDIBFn freeDIB;
  float sineTable[kSineTableSize];
  int32_t screenWidth;
  int32_t screenHeight;
  int32_t fieldWidth;
  int32_t fieldHeight;
  int32_t maxSpriteWidth;
  int32_t maxSpriteHeight;
  int32_t rowStride;
  int32_t spriteWidth[kLayerCount];
  int32_t spriteHeight[kLayerCount];
  int32_t count[kLayerCount];
  int32_t capacity[kLayerCount];
  int32_t fallSpeed[kLayerCount];
  int32_t spawnInterval[kLayerCount];
  int32_t windStep[kLayerCount];
  float swayAmplitude[kLayerCount];
  int32_t swayOffset[kLayerCount][360];  // by angle: the layer's amplitude times its sine, rounded
  int32_t swayStep;
  int32_t swayAngle;
  uint32_t tickCount;
  int32_t liveCount;
  Flake *flakes[kLayerCount];
  // Read only while "i" loads pictures, to prepare them for drawing
  // (render/prepare.h); Draw never reads them.
  uint32_t *spritePixels[kLayerCount];
  uint32_t randomState;
  bool stopping;
  bool paused;

  // Set by Initialize when all three host services and a usable screen size
  // were found; without it the plug-in stays inert.
  bool hostReady;

  // Set while a host service runs (core/services.h). A host that calls back
  // into the exports from there must not move the blocks the waiting code
  // holds: the calls are ignored ("n" still answers), and a Finalize is put
  // off until the outermost export returns (releasePending).
  bool inHostCall;
  bool releasePending;

  // The two owned blocks; layer 0's spritePixels and flakes are their starts.
  // The sprite block also holds the render cache, after all three layers'
  // pixels.
  void *spriteBlock;
  size_t spriteBlockSize;
  void *flakeBlock;
  size_t flakeBlockSize;
};

extern PluginState g_state;

// All layers emptied: counts to 0, stopping cleared, no live flakes.
void EmptyLayers();

// EmptyLayers, then both blocks released. Sizes, parameters, capacities, the
// sway angle, the tick count, paused and the generator survive.
void ReleaseAll();

#endif
