// The few SSE2 intrinsics the plug-in uses, for the WebAssembly build, which
// puts this directory ahead of the compiler's own headers. Each keeps the x86
// result bit for bit: unaligned 16-byte moves become wasm SIMD loads and
// stores, and the conversion rounds to nearest, ties to even, giving the x86
// "integer indefinite" value for what does not fit.
#ifndef FLAKEFALL_WASM_EMMINTRIN_H
#define FLAKEFALL_WASM_EMMINTRIN_H

#include <stdint.h>
#include <wasm_simd128.h>

typedef v128_t __m128i;
typedef double __m128d __attribute__((vector_size(16), aligned(16)));

static inline __m128i _mm_loadu_si128(const __m128i *source) { return wasm_v128_load(source); }

static inline void _mm_storeu_si128(__m128i *target, __m128i value) { wasm_v128_store(target, value); }

static inline __m128d _mm_set_sd(double value) {
  __m128d vector = {value, 0.0};
  return vector;
}

static inline int32_t _mm_cvtsd_si32(__m128d value) {
  const double rounded = __builtin_rint(value[0]);  // f64.nearest
  if (!(rounded >= -2147483648.0 && rounded < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

#endif
