// The command "f": each layer runs (capacity - count) * spawnInterval ticks
// at once, so that the screen starts full.
//
// Moving every flake through every one of those ticks costs capacity^2 *
// interval / 2 flake moves per layer: seconds on a field 65535 rows high.
// The result is the same if only the events are visited, since between two
// of them a flake moves by fixed steps. The events are the generator draws:
// a flake that leaves the bottom draws a new column, every P = H / speed + 1
// ticks after its last (re)start, and a new flake draws a column and a phase.
// Within a tick, comebacks go in slot order, then the new flake. Two lists,
// linked through the flake slots themselves, give that order:
//   waiting   flakes in play before the fill that have not yet come back,
//             sorted by their first comeback tick, then by slot;
//   cycling   flakes that came back or started during the fill, in the order
//             they did: by event tick, then slot, which is also the order of
//             their next comebacks, P ticks later.
// Each tick takes the flakes due from the front of a list and appends them
// to the cycling list. The cost is linear in ticks plus
// draws, plus sorting the flakes already in play.
//
// While a layer fills, its slots hold other meanings (restored at the end):
//   x        the column at the flake's last event (waiting: at the start);
//   y        waiting: its row at the start; cycling: its event tick mod 2^16;
//   phase    the phase in bits 0-8 (phases are below 360), the next slot of
//            its list + 1 in the bits above (0 ends the list).
// Fields wider than 65536 or a flake row that wraps at 16 bits (a field
// 65536 to 65534 + speed rows high) are outside this model; they fall back
// to moving every flake through every tick.
#include "core/numeric.h"
#include "core/state.h"
#include "sim/tick.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kPhaseMask = 0x1FFu;
constexpr int kLinkShift = 9;
// Slot + 1 fits the phase's 23 upper bits.
constexpr int32_t kMaxLinkedCapacity = (1 << 23) - 1;

struct LayerFill {
  Flake *flakes;
  int32_t fieldWidth;   // W
  int32_t fieldHeight;  // H
  int32_t speed;
  int64_t wind;      // taken modulo W: a single wrap each tick is a remainder
  uint32_t repeats;  // R
};

inline uint32_t NextOf(const Flake &flake) { return (flake.phase >> kLinkShift) - 1u; }

inline void SetNext(Flake &flake, uint32_t next) {
  flake.phase = (flake.phase & kPhaseMask) | ((next + 1u) << kLinkShift);
}

// A singly linked list of slots with O(1) append and pop.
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

void PopFront(Flake *flakes, SlotList &list) {
  list.head = NextOf(flakes[list.head]);
  if (list.head == kNone) list.tail = kNone;
}

// x moved `steps` ticks by the wind, in 0 to W - 1.
uint16_t Drift(const LayerFill &fill, uint32_t x, int64_t steps) {
  int64_t column = (static_cast<int64_t>(x) + steps * fill.wind) % fill.fieldWidth;
  if (column < 0) column += fill.fieldWidth;
  return static_cast<uint16_t>(column);
}

// The update, counted from 0 at the fill's start, on which a waiting flake
// first passes the bottom.
inline uint32_t FirstComeback(const LayerFill &fill, const Flake &flake) {
  return static_cast<uint32_t>((fill.fieldHeight - flake.y) / fill.speed);
}

// Stable merge sort of a list by first comeback (bottom-up, on the links).
uint32_t SortWaiting(const LayerFill &fill, uint32_t head) {
  Flake *flakes = fill.flakes;
  for (uint32_t runLength = 1;; runLength *= 2) {
    uint32_t p = head;
    uint32_t tail = kNone;
    head = kNone;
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
        uint32_t take;
        if (pSize > 0 &&
            (qSize == 0 || q == kNone || FirstComeback(fill, flakes[p]) <= FirstComeback(fill, flakes[q]))) {
          take = p;
          p = NextOf(flakes[p]);
          --pSize;
        } else {
          take = q;
          q = NextOf(flakes[q]);
          --qSize;
        }
        if (tail == kNone) {
          head = take;
        } else {
          SetNext(flakes[tail], take);
        }
        tail = take;
      }
      p = q;
    }
    if (tail != kNone) SetNext(flakes[tail], kNone);
    if (merges <= 1) return head;
  }
}

void StepByStep(int layer, uint32_t repeats) {
  for (uint32_t i = 0; i < repeats; ++i) {
    UpdateLayer(layer);
    ++g_state.tickCount;
  }
}

bool Spawns(int layer, uint32_t tick) {
  return (tick & 0xFFFFu) % static_cast<uint32_t>(g_state.spawnInterval[layer]) == 0 &&
         g_state.count[layer] < g_state.capacity[layer];
}

// Back at the top on update `now`: a new column, no wind this tick.
void ComeBack(const LayerFill &fill, Flake &flake, uint16_t now) {
  flake.x = static_cast<uint16_t>(NextRandom(static_cast<uint32_t>(fill.fieldWidth)));
  flake.y = now;
}

// Starts a new flake in slot count; returns the slot.
uint32_t Spawn(int layer, const LayerFill &fill, uint32_t update) {
  const uint32_t slot = static_cast<uint32_t>(g_state.count[layer]);
  g_state.count[layer] += 1;
  Flake &flake = fill.flakes[slot];
  flake.x = static_cast<uint16_t>(NextRandom(static_cast<uint32_t>(fill.fieldWidth)));
  flake.y = static_cast<uint16_t>(update);
  flake.phase = NextRandom(360);
  ++g_state.liveCount;
  return slot;
}

