// Drives the five exports the way a careless script and a sloppy host would:
// the input is decoded into a screen size, the host services on offer, and a
// stream of operations (command texts, host picture records, ticks, draws,
// failing block obtains). After every operation the state's invariants are
// checked and any breach aborts, so libFuzzer keeps the input. The input
// format is described in README.md; make_corpus.py writes the seeds.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/state.h"
#include "fake_platform.h"
#include "flakefall.h"

namespace {

[[noreturn]] void Fail(const char *condition, int line) {
  std::fprintf(stderr, "flakefall_fuzzer:%d: invariant broken: %s\n", line, condition);
  std::abort();
}

#define REQUIRE(condition)                        \
  do {                                            \
    if (!(condition)) Fail(#condition, __LINE__); \
  } while (false)

// Reads the input front to back (so seeds are easy to write); an exhausted
// input reads as zeros.
class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return size_ == 0; }
  uint8_t U8() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint16_t U16() {
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  template <typename T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[U8() % N];
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

// ---------------------------------------------------------------------------
// The host: pictures described by the input, every record it hands out
// tracked until FreeDIB, and the Message text in progress so that names can be
// checked against it.

enum class Bits { kNone, kEmpty, kPixels };

struct PictureSlot {
  bool defined = false;
  bool fillsRecord = true;  // false: AllocDIB leaves the record as it came
  int32_t width = 0;
  int32_t height = 0;
  Bits bits = Bits::kNone;
  bool beyondLimit = false;  // screen plus this picture exceeds 16 bits
  // The pixels: key, a pattern of other values and its generator seed.
  uint32_t key = 0;
  uint8_t pattern = 0;
  uint32_t seed = 0;
  uint32_t sparse = 0;
  std::vector<uint8_t> block;  // host layout, cut right after the last pixel; made on first use
};

struct IssuedRecord {
  uint8_t *bits;
  DIBInfo asLeft;
};

constexpr int kSlots = 8;

struct Host {
  int32_t reportedWidth = 0;
  int32_t reportedHeight = 0;
  PictureSlot slots[kSlots];
  std::map<const DIBInfo *, IssuedRecord> open;
  const char *text = nullptr;  // the Message in progress, if any
  size_t textLength = 0;
  std::vector<std::string> names;  // what AllocDIB was asked for in it
  int allocs = 0;
  int frees = 0;
  int64_t pixelsMade = 0;         // work spent on picture blocks
  bool fieldBeyondLimit = false;  // a picture beyond the 16-bit field was handed out
};

Host g_host;

void HostGetWindowSize(int32_t *width, int32_t *height) {
  *width = g_host.reportedWidth;
  *height = g_host.reportedHeight;
}

PictureSlot *SlotFor(const char *name) {
  if (name[0] != 'p' || name[1] < '0' || name[1] > '9' || name[2] != '\0') return nullptr;
  PictureSlot &slot = g_host.slots[(name[1] - '0') % kSlots];
  return slot.defined ? &slot : nullptr;
}

const std::vector<uint8_t> &PixelBlock(PictureSlot &slot) {
  if (!slot.block.empty()) return slot.block;
  const size_t w = static_cast<size_t>(slot.width);
  const size_t h = static_cast<size_t>(slot.height);
  const size_t stride = (3 * w + 3) & ~size_t{3};
  slot.block.assign((h - 1) * stride + 3 * w, 0xEE);  // fill bytes are 0xEE
  uint32_t lcg = slot.seed;
  for (size_t r = 0; r < h; ++r) {
    for (size_t c = 0; c < w; ++c) {
      lcg = lcg * 1664525u + 1013904223u;
      uint32_t value = slot.key;
      if (slot.pattern == 1) value = lcg >> 8;
      if (slot.pattern == 2 && (lcg >> 16) % 97 < slot.sparse) value = lcg;
      if (slot.pattern == 3 && (lcg >> 20) % 2 == 0) value = slot.key ^ (lcg & 0x010101u);
      if (r == 0 && c == 0) value = slot.key;  // the colour key
      // Bits above the low 24 are dropped here: only three bytes a pixel.
      uint8_t *p = &slot.block[r * stride + 3 * c];
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
    }
  }
  g_host.pixelsMade += static_cast<int64_t>(w * h);
  return slot.block;
}

void HostAllocDIB(DIBInfo *info, const char *name) {
  ++g_host.allocs;
  // Only during "i", and only with a name inside the host's own text.
  REQUIRE(g_host.text != nullptr);
  REQUIRE(name >= g_host.text + 2 && name <= g_host.text + g_host.textLength);
  REQUIRE(g_host.open.count(info) == 0);
  g_host.names.emplace_back(name);

  IssuedRecord issued{nullptr, {}};
  PictureSlot *slot = SlotFor(name);
  if (slot != nullptr && slot->fillsRecord) {
    if (slot->beyondLimit) g_host.fieldBeyondLimit = true;
    info->width = slot->width;
    info->height = slot->height;
    info->hostWord = 0xC0FFEEu;
    if (slot->bits == Bits::kEmpty) {
      issued.bits = static_cast<uint8_t *>(std::malloc(0));  // any read of it is an overrun
    } else if (slot->bits == Bits::kPixels) {
      // Exactly as large as the layout demands: the sanitizer sees any read
      // past the final pixel's third byte.
      const std::vector<uint8_t> &block = PixelBlock(*slot);
      issued.bits = static_cast<uint8_t *>(std::malloc(block.size()));
      std::memcpy(issued.bits, block.data(), block.size());
    }
    info->bits = issued.bits;
  }
  issued.asLeft = *info;
  g_host.open[info] = issued;
}

void HostFreeDIB(DIBInfo *info) {
  ++g_host.frees;
  REQUIRE(g_host.text != nullptr);
  const auto found = g_host.open.find(info);
  REQUIRE(found != g_host.open.end());  // a record of ours, not yet freed
  const DIBInfo &left = found->second.asLeft;
  REQUIRE(info->width == left.width && info->height == left.height && info->bits == left.bits);
  std::free(found->second.bits);  // later reads are use-after-free
  g_host.open.erase(found);
}

// Describes the record AllocDIB gives for one name.
void DefinePicture(Reader &in, int32_t screenWidth, int32_t screenHeight) {
  PictureSlot &slot = g_host.slots[in.U8() % kSlots];
  slot = PictureSlot{};
  slot.defined = true;
  slot.bits = Bits::kPixels;
  const uint8_t kind = in.U8() % 10;
  if (kind <= 4) {
    slot.width = 1 + in.U8() % 40;
    slot.height = 1 + in.U8() % 40;
  } else if (kind == 5) {
    slot.width = 1 + in.U16() % 300;
    slot.height = 1 + in.U16() % 300;
  } else if (kind == 6) {
    // Sizes a failed load may leave, with or without a pixel block.
    static const int32_t kSides[] = {0, -1, -7, INT_MIN, 1, 3};
    slot.width = in.Pick(kSides);
    slot.height = in.Pick(kSides);
    slot.bits = in.U8() % 2 == 0 ? Bits::kEmpty : Bits::kNone;
    if (slot.width >= 1 && slot.height >= 1) slot.bits = Bits::kNone;
  } else if (kind == 7) {
    slot.width = 1 + in.U8() % 40;
    slot.height = 1 + in.U8() % 40;
    slot.bits = Bits::kNone;
  } else if (kind == 8) {
    slot.fillsRecord = false;
  } else {
    // Thin pictures as wide or as tall as the 16-bit field allows, one side
    // just beyond what a picture may have, and the largest picture, which
    // takes the field past 16 bits: outside what the plug-in handles, yet it
    // must stay within its blocks.
    const int32_t widest = screenWidth >= 1 && screenWidth < 65535 ? 65535 - screenWidth : 1;
    const int32_t tallest = screenHeight >= 1 && screenHeight < 65535 ? 65535 - screenHeight : 1;
    const uint8_t shape = in.U8() % 4;
    if (shape == 3) {
      const bool wide = in.U8() % 2 == 0;
      slot.width = wide ? 65535 : 1;
      slot.height = wide ? 1 : 65535;
      slot.beyondLimit = true;
    } else {
      slot.width = shape == 0 ? widest - in.U8() % 3 : shape == 1 ? 1 + in.U8() % 2 : 65536;
      slot.height = shape == 1 ? tallest - in.U8() % 3 : 1 + in.U8() % 2;
      slot.width = std::max(slot.width, 1);
      slot.height = std::max(slot.height, 1);
    }
  }
  if (slot.bits != Bits::kPixels) return;
  slot.key = in.U32();
  slot.pattern = in.U8() % 4;
  slot.seed = in.U32();
  slot.sparse = slot.pattern == 2 ? 1 + in.U8() % 8 : 0;
}

// ---------------------------------------------------------------------------
// State invariants, checked after every operation.

bool ScreenUsable(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= 65535 && height <= 65535;
}

void CheckState() {
  const PluginState &s = g_state;
  REQUIRE(s.swayAngle >= 0 && s.swayAngle < 360);
  if (!g_host.fieldBeyondLimit) REQUIRE(s.fieldWidth <= 65535 && s.fieldHeight <= 65535);
  REQUIRE(g_host.open.empty() && g_host.allocs == g_host.frees);
  REQUIRE(fake::LiveBlocks() == (s.spriteBlock != nullptr) + (s.flakeBlock != nullptr));
  if (!s.hostReady) REQUIRE(s.spriteBlock == nullptr && s.flakeBlock == nullptr && g_host.allocs == 0);

  for (int layer = 0; layer < kLayerCount; ++layer) {
    REQUIRE((s.spriteBlock == nullptr) == (s.spritePixels[layer] == nullptr));
    REQUIRE((s.flakeBlock == nullptr) == (s.flakes[layer] == nullptr));
  }
  if (s.spriteBlock != nullptr) REQUIRE(static_cast<void *>(s.spritePixels[0]) == s.spriteBlock);
  if (s.flakeBlock == nullptr) {
    for (int layer = 0; layer < kLayerCount; ++layer) REQUIRE(s.count[layer] == 0);
    REQUIRE(s.liveCount == 0);
    return;
  }

  REQUIRE(static_cast<void *>(s.flakes[0]) == s.flakeBlock);
  REQUIRE(s.flakes[1] == s.flakes[0] + s.capacity[0] && s.flakes[2] == s.flakes[1] + s.capacity[1]);
  REQUIRE(static_cast<size_t>(s.capacity[0] + s.capacity[1] + s.capacity[2]) * sizeof(Flake) ==
          s.flakeBlockSize);
  int32_t live = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    REQUIRE(s.capacity[layer] >= 2 && s.spawnInterval[layer] >= 1 && s.fallSpeed[layer] >= 1);
    REQUIRE(s.count[layer] >= 0 && s.count[layer] <= s.capacity[layer]);
    for (int32_t j = 0; j < s.count[layer]; ++j) {
      const Flake &flake = s.flakes[layer][j];
      if ((flake.phase & kRetiredBit) != 0) {
        REQUIRE(s.stopping);  // retired flakes are in use only while stopping
      } else {
        ++live;
        REQUIRE(flake.phase < 360);
      }
      REQUIRE(flake.x < s.fieldWidth);
      REQUIRE(flake.y <= s.fieldHeight);
    }
  }
  REQUIRE(live == s.liveCount);
}

// ---------------------------------------------------------------------------
// Work accounting: each input gets a budget of flake updates (and their like)
// so that one input stays within a few milliseconds.

constexpr int64_t kBudget = 1'200'000;
constexpr int kMaxOperations = 600;

int64_t TotalCount() { return int64_t{g_state.count[0]} + g_state.count[1] + g_state.count[2]; }

// The flake updates "f" runs: a layer's count grows by one every interval
// from where it starts (0 after a stop) up to its capacity.
int64_t FillCost() {
  if (g_state.flakeBlock == nullptr || !g_state.hostReady) return 0;
  int64_t cost = 0;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const int64_t start = g_state.stopping ? 0 : g_state.count[layer];
    const int64_t repeats = (g_state.capacity[layer] - start) * g_state.spawnInterval[layer];
    cost += repeats * (1 + start + (g_state.capacity[layer] - start) / 2);
  }
  return cost;
}

