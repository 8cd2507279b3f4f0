#include "sim/parameters.h"

#include "core/numeric.h"
#include "core/state.h"
#include "platform/platform.h"

namespace {

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// amplitude * factor, formed exactly in a double and rounded once to float.
float ScaledAmplitude(int32_t amplitude, float factor) {
  return static_cast<float>(static_cast<double>(amplitude) * static_cast<double>(factor));
}

}  // namespace

void DeriveLayerValues(int32_t v, int32_t minimum, int32_t out[3]) {
  const int64_t magnitude = v < 0 ? -static_cast<int64_t>(v) : v;
  int64_t middle = 4 * magnitude / 5;
  int64_t far = 16 * magnitude / 25;
  if (middle < minimum) middle = minimum;
  if (far < minimum) far = minimum;
  out[0] = v;
  out[1] = static_cast<int32_t>(v < 0 ? -middle : middle);
  out[2] = static_cast<int32_t>(v < 0 ? -far : far);
}

void SetParameters(int32_t interval, int32_t speed, int32_t wind, int32_t amplitude, int32_t step) {
  // 0 means 1; the clamps keep every sum and product below in range.
  interval = Clamp(interval, 1, kMaxIntervalOrSpeed);
  speed = Clamp(speed, 1, kMaxIntervalOrSpeed);
  wind = Clamp(wind, -kMaxWindStep, kMaxWindStep);
  amplitude = Clamp(amplitude, -kMaxSwayAmplitude, kMaxSwayAmplitude);
  step %= 360;
  if (step < 0) step += 360;

  DeriveLayerValues(interval, 1, g_state.spawnInterval);
  DeriveLayerValues(speed, 1, g_state.fallSpeed);
  DeriveLayerValues(wind, 0, g_state.windStep);
  g_state.swayAmplitude[0] = static_cast<float>(amplitude);
  g_state.swayAmplitude[1] = ScaledAmplitude(amplitude, kMiddleSwayFactor);
  g_state.swayAmplitude[2] = ScaledAmplitude(amplitude, kFarSwayFactor);
  g_state.swayStep = step;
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
  const size_t size = slots * sizeof(Flake);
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
