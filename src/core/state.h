// The plug-in's one state record. It starts at all zeros when the library is
// loaded and lives until it is unloaded; every operation reads and writes it.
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

// One horizontal run of non-key pixels in a sprite row, in sprite columns.
struct SpriteRun {
  uint16_t start;
  uint16_t length;
};

// The moves that paint a whole sprite, worked out once per layer when the
// pictures load (PlanSprite in render/blit.h): every run split into moves of
// 16, 8, 4, 2 or 1 bytes (overlapping where a run's length asks for it),
// grouped by size. A sprite inside the draw rectangle is then painted by a
// few flat loops without a branch on a run's length, which a 32-bit build
// keeps in registers (on x86, reloads from the stack next to stores into the
// frame stall on false 4 KiB address matches, which is most of what a 32-bit
// build short of registers loses).
enum { kMoveSizes = 5, kMaxPlannedMoves = 384 };  // larger sprites go through BlitSprite
struct PlannedMove {
  uint32_t source;  // offset into the layer's sprite bytes
  int32_t target;   // offset from the frame address of the sprite's lowest left pixel
};
struct SpritePlan {
  int32_t count[kMoveSizes];  // moves of 16, 8, 4, 2 and 1 bytes, in this order
  PlannedMove moves[kMaxPlannedMoves];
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
  // Read only while "i" loads pictures, to derive the blit data below; Draw
  // never reads them.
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
  void *spriteBlock;
  size_t spriteBlockSize;
  void *flakeBlock;
  size_t flakeBlockSize;

  // Blit data derived from the sprite pixels at load time, inside spriteBlock
  // after all three layers' pixels: each sprite as packed 3-byte pixels, and
  // per row the runs of non-key pixels (row r's runs are
  // spriteRuns[spriteRowRuns[r]] up to spriteRuns[spriteRowRuns[r + 1]]).
  uint8_t *spriteBytes[kLayerCount];
  uint32_t *spriteRowRuns[kLayerCount];
  SpriteRun *spriteRuns[kLayerCount];
  // Each layer's plan, when spritePlanned says it has one.
  SpritePlan spritePlan[kLayerCount];
  bool spritePlanned[kLayerCount];
};

extern PluginState g_state;

// All layers emptied: counts to 0, stopping cleared, no live flakes.
void EmptyLayers();

// EmptyLayers, then both blocks released. Sizes, parameters, capacities, the
// sway angle, the tick count, paused and the generator survive.
void ReleaseAll();

#endif