int64_t g_budget = 0;

bool Spend(int64_t cost) {
  if (cost > g_budget) return false;
  g_budget -= cost;
  return true;
}

// ---------------------------------------------------------------------------
// The calls into the plug-in, each with the checks that belong to it.

constexpr int32_t kUntouchedCell = -0x5EED;

std::vector<std::string> SplitNames(const std::string &text) {
  std::vector<std::string> names(1);
  for (size_t i = 2; i < text.size(); ++i) {
    if (text[i] == ',') {
      names.emplace_back();
    } else {
      names.back() += text[i];
    }
  }
  return names;
}

void SendText(std::string text) {
  text.resize(std::strlen(text.c_str()));  // the plug-in sees a C string
  if (!text.empty() && text[0] == 'f' && !Spend(FillCost())) return;

  // Exactly the text and its terminator: the sanitizer sees any read past it.
  std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  g_host.text = buffer.get();
  g_host.textLength = text.size();
  g_host.names.clear();
  int32_t cell = kUntouchedCell;
  Message(buffer.get(), &cell);
  g_host.text = nullptr;

  if (text[0] == 'n') {
    REQUIRE(cell == g_state.liveCount);
  } else {
    REQUIRE(cell == kUntouchedCell);
  }
  // Only "i" may change its text, and only by ending names at commas.
  for (size_t i = 0; i < text.size(); ++i) {
    if (buffer[i] != text[i]) REQUIRE(text[0] == 'i' && i >= 2 && text[i] == ',' && buffer[i] == '\0');
  }
  if (!g_host.names.empty()) REQUIRE(text[0] == 'i' && g_host.names == SplitNames(text));
  g_budget -= int64_t{g_state.capacity[0]} + g_state.capacity[1] + g_state.capacity[2];
  g_budget -= static_cast<int64_t>(g_state.spriteBlockSize / 4) + g_host.pixelsMade;
  g_host.pixelsMade = 0;
}

