#include "sim/tick.h"

#include "core/numeric.h"
#include "core/state.h"

namespace {

constexpr uint32_t kPhaseHighBits = 0x7F00u;  // cleared on retirement

void RetireFlake(Flake &flake) {
  flake.x = 0;
  flake.y = 0;
  flake.phase = (flake.phase & ~kPhaseHighBits) | kRetiredBit;
  --g_state.liveCount;
}

}  // namespace

void UpdateLayer(int layer) {
  Flake *flakes = g_state.flakes[layer];
  if (flakes == nullptr) return;

  const int32_t fieldWidth = g_state.fieldWidth;
  const int32_t fieldHeight = g_state.fieldHeight;
  const int32_t speed = g_state.fallSpeed[layer];
  int32_t wind = g_state.windStep[layer];
  // A step wider than the field is the same motion as its remainder.
  if (wind > fieldWidth || wind < -fieldWidth) wind %= fieldWidth;

  const int32_t count = g_state.count[layer];
  for (int32_t j = 0; j < count; ++j) {
    Flake &flake = flakes[j];
    const int32_t newY = static_cast<int32_t>(flake.y) + speed;
    if (newY <= fieldHeight) {
      flake.y = static_cast<uint16_t>(newY);
      flake.x = static_cast<uint16_t>(WrapColumn(static_cast<int32_t>(flake.x) + wind, fieldWidth));
    } else if (!g_state.stopping) {
      flake.x = static_cast<uint16_t>(NextRandom(static_cast<uint32_t>(fieldWidth)));
      flake.y = 0;
    } else if ((flake.phase & kRetiredBit) == 0) {
      RetireFlake(flake);
    }
  }

  const uint32_t spawnTick = g_state.tickCount & 0xFFFFu;
  if (!g_state.stopping && spawnTick % static_cast<uint32_t>(g_state.spawnInterval[layer]) == 0 &&
      count < g_state.capacity[layer]) {
    Flake &flake = flakes[count];
    g_state.count[layer] = count + 1;
    flake.x = static_cast<uint16_t>(NextRandom(static_cast<uint32_t>(fieldWidth)));
    flake.y = 0;
    flake.phase = NextRandom(360);
    ++g_state.liveCount;
  }
}

int32_t RunTick() {
  if (g_state.paused) return 1;
  for (int layer = kLayerCount - 1; layer >= 0; --layer) UpdateLayer(layer);
  ++g_state.tickCount;
  g_state.swayAngle += g_state.swayStep;
  if (g_state.swayAngle >= 360) g_state.swayAngle -= 360;
  return 1;
}
