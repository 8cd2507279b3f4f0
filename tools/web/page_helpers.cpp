// A second, separate WebAssembly module for the page alone, with its own
// memory: the plug-in's sources with one export that reports the values the
// plug-in gives its three layers for five numbers of "s", so that the page
// shows the farther layers' values without a second copy of the rules that
// derive them; and the frame-to-canvas conversion, in wasm SIMD.
#include <stddef.h>
#include <wasm_simd128.h>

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

// The host's frame (24-bit, lowest row first, rows width * 3 bytes apart) as
// canvas pixels (RGBA, top row first, opaque): four pixels per 16-byte
// shuffle. The loads read 4 bytes past the last pixel, so `frame` needs 16
// bytes of room after its end. The host stores pixels R, G, B.
extern "C" __attribute__((export_name("FrameToRgba"))) void FrameToRgba(const uint8_t *frame, uint8_t *rgba,
                                                                        int32_t width, int32_t height) {
  // Output byte 4k + c is source byte 3k + c; index -1 gives 0, for alpha.
  const v128_t spread = wasm_i8x16_make(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const v128_t opaque = wasm_u32x4_splat(0xFF000000u);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *from = frame + static_cast<size_t>(height - 1 - y) * rowBytes;
    uint8_t *to = rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, from += 12, to += 16) {
      wasm_v128_store(to, wasm_v128_or(wasm_i8x16_swizzle(wasm_v128_load(from), spread), opaque));
    }
    for (; x < width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 0xFF;
    }
  }
}