// A number as a script might write one: in range, at the edges, huge,
// wrapped, fractional, empty or just a sign.
std::string Number(Reader &in) {
  static const char *const kEdges[] = {"319",
                                       "320",
                                       "-319",
                                       "-320",
                                       "359",
                                       "360",
                                       "-360",
                                       "-10",
                                       "1000",
                                       "65535",
                                       "65536",
                                       "-65535",
                                       "-65536",
                                       "2147483647",
                                       "-2147483648",
                                       "2147483648",
                                       "4294967295",
                                       "99999999999",
                                       "-",
                                       "--3",
                                       "2.5",
                                       "-0",
                                       ""};
  switch (in.U8() % 6) {
    case 0:
      return std::to_string(in.U8() % 20);
    case 1:
      return "-" + std::to_string(in.U8() % 20);
    case 2:
    case 3:
      return in.Pick(kEdges);
    case 4:
      return std::to_string(static_cast<int32_t>(in.U32()));
    default:
      return std::to_string(in.U8() % 8);
  }
}

char Separator(Reader &in) {
  static const char kSeparators[] = {',', ',', ',', ',', '.', ' ', ';', 'x', '-', '+', '9'};
  return in.Pick(kSeparators);
}

void SendParameters(Reader &in) {
  std::string text = "s";
  const uint8_t mode = in.U8();
  if (mode % 8 != 0) {  // else the text ends before byte 2
    text += Separator(in);
    const int numbers = in.U8() % 7;
    for (int k = 0; k < numbers; ++k) {
      if (k > 0) text += Separator(in);
      text += Number(in);
    }
    if (mode % 4 == 1) text += in.Pick({",", ".5", ",9,9", "-", " "});
  }
  SendText(text);
}

