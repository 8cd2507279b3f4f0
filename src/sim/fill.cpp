// The command "f": each layer runs (capacity - count) * spawnInterval ticks
// at once, so that the screen starts full.
//
// Moving every flake through every one of those ticks costs capacity^2 *
// interval / 2 flake moves per layer: seconds on a field 65535 rows high.
// The result is the same if only the events are visited, since between two
// of them a flake moves by fixed steps. The events are the generator draws:
// a flake that leaves the bottom draws a new column, P = H / speed + 1 ticks
// after its last (re)start, and a new flake draws a column and a phase.
// Within a tick, comebacks go in slot order, then the new flake. Two lists,
// linked through the flake slots themselves, give that order:
//   waiting   flakes in play before the fill that have not come back yet,
//             sorted by their first comeback, then by slot;
//   cycling   flakes that came back or started during the fill, in the order
//             they did: by tick, then slot, which is also the order of their
//             next comebacks, P ticks later.
// Each tick moves the flakes due from the front of a list to the back of the
// cycling list. The cost is linear in ticks and draws, plus sorting the
// flakes already in play.
//
// While a layer fills, its slots hold other meanings (restored at the end):
//   x        waiting: the column at the start; cycling: the column after the
//            last update, as if the flake does not come back again;
//   y        waiting: the row at the start; cycling: its last event's update
//            (counted from 0 at the fill's start) mod 2^16;
//   phase    the phase in bits 0-8 (phases are below 360), the next slot of
//            its list + 1 in the bits above (0 ends the list).
// A field at least 65535 + speed rows high is the one case where rows wrap at
// 16 bits: no flake ever comes back there. Fields wider than 65536, rows that
// both wrap and come back (65536 to 65534 + speed rows) and anything else
// outside these bounds fall back to moving every flake through every tick.
#include "sim/fill.h"

#include "core/numeric.h"
#include "core/state.h"
#include "sim/tick.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPhaseMask = 0x1FFu;
constexpr int kLinkShift = 9;
// Slot + 1 fits the phase's 23 upper bits.
constexpr int32_t kMaxLinkedCapacity = (1 << 23) - 1;
// Column sums stay within 32 bits: repeats * |wind| < 2^31.
constexpr uint32_t kMaxRepeats = 1u << 20;
constexpr int32_t kMaxWind = 1 << 10;

struct LayerFill {
  Flake *flakes;
  int32_t fieldWidth;   // W
  int32_t fieldHeight;  // H
  int32_t speed;
  int32_t wind;      // taken modulo W: a single wrap each tick is a remainder
  uint32_t repeats;  // R
  bool comesBack;    // false: rows wrap at 16 bits instead
};

inline uint32_t NextOf(const Flake &flake) { return (flake.phase >> kLinkShift) - 1u; }

inline void SetNext(Flake &flake, uint32_t next) {
  flake.phase = (flake.phase & kPhaseMask) | ((next + 1u) << kLinkShift);
}

// A singly linked list of slots.
struct SlotList {
  uint32_t head = kNone;
  uint32_t tail = kNone;
};

void Append(Flake *flakes, SlotList &list, uint32_t slot) {
  SetNext(flakes[slot], kNone);
  if (list.tail == kNone) {
    list.head = slot;
  } else {
    SetNext(flakes[list.tail], slot);
  }
  list.tail = slot;
}

uint32_t PopFront(Flake *flakes, SlotList &list) {
  const uint32_t slot = list.head;
  list.head = NextOf(flakes[slot]);
  if (list.head == kNone) list.tail = kNone;
  return slot;
}

// Column x moved `steps` ticks by the wind.
uint16_t Drift(const LayerFill &fill, int32_t x, uint32_t steps) {
  int32_t column = (x + static_cast<int32_t>(steps) * fill.wind) % fill.fieldWidth;
  if (column < 0) column += fill.fieldWidth;
  return static_cast<uint16_t>(column);
}

// The update on which a waiting flake first passes the bottom.
inline uint32_t FirstComeback(const LayerFill &fill, const Flake &flake) {
  return static_cast<uint32_t>((fill.fieldHeight - flake.y) / fill.speed);
}

// Stable merge sort of the waiting list by first comeback, bottom-up on the
// links.
void SortWaiting(const LayerFill &fill, SlotList &list) {
  Flake *flakes = fill.flakes;
  for (uint32_t runLength = 1;; runLength *= 2) {
    uint32_t p = list.head;
    SlotList merged;
    int merges = 0;
    while (p != kNone) {
      ++merges;
      uint32_t q = p;
      uint32_t pSize = 0;
      while (pSize < runLength && q != kNone) {
        ++pSize;
        q = NextOf(flakes[q]);
      }
      uint32_t qSize = runLength;
      while (pSize > 0 || (qSize > 0 && q != kNone)) {
        const bool takeP = pSize > 0 && (qSize == 0 || q == kNone ||
                                         FirstComeback(fill, flakes[p]) <= FirstComeback(fill, flakes[q]));
        uint32_t &from = takeP ? p : q;
        const uint32_t slot = from;
        from = NextOf(flakes[slot]);
        --(takeP ? pSize : qSize);
        Append(flakes, merged, slot);
      }
      p = q;
    }
    list = merged;
    if (merges <= 1) return;
  }
}

