// flakefall_frame_convert.wasm: the page's work on the host's frame, run in
// the plug-in's memory (the module imports it and keeps nothing of its own),
// so that neither the background nor the frame is copied through JS.
//
//   CopyBytes(frame, background, frameBytes);         // each frame, before Draw
//   FrameToRgba(frame, canvasPixels, width, height);  // the 2D canvas path
#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

// One memory.copy (the module is built with bulk memory): the background
// put back under the next frame.
extern "C" __attribute__((export_name("CopyBytes"))) void CopyBytes(uint8_t *to, const uint8_t *from,
                                                                    size_t size) {
  __builtin_memcpy(to, from, size);
}

// The frame (24-bit, lowest row first, rows width * 3 bytes apart, each
// pixel blue, green, red) as canvas pixels (RGBA, top row first, opaque):
// four pixels per 16-byte shuffle. The loads read 4 bytes past the last
// pixel, so `frame` needs 16 bytes of room after its end.
extern "C" __attribute__((export_name("FrameToRgba"))) void FrameToRgba(const uint8_t *frame, uint8_t *rgba,
                                                                        int32_t width, int32_t height) {
  // Output byte 4k + c is source byte 3k + 2 - c; index -1 gives 0, for alpha.
  const v128_t spread = wasm_i8x16_make(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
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
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 0xFF;
    }
  }
}