void SendImages(Reader &in) {
  std::string text = "i";
  const uint8_t mode = in.U8() % 8;
  if (mode == 1) text += ',';
  if (mode >= 2) {
    text += in.U8() % 8 == 0 ? Separator(in) : ',';
    const int names = in.U8() % 6;
    for (int k = 0; k < names; ++k) {
      if (k > 0) text += ',';
      if (in.U8() % 4 != 0) {
        text += 'p';
        text += static_cast<char>('0' + in.U8() % kSlots);
      } else {
        const int length = in.U8() % 6;
        for (int c = 0; c < length; ++c) text += static_cast<char>(1 + in.U8() % 255);
      }
    }
  }
  SendText(text);
}

void SendLetter(Reader &in) {
  static const char kLetters[] = {'f', 'h', 'n', 'p', 'r', 'e', 'x', 's', 'i', 'F', 'N', 'q', ' '};
  std::string text(1, in.Pick(kLetters));
  if (in.U8() % 4 == 0) text += in.Pick({",", ",1,2", ",p0,p1,p2", "xyz"});
  SendText(text);
}

void SendRawText(Reader &in) {
  std::string text;
  const int length = in.U8() % 40;
  for (int k = 0; k < length; ++k) text += static_cast<char>(in.U8());
  SendText(text);
}

