// A second, separate WebAssembly module for the page alone: the plug-in's
// sources with one more export that reports the values the plug-in gives its
// three layers for five numbers of "s", so that the page shows the farther
// layers' values without a second copy of the rules that derive them.
#include "core/state.h"
#include "sim/parameters.h"

namespace {

struct LayerValuesRecord {
  int32_t spawnInterval[kLayerCount];
  int32_t fallSpeed[kLayerCount];
  int32_t windStep[kLayerCount];
  float swayAmplitude[kLayerCount];
  int32_t swayStep;
};

LayerValuesRecord s_values;

}  // namespace

// The address of the record, refreshed. No pictures exist in this module, so
// SetParameters builds no storage.
extern "C" __attribute__((export_name("LayerValues"))) const LayerValuesRecord *LayerValues(
    int32_t interval, int32_t speed, int32_t wind, int32_t amplitude, int32_t step) {
  SetParameters(interval, speed, wind, amplitude, step);
  for (int layer = 0; layer < kLayerCount; ++layer) {
    s_values.spawnInterval[layer] = g_state.spawnInterval[layer];
    s_values.fallSpeed[layer] = g_state.fallSpeed[layer];
    s_values.windStep[layer] = g_state.windStep[layer];
    s_values.swayAmplitude[layer] = g_state.swayAmplitude[layer];
  }
  s_values.swayStep = g_state.swayStep;
  return &s_values;
}
