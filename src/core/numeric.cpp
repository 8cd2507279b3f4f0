#include "core/numeric.h"

#include "core/state.h"

namespace {

// sin(x) in double precision for 0 <= x <= pi/2, without the C library.
double SineOfRadians(double x) {
  // Taylor series to x^27, summed from the smallest term: below pi/2 the
  // truncation error is far under one unit in the last place of a double.
  const double x2 = x * x;
  double sum = 0.0;
  for (int n = 27; n >= 3; n -= 2) sum = (sum + 1.0) * x2 / (-static_cast<double>(n) * (n - 1));
  return x + x * sum;
}

}  // namespace

void BuildSineTable() {
  for (int k = 0; k < kSineTableSize; ++k) {
    // (k + 1) fits 7 bits and the step 24: the product is exact in a double.
    const double angle = static_cast<double>(k + 1) * static_cast<double>(kRadiansPerDegree);
    g_state.sineTable[k] = static_cast<float>(SineOfRadians(angle));
  }
}

void SeedRandom(uint32_t seed) { g_state.randomState = seed; }

uint32_t NextRandom(uint32_t n) {
  // Park-Miller minimal standard, 16807 * state mod (2^31 - 1), by Schrage's
  // decomposition so no product leaves 32 bits.
  const uint32_t state = g_state.randomState;
  const uint32_t hi = state / 127773u;
  const uint32_t lo = state % 127773u;
  int32_t next = static_cast<int32_t>(16807u * lo) - static_cast<int32_t>(2836u * hi);
  if (next < 0) next += 2147483647;
  g_state.randomState = static_cast<uint32_t>(next);
  return g_state.randomState % n;
}

int32_t ParseNumber(const char **cursor) {
  const char *p = *cursor;
  bool negate = false;
  if (*p == '-') {
    negate = true;
    ++p;
  }
  uint32_t value = 0;
  for (;;) {
    const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(*p++)) - '0';
    if (digit > 9) break;
    value = value * 10u + digit;
  }
  *cursor = p;
  return static_cast<int32_t>(negate ? 0u - value : value);
}