// A byte copy of the state, to tell whether a call changed any of it.
using StateBytes = std::array<unsigned char, sizeof(PluginState)>;
StateBytes Snapshot() {
  StateBytes bytes;
  std::memcpy(bytes.data(), static_cast<const void *>(&g_state), bytes.size());
  return bytes;
}
bool Unchanged(const StateBytes &before) { return Snapshot() == before; }

void RunTicks(Reader &in) {
  const int ticks = 1 + in.U8() % 64;
  for (int k = 0; k < ticks && Spend(TotalCount() + 3); ++k) {
    const bool paused = g_state.paused;
    const StateBytes before = paused ? Snapshot() : StateBytes{};
    REQUIRE(Timer() == 1);
    if (paused) REQUIRE(Unchanged(before));
  }
}

// The host's frame buffer, exactly screen-sized, and a copy of what the
// plug-in may not have touched.
struct Screen {
  int32_t width = 1;
  int32_t height = 1;
  std::unique_ptr<uint8_t[]> frame;
  std::vector<uint8_t> expected;
};

void RunDraw(Reader &in, Screen &screen) {
  const int32_t w = screen.width;
  const int32_t h = screen.height;
  DrawRect rect{0, 0, w, h};
  if (in.U8() % 4 != 0) {
    rect.left = in.U16() % (w + 1);
    rect.right = rect.left + in.U16() % (w - rect.left + 1);
    rect.top = in.U16() % (h + 1);
    rect.bottom = rect.top + in.U16() % (h - rect.top + 1);
  }
  if (!g_state.hostReady) rect = DrawRect{0, 0, 0, 0};  // no screen to speak of

  int64_t cost = int64_t{w} * h / 32;
  for (int layer = 0; layer < kLayerCount; ++layer) {
    const int64_t columns = std::min(g_state.spriteWidth[layer], rect.right - rect.left);
    const int64_t rows = std::min(g_state.spriteHeight[layer], rect.bottom - rect.top);
    cost += g_state.count[layer] * (1 + std::max<int64_t>(columns, 0) * std::max<int64_t>(rows, 0) / 4);
  }
  if (!Spend(cost)) return;

  const StateBytes before = Snapshot();
  Draw(screen.frame.get(), &rect);
  REQUIRE(Unchanged(before));  // drawing changes nothing

  // Outside the rectangle nothing changed; inside, take what was painted.
  const size_t stride = static_cast<size_t>(w) * 3;
  for (int32_t row = 0; row < h; ++row) {
    const size_t start = static_cast<size_t>(h - 1 - row) * stride;
    uint8_t *painted = screen.frame.get() + start;
    uint8_t *expected = screen.expected.data() + start;
    if (row < rect.top || row >= rect.bottom) {
      REQUIRE(std::memcmp(painted, expected, stride) == 0);
      continue;
    }
    const size_t left = static_cast<size_t>(rect.left) * 3;
    const size_t right = static_cast<size_t>(rect.right) * 3;
    REQUIRE(std::memcmp(painted, expected, left) == 0);
    REQUIRE(std::memcmp(painted + right, expected + right, stride - right) == 0);
    std::memcpy(expected + left, painted + left, right - left);
  }
}

void AdjustPlatform(Reader &in) {
  switch (in.U8() % 4) {
    case 0:
      fake::FailNextObtains(1 + in.U8() % 3);
      break;
    case 1:
      fake::LimitBlockSize(1 + in.U32() % (1u << 20));
      break;
    case 2:
      fake::LimitBlockSize(0);
      break;
    default:
      fake::FailNextObtains(0);
      break;
  }
}