// A draw of a new column on `update`; the flake is then still on no wind.
void Restart(const LayerFill &fill, Flake &flake, uint32_t update) {
  const uint32_t column = NextRandom(static_cast<uint32_t>(fill.fieldWidth));
  flake.x = Drift(fill, static_cast<int32_t>(column), fill.repeats - 1u - update);
  flake.y = static_cast<uint16_t>(update);
}

void FillByEvents(int layer, const LayerFill &fill) {
  const uint32_t start = g_state.tickCount;
  const uint32_t interval = static_cast<uint32_t>(g_state.spawnInterval[layer]);
  Flake *flakes = fill.flakes;
  const uint32_t period = static_cast<uint32_t>(fill.fieldHeight / fill.speed) + 1;  // at most 2^16 when used

  SlotList waiting;
  for (uint32_t j = 0; j < static_cast<uint32_t>(g_state.count[layer]); ++j) Append(flakes, waiting, j);
  if (fill.comesBack) SortWaiting(fill, waiting);

  SlotList cycling;
  for (uint32_t update = 0; update < fill.repeats; ++update) {
    if (fill.comesBack) {
      // The cycling front's next comeback lies within P ticks, so its
      // update mod 2^16 tells whether it is due. Flakes appended on this
      // update are due P later (P may be 2^16): the scan stops before them.
      const uint32_t lastBefore = cycling.tail;
      while (cycling.head != kNone &&
             static_cast<uint16_t>(flakes[cycling.head].y + period) == static_cast<uint16_t>(update)) {
        const uint32_t slot = PopFront(flakes, cycling);
        Restart(fill, flakes[slot], update);
        Append(flakes, cycling, slot);
        if (slot == lastBefore) break;
      }
      // A waiting flake is due within P updates of the start, a cycling one
      // P or more after it: never both lists on one update.
      while (waiting.head != kNone && FirstComeback(fill, flakes[waiting.head]) == update) {
        const uint32_t slot = PopFront(flakes, waiting);
        Restart(fill, flakes[slot], update);
        Append(flakes, cycling, slot);
      }
    }
    if (((start + update) & 0xFFFFu) % interval == 0 && g_state.count[layer] < g_state.capacity[layer]) {
      const uint32_t slot = static_cast<uint32_t>(g_state.count[layer]++);
      Restart(fill, flakes[slot], update);
      flakes[slot].phase = NextRandom(360);
      ++g_state.liveCount;
      Append(flakes, cycling, slot);
    }
  }

  // Where each flake is after the last update (rows mod 2^16 where they wrap).
  for (uint32_t j = waiting.head; j != kNone;) {
    Flake &flake = flakes[j];
    j = NextOf(flake);
    flake.x = Drift(fill, flake.x, fill.repeats);
    flake.y = static_cast<uint16_t>(flake.y + fill.repeats * static_cast<uint32_t>(fill.speed));
    flake.phase &= kPhaseMask;
  }
  for (uint32_t j = cycling.head; j != kNone;) {
    Flake &flake = flakes[j];
    j = NextOf(flake);
    const uint32_t age = static_cast<uint16_t>(fill.repeats - 1u - flake.y);
    flake.y = static_cast<uint16_t>(age * static_cast<uint32_t>(fill.speed));
    flake.phase &= kPhaseMask;
  }
  g_state.tickCount = start + fill.repeats;
}

// The flakes in play must be what ticks leave: in the field, phases below
// 360, none retired (stopping was cleared by emptying).
bool InPlayFlakesFit(const LayerFill &fill, int32_t count) {
  for (int32_t j = 0; j < count; ++j) {
    const Flake &flake = fill.flakes[j];
    if (flake.phase > kPhaseMask || flake.x >= fill.fieldWidth) return false;
    if (fill.comesBack && flake.y > fill.fieldHeight) return false;
  }
  return true;
}

void FillLayer(int layer) {
  // Fixed at the start of the layer's turn, though count grows meanwhile.
  const uint32_t repeats = static_cast<uint32_t>(g_state.capacity[layer] - g_state.count[layer]) *
                           static_cast<uint32_t>(g_state.spawnInterval[layer]);
  LayerFill fill;
  fill.flakes = g_state.flakes[layer];
  fill.fieldWidth = g_state.fieldWidth;
  fill.fieldHeight = g_state.fieldHeight;
  fill.speed = g_state.fallSpeed[layer];
  fill.repeats = repeats;
  fill.comesBack = fill.fieldHeight <= 65535;
  const int32_t wind = g_state.windStep[layer];
  const bool fits = fill.flakes != nullptr && fill.fieldWidth >= 1 && fill.fieldWidth <= 65536 &&
                    fill.fieldHeight >= 0 && fill.speed >= 1 && repeats <= kMaxRepeats && wind >= -kMaxWind &&
                    wind <= kMaxWind && g_state.capacity[layer] <= kMaxLinkedCapacity &&
                    (fill.comesBack || fill.fieldHeight - 65535 >= fill.speed);
  if (fits) {
    fill.wind = wind % fill.fieldWidth;
    if (InPlayFlakesFit(fill, g_state.count[layer])) {
      FillByEvents(layer, fill);
      return;
    }
  }
  for (uint32_t i = 0; i < repeats; ++i) {
    UpdateLayer(layer);
    ++g_state.tickCount;
  }
}

}  // namespace

void FillLayers() {
  if (g_state.flakeBlock == nullptr) return;
  if (g_state.stopping) EmptyLayers();
  for (int layer = kLayerCount - 1; layer >= 0; --layer) FillLayer(layer);
}
