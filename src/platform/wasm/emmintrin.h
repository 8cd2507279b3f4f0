// The SSE and SSE2 intrinsics the plug-in uses, for the WebAssembly build,
// which puts this directory ahead of the compiler's own headers. Each keeps
// the x86 result bit for bit, on wasm SIMD: moves become v128 loads and
// stores, lane-wise integer operations their wasm twins, and the conversion
// rounds to nearest, ties to even, giving the x86 "integer indefinite" value
// for what does not fit. An intrinsic missing here fails the wasm build by
// name; add it with its exact x86 meaning.
#ifndef FLAKEFALL_WASM_EMMINTRIN_H
#define FLAKEFALL_WASM_EMMINTRIN_H

#include <stdint.h>
#include <wasm_simd128.h>

typedef v128_t __m128i;
typedef float __m128 __attribute__((vector_size(16), aligned(16)));
typedef double __m128d __attribute__((vector_size(16), aligned(16)));

#define _MM_SHUFFLE(z, y, x, w) (((z) << 6) | ((y) << 4) | ((x) << 2) | (w))

// A cache hint: WebAssembly has none, so fetching ahead does nothing.
#define _MM_HINT_T0 3
static inline void _mm_prefetch(const char *, int) {}

// Loads and stores, unaligned; the 64-bit ones touch only 8 bytes.
static inline __m128i _mm_loadu_si128(const __m128i *source) { return wasm_v128_load(source); }
static inline void _mm_storeu_si128(__m128i *target, __m128i value) { wasm_v128_store(target, value); }
static inline __m128i _mm_loadl_epi64(const __m128i *source) { return wasm_v128_load64_zero(source); }
static inline void _mm_storel_epi64(__m128i *target, __m128i value) {
  wasm_v128_store64_lane(target, value, 0);
}

// _mm_set_epi32 names the lanes highest first.
static inline __m128i _mm_set_epi32(int32_t e3, int32_t e2, int32_t e1, int32_t e0) {
  return wasm_i32x4_make(e0, e1, e2, e3);
}
static inline __m128i _mm_set1_epi32(int32_t value) { return wasm_i32x4_splat(value); }

static inline __m128i _mm_add_epi32(__m128i a, __m128i b) { return wasm_i32x4_add(a, b); }
static inline __m128i _mm_and_si128(__m128i a, __m128i b) { return wasm_v128_and(a, b); }
static inline __m128i _mm_or_si128(__m128i a, __m128i b) { return wasm_v128_or(a, b); }
static inline __m128i _mm_cmpgt_epi32(__m128i a, __m128i b) { return wasm_i32x4_gt(a, b); }
static inline __m128i _mm_cmplt_epi32(__m128i a, __m128i b) { return wasm_i32x4_lt(a, b); }
// x86 clears every lane for counts above 31; wasm would take the count mod 32.
static inline __m128i _mm_srli_epi32(__m128i a, int count) {
  return count > 31 ? wasm_i32x4_splat(0) : wasm_u32x4_shr(a, static_cast<uint32_t>(count));
}
// The top bit of each byte, byte 0 in bit 0.
static inline int _mm_movemask_epi8(__m128i a) { return static_cast<int>(wasm_i8x16_bitmask(a)); }

// Reinterpretations, no change of bits.
static inline __m128 _mm_castsi128_ps(__m128i a) { return (__m128)a; }
static inline __m128i _mm_castps_si128(__m128 a) { return (__m128i)a; }
// Lanes 0 and 1 from a, 2 and 3 from b, as the immediate selects.
#define _mm_shuffle_ps(a, b, imm)                                                                            \
  ((__m128)wasm_i32x4_shuffle((__m128i)(a), (__m128i)(b), (imm)&3, ((imm) >> 2) & 3, (((imm) >> 4) & 3) + 4, \
                              (((imm) >> 6) & 3) + 4))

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