// A field at least 65535 + speed rows high: a row never exceeds it, so no
// flake comes back and rows simply wrap at 16 bits.
void FillWithoutComebacks(int layer, const LayerFill &fill) {
  const uint32_t start = g_state.tickCount;
  Flake *flakes = fill.flakes;
  const int32_t count = g_state.count[layer];
  for (int32_t j = 0; j < count; ++j) {
    flakes[j].x = Drift(fill, flakes[j].x, fill.repeats);
    flakes[j].y = static_cast<uint16_t>(flakes[j].y + fill.repeats * static_cast<uint32_t>(fill.speed));
  }
  for (uint32_t update = 0; update < fill.repeats; ++update) {
    if (!Spawns(layer, start + update)) continue;
    Flake &flake = flakes[Spawn(layer, fill, update)];
    const uint32_t age = fill.repeats - 1 - update;
    flake.x = Drift(fill, flake.x, age);
    flake.y = static_cast<uint16_t>(age * static_cast<uint32_t>(fill.speed));
  }
  g_state.tickCount = start + fill.repeats;
}

void FillWithComebacks(int layer, const LayerFill &fill) {
  const uint32_t start = g_state.tickCount;
  Flake *flakes = fill.flakes;
  const uint32_t period = static_cast<uint32_t>(fill.fieldHeight / fill.speed) + 1;  // at most 65536

  SlotList waiting;
  const uint32_t count = static_cast<uint32_t>(g_state.count[layer]);
  for (uint32_t j = 0; j < count; ++j) Append(flakes, waiting, j);
  waiting.head = SortWaiting(fill, waiting.head);
  waiting.tail = kNone;
  for (uint32_t j = waiting.head; j != kNone; j = NextOf(flakes[j])) waiting.tail = j;

  SlotList cycling;
  for (uint32_t update = 0; update < fill.repeats; ++update) {
    const uint16_t now = static_cast<uint16_t>(update);
    // The cycling front's next comeback lies within P ticks of now, so its
    // tick mod 2^16 tells whether it is due; flakes appended on this tick
    // are due P ticks later (P may be 2^16), so the scan ends before them.
    const uint32_t lastBefore = cycling.tail;
    while (cycling.head != kNone && static_cast<uint16_t>(flakes[cycling.head].y + period) == now) {
      const uint32_t slot = cycling.head;
      PopFront(flakes, cycling);
      ComeBack(fill, flakes[slot], now);
      Append(flakes, cycling, slot);
      if (slot == lastBefore) break;
    }
    // A waiting flake is due within P ticks of the start, a cycling one P
    // or more ticks after it: never both lists on one tick.
    while (waiting.head != kNone && FirstComeback(fill, flakes[waiting.head]) == update) {
      const uint32_t slot = waiting.head;
      PopFront(flakes, waiting);
      ComeBack(fill, flakes[slot], now);
      Append(flakes, cycling, slot);
    }
    if (Spawns(layer, start + update)) Append(flakes, cycling, Spawn(layer, fill, update));
  }

  // Where each flake is after the last update.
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
    flake.x = Drift(fill, flake.x, age);
    flake.y = static_cast<uint16_t>(age * static_cast<uint32_t>(fill.speed));
    flake.phase &= kPhaseMask;
  }
  g_state.tickCount = start + fill.repeats;
}

// The flakes in play must be what ticks leave: in the field, phases below
// 360, no retired ones (stopping was cleared by emptying).
bool InPlayFlakesFit(const LayerFill &fill, int32_t count, bool rowsMayWrap) {
  for (int32_t j = 0; j < count; ++j) {
    const Flake &flake = fill.flakes[j];
    if (flake.phase > kPhaseMask || flake.x >= fill.fieldWidth) return false;
    if (!rowsMayWrap && flake.y > fill.fieldHeight) return false;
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
  const bool usable = fill.flakes != nullptr && fill.fieldWidth >= 1 && fill.fieldWidth <= 65536 &&
                      fill.fieldHeight >= 0 && fill.speed >= 1;
  const bool neverComesBack =
      static_cast<int64_t>(fill.fieldHeight) >= 65535 + static_cast<int64_t>(fill.speed);
  const bool comebacksFit = fill.fieldHeight <= 65535 && g_state.capacity[layer] <= kMaxLinkedCapacity;
  if (!usable || !(neverComesBack || comebacksFit) ||
      !InPlayFlakesFit(fill, g_state.count[layer], neverComesBack)) {
    StepByStep(layer, repeats);
    return;
  }
  fill.wind = g_state.windStep[layer] % fill.fieldWidth;
  if (neverComesBack) {
    FillWithoutComebacks(layer, fill);
  } else {
    FillWithComebacks(layer, fill);
  }
}

}  // namespace

void FillLayers() {
  if (g_state.flakeBlock == nullptr) return;
  if (g_state.stopping) EmptyLayers();
  for (int layer = kLayerCount - 1; layer >= 0; --layer) FillLayer(layer);
}