// Header: screen width and height (16 bits each) and a flags byte: its low
// two bits pick the largest side (16, 64, 160 or 400); with bit 7 set, bits
// 2 to 4 pick a trouble: a missing service or an unusable screen size.
void StartPlugin(Reader &in, Screen &screen) {
  ReleaseAll();
  std::memset(static_cast<void *>(&g_state), 0, sizeof g_state);
  fake::ResetPlatform();
  for (PictureSlot &slot : g_host.slots) slot = PictureSlot{};
  g_host.open.clear();
  g_host.allocs = 0;
  g_host.frees = 0;
  g_host.pixelsMade = 0;
  g_host.fieldBeyondLimit = false;

  const uint16_t widthBits = in.U16();
  const uint16_t heightBits = in.U16();
  const uint8_t flags = in.U8();
  static const int32_t kLargestSide[] = {16, 64, 160, 400};
  const int32_t largest = kLargestSide[flags & 3];
  g_host.reportedWidth = 1 + widthBits % largest;
  g_host.reportedHeight = 1 + heightBits % largest;
  bool withWindowSize = true;
  bool withAllocDIB = true;
  bool withFreeDIB = true;
  if ((flags & 0x80) != 0) {
    static const int32_t kBadSides[] = {0, -1, 65536, INT_MIN};
    switch ((flags >> 2) & 7) {
      case 0:
        withWindowSize = false;
        break;
      case 1:
        withAllocDIB = false;
        break;
      case 2:
        withFreeDIB = false;
        break;
      case 3:
        withWindowSize = withAllocDIB = withFreeDIB = false;
        break;
      case 4:
        g_host.reportedWidth = kBadSides[widthBits % 4];
        break;
      case 5:
        g_host.reportedHeight = kBadSides[heightBits % 4];
        break;
      default:
        g_host.reportedWidth = kBadSides[widthBits % 4];
        g_host.reportedHeight = kBadSides[heightBits % 4];
        break;
    }
  }
  if (withWindowSize) {
    fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&HostGetWindowSize));
  }
  if (withAllocDIB) fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&HostAllocDIB));
  if (withFreeDIB) fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&HostFreeDIB));

  const uint32_t seed = Initialize();
  REQUIRE(seed == (withFreeDIB ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&HostFreeDIB)) : 0u));
  const bool usable = withWindowSize && ScreenUsable(g_host.reportedWidth, g_host.reportedHeight);
  REQUIRE(g_state.hostReady == (usable && withAllocDIB && withFreeDIB));

  screen.width = usable ? g_host.reportedWidth : 1;
  screen.height = usable ? g_host.reportedHeight : 1;
  const size_t bytes = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3;
  screen.frame.reset(new uint8_t[bytes]);
  screen.expected.resize(bytes);
  const size_t stride = static_cast<size_t>(screen.width) * 3;
  for (size_t row = 0; row < static_cast<size_t>(screen.height); ++row) {
    std::memset(screen.expected.data() + row * stride, static_cast<int>(row * 37 + 11) & 0xFF, stride);
  }
  std::memcpy(screen.frame.get(), screen.expected.data(), bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  Screen screen;
  StartPlugin(in, screen);
  g_budget = kBudget;
  CheckState();

  for (int op = 0; op < kMaxOperations && !in.Done() && g_budget > 0; ++op) {
    switch (in.U8() % 12) {
      case 0:
        SendRawText(in);
        break;
      case 1:
        SendParameters(in);
        break;
      case 2:
        SendImages(in);
        break;
      case 3:
      case 11:
        SendLetter(in);
        break;
      case 4:
        DefinePicture(in, g_state.screenWidth, g_state.screenHeight);
        break;
      case 5:
      case 9:
        RunTicks(in);
        break;
      case 6:
      case 10:
        RunDraw(in, screen);
        break;
      case 7:
        AdjustPlatform(in);
        break;
      default:
        Finalize();  // safe at any time; later commands start from scratch
        break;
    }
    CheckState();
  }

  Finalize();
  REQUIRE(fake::LiveBlocks() == 0);
  REQUIRE(g_host.open.empty() && g_host.allocs == g_host.frees);
  return 0;
}
