// flakefall_frame_convert.wasm: the page's work on the host's frame, run in
// the plug-in's memory (the module imports it and keeps nothing of its own),
// so that neither the background nor the frame is copied through JS.
//
//   CopyBytes(frame, background, frameBytes);         // the background under the next frame
//   FrameToRgba(frame, canvasPixels, width, height);  // the 2D canvas path
//
// The WebGL2 path keeps the background on the GPU and the frame filled with
// a key colour that no picture of the host holds (the page picks it); after
// Draw only the pixels the plug-in painted differ from it, and the runs of
// blocks that hold them go to the GPU:
//
//   FillKey(frame, frameBytes, key);                  // once, and after a frame painted whole
//   Draw(...);
//   runs = CollectPainted(frame, width, height, key, blocks, runs, capacity, &blockCount);  // -1: too many
//
// Colours are blue | green << 8 | red << 16, as a pixel's three bytes read.
//
// The module is linked with no stack (it shares the plug-in's memory and
// must not write into it beyond what it is given), so nothing here keeps an
// array or an address-taken local. That holds for the optimised build only
// (an unoptimised one spills to a stack); the build fails if the module
// ever moves a stack pointer (cmake/wasm_no_stack.cmake).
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

// ---- the key colour ----------------------------------------------------

// 48 bytes of the key: 16 pixels, three vectors.
struct KeyBlock {
  v128_t part[3];
};

// Sixteen bytes of the key beginning with byte a of a pixel, then b, c.
static v128_t KeyBytes(uint8_t a, uint8_t b, uint8_t c) {
  return wasm_u8x16_make(a, b, c, a, b, c, a, b, c, a, b, c, a, b, c, a);
}

static KeyBlock KeyPattern(uint32_t key) {
  const uint8_t blue = static_cast<uint8_t>(key);
  const uint8_t green = static_cast<uint8_t>(key >> 8);
  const uint8_t red = static_cast<uint8_t>(key >> 16);
  // Bytes 16 and 32 are a pixel's second and third.
  return {{KeyBytes(blue, green, red), KeyBytes(green, red, blue), KeyBytes(red, blue, green)}};
}

extern "C" __attribute__((export_name("FillKey"))) void FillKey(uint8_t *frame, size_t frameBytes,
                                                                uint32_t key) {
  const KeyBlock block = KeyPattern(key);
  size_t at = 0;
  for (; at + 48 <= frameBytes; at += 48) {
    for (int i = 0; i < 3; ++i) wasm_v128_store(frame + at + 16 * i, block.part[i]);
  }
  for (; at < frameBytes; ++at) frame[at] = static_cast<uint8_t>(key >> (8 * (at % 3)));
}

// The frame's painted runs for the GPU. Each row is cut into blocks of 16
// pixels (48 bytes; the row's last one may be shorter); a block with any
// pixel that is not the key goes whole to `blocks` (48 bytes each, in
// order) and the key back into the frame. The frame is mostly key, so
// mostly one test for four blocks. Neighbouring painted blocks of a row make
// one run of two words in `runs`: x | y << 16 (y counted from the lowest row,
// as the frame and a drawing buffer count it), and its first block | its
// number of blocks << 19 (the run ends after its last block, or at the row's
// end: the last block may be shorter). Returns the number of runs and sets
// *blockCount, or returns -1 past `capacity` blocks (at most 2^19), having put
// the key back into only some. Any width the plug-in takes (up to 65535, 4096
// blocks) fits.
constexpr int kBlockBits = 19;
extern "C" __attribute__((export_name("CollectPainted"))) int32_t CollectPainted(
    uint8_t *frame, int32_t width, int32_t height, uint32_t key, uint8_t *blocks, uint32_t *runs,
    int32_t capacity, int32_t *blockCount) {
  const KeyBlock block = KeyPattern(key);
  int32_t count = 0;
  uint32_t *run = runs;  // the next run; open while its width is not yet written
  bool open = false;
  // The open run ends before column `right`: its width is known.
  const auto closeRun = [&](int32_t right) {
    if (!open) return;
    const int32_t pixels = right - static_cast<int32_t>(run[0] & 0xFFFF);
    run[1] |= static_cast<uint32_t>((pixels + 15) / 16) << kBlockBits;
    run += 2;
    open = false;
  };
  // The block at column x of row y, already copied to the next place in
  // `blocks`: one more of the row's run.
  const auto countBlock = [&](int32_t x, int32_t y) {
    if (!open) {
      run[0] = static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16);
      run[1] = static_cast<uint32_t>(count);
      open = true;
    }
    ++count;
  };
  // Block p at column x of row y: false once past capacity.
  const auto take = [&](uint8_t *p, int32_t x, int32_t y) {
    const v128_t a = wasm_v128_load(p);
    const v128_t b = wasm_v128_load(p + 16);
    const v128_t c = wasm_v128_load(p + 32);
    const v128_t differ =
        wasm_v128_or(wasm_v128_or(wasm_v128_xor(a, block.part[0]), wasm_v128_xor(b, block.part[1])),
                     wasm_v128_xor(c, block.part[2]));
    if (!wasm_v128_any_true(differ)) {
      closeRun(x);
      return true;
    }
    if (count == capacity) return false;
    uint8_t *to = blocks + static_cast<size_t>(count) * 48;
    wasm_v128_store(to, a);
    wasm_v128_store(to + 16, b);
    wasm_v128_store(to + 32, c);
    for (int i = 0; i < 3; ++i) wasm_v128_store(p + 16 * i, block.part[i]);
    countBlock(x, y);
    return true;
  };
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const int32_t whole = width / 16 * 16;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = frame + static_cast<size_t>(y) * rowBytes;
    int32_t x = 0;
    // Four blocks tested at once first: most of a row is key.
    for (; x + 64 <= whole; x += 64) {
      const uint8_t *p = row + 3 * static_cast<size_t>(x);
      v128_t differ = wasm_v128_xor(wasm_v128_load(p), block.part[0]);
      for (int i = 1; i < 12; ++i) {
        differ = wasm_v128_or(differ, wasm_v128_xor(wasm_v128_load(p + 16 * i), block.part[i % 3]));
      }
      if (!wasm_v128_any_true(differ)) {
        closeRun(x);
        continue;
      }
      for (int32_t b = x; b < x + 64; b += 16) {
        if (!take(row + 3 * static_cast<size_t>(b), b, y)) return -1;
      }
    }
    for (; x < whole; x += 16) {
      if (!take(row + 3 * static_cast<size_t>(x), x, y)) return -1;
    }
    if (whole < width) {
      // The row's last pixels, byte by byte: no room on a stack of its own
      // (the module has none, see the top).
      uint8_t *p = row + 3 * static_cast<size_t>(whole);
      const size_t bytes = rowBytes - 3 * static_cast<size_t>(whole);
      bool painted = false;
      for (size_t i = 0; i < bytes; ++i) painted |= p[i] != static_cast<uint8_t>(key >> (8 * (i % 3)));
      if (painted) {
        if (count == capacity) return -1;
        uint8_t *to = blocks + static_cast<size_t>(count) * 48;
        for (int i = 0; i < 3; ++i) wasm_v128_store(to + 16 * i, block.part[i]);
        for (size_t i = 0; i < bytes; ++i) {
          to[i] = p[i];
          p[i] = static_cast<uint8_t>(key >> (8 * (i % 3)));
        }
        countBlock(whole, y);
      } else {
        closeRun(whole);
      }
    }
    closeRun(width);
  }
  *blockCount = count;
  return static_cast<int32_t>((run - runs) / 2);
}
