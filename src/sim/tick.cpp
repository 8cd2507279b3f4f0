#include "sim/tick.h"

#include <emmintrin.h>
#include <stddef.h>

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

// Flakes [first, end) one at a time: down by the layer's speed and across by
// its wind, wrapped; past the bottom, a new flake at the top, or retirement
// while stopping. Not inlined: the four-flake loop below needs it rarely,
// and one copy keeps the DLL small.
__attribute__((noinline)) void UpdateFlakes(Flake *first, const Flake *end, int32_t speed, int32_t wind,
                                            int32_t fieldWidth, int32_t fieldHeight) {
  for (Flake *flake = first; flake != end; ++flake) {
    const int32_t newY = static_cast<int32_t>(flake->y) + speed;
    if (newY <= fieldHeight) {
      flake->y = static_cast<uint16_t>(newY);
      flake->x = static_cast<uint16_t>(WrapColumn(static_cast<int32_t>(flake->x) + wind, fieldWidth));
    } else if (!g_state.stopping) {
      flake->x = static_cast<uint16_t>(NextRandom(static_cast<uint32_t>(fieldWidth)));
      flake->y = 0;
    } else if ((flake->phase & kRetiredBit) == 0) {
      RetireFlake(*flake);
    }
  }
}

// Four 32-bit lanes added with a plain +: one SSE2 add on both targets.
// Unsigned, since a y past 0x7FFF carries into the sign bit.
typedef uint32_t FourWords __attribute__((vector_size(16)));

static_assert(sizeof(Flake) == 8 && offsetof(Flake, x) == 0 && offsetof(Flake, y) == 2 &&
                  offsetof(Flake, phase) == 4,
              "the four-flake update reads x and y as one 32-bit word, y in the high half");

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

  // Four flakes at a time while all of them simply move: none leaves the
  // bottom, none wraps at a side, the new column fits 16 bits. Then adding
  // (speed << 16) + wind to the 32-bit word holding x and y (y in the high
  // half) moves both exactly as UpdateFlakes does. Any other group of four
  // goes through UpdateFlakes in order, so the generator is drawn in the same
  // order as one flake at a time.
  const int32_t count = g_state.count[layer];
  const int32_t lastColumn = fieldWidth - 1 < 0xFFFF ? fieldWidth - 1 : 0xFFFF;
  const uint32_t move = static_cast<uint32_t>(speed) * 0x10000u + static_cast<uint32_t>(wind);
  const FourWords step = {move, 0, move, 0};  // phases unchanged
  const __m128i lowHalf = _mm_set1_epi32(0xFFFF);
  const __m128i highestY = _mm_set1_epi32(fieldHeight - speed);  // y above it falls out
  const __m128i highestX = _mm_set1_epi32(lastColumn - wind);    // x above it wraps right
  const __m128i lowestX = _mm_set1_epi32(wind < 0 ? -wind : 0);  // x below it wraps left
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    __m128i *pair = reinterpret_cast<__m128i *>(flakes + j);
    const __m128i first = _mm_loadu_si128(pair);
    const __m128i second = _mm_loadu_si128(pair + 1);
    const __m128i xy = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i x = _mm_and_si128(xy, lowHalf);
    const __m128i unusual =
        _mm_or_si128(_mm_cmpgt_epi32(_mm_srli_epi32(xy, 16), highestY),
                     _mm_or_si128(_mm_cmpgt_epi32(x, highestX), _mm_cmplt_epi32(x, lowestX)));
    if (_mm_movemask_epi8(unusual) != 0) {
      UpdateFlakes(flakes + j, flakes + j + 4, speed, wind, fieldWidth, fieldHeight);
      continue;
    }
    _mm_storeu_si128(pair, (__m128i)((FourWords)first + step));
    _mm_storeu_si128(pair + 1, (__m128i)((FourWords)second + step));
  }
  UpdateFlakes(flakes + j, flakes + count, speed, wind, fieldWidth, fieldHeight);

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
