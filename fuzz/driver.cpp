#include "driver.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "frame_digest.h"
#include "memory_host.h"
#include "require.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FLAKEFALL_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FLAKEFALL_FUZZ_ASAN 1
#endif
#if defined(FLAKEFALL_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace fuzzing {
namespace {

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
// The frame buffer: made once at the largest size, over a fixed background
// in which neighbouring bytes differ (so a pixel one byte off shows), with
// the part an input does not use poisoned (under AddressSanitizer) or set to
// a guard pattern that is checked after every Draw. Between inputs only what
// was painted or guarded is put back.

// The largest screen sides per size class (header flags, bits 0 to 2 and
// 6): from tiny to a 1024 x 768 window, and a tall and a wide strip. Every
// frame check costs its size, so the large ones come less often.
struct SizeClass {
  int32_t width;
  int32_t height;
};
constexpr SizeClass kSizeClasses[16] = {
    {16, 16}, {64, 64}, {160, 160}, {400, 400}, {16, 16},    {64, 64},   {160, 160}, {400, 400},
    {16, 16}, {64, 64}, {160, 160}, {400, 400}, {1024, 768}, {32, 4096}, {4096, 32}, {64, 64}};
constexpr size_t kMaxFrameBytes = size_t{1024} * 768 * 3;
// Room on either side of the frame (poisoned under AddressSanitizer); the
// kGuard bytes nearest to it are checked after each Draw without one.
constexpr size_t kRoom = 16384;
constexpr size_t kGuard = 1024;
constexpr uint8_t kGuardByte = 0xA5;

struct FrameStore {
  FrameStore() {
    for (size_t i = 0; i < background.size(); ++i)
      background[i] = static_cast<uint8_t>(i * 131 + i / 4093 + 7);
    std::memcpy(Frame(), background.data(), kMaxFrameBytes);
    std::memset(buffer.get(), kGuardByte, kRoom);
    std::memset(Frame() + kMaxFrameBytes, kGuardByte, kRoom);
    expected = background;
  }
  uint8_t *Frame() { return buffer.get() + kRoom; }

  std::unique_ptr<uint8_t[]> buffer{new uint8_t[kRoom + kMaxFrameBytes + kRoom]};
  std::vector<uint8_t> background = std::vector<uint8_t>(kMaxFrameBytes + kGuard);
  std::vector<uint8_t> expected;  // the frame as it must be
  std::vector<uint8_t> guard = std::vector<uint8_t>(kGuard, kGuardByte);
  size_t used = 0;
  size_t dirtyBegin = 0;  // bytes of the frame that may differ from the background
  size_t dirtyEnd = 0;
};

FrameStore &Frames() {
  static FrameStore store;
  return store;
}

// Nothing outside the rectangles drawn changed: the whole frame as expected.
// Beyond 512 KiB every eighth row only (a stray sprite is rarely shorter),
// since this runs once an input and would cost more than the rest of it.
void CheckWholeFrame(int32_t width, int32_t height) {
  FrameStore &store = Frames();
  const size_t stride = static_cast<size_t>(width) * 3;
  const size_t step = store.used <= (size_t{512} << 10) ? 1 : 8;
  for (size_t row = 0; row < static_cast<size_t>(height); row += step) {
    REQUIRE(std::memcmp(store.Frame() + row * stride, store.expected.data() + row * stride, stride) == 0);
  }
}

// A fresh screen of width x height. The frame equals `expected` everywhere
// but in the guard after the frame in use; with `fromBackground` (replays,
// whose digests must not depend on earlier inputs) both are put back to the
// background where drawn, else they keep what earlier inputs drew.
void PrepareFrame(int32_t width, int32_t height, bool fromBackground) {
  FrameStore &store = Frames();
#if defined(FLAKEFALL_FUZZ_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(store.buffer.get(), kRoom + kMaxFrameBytes + kRoom);
#endif
  uint8_t *frame = store.Frame();
  const size_t guardEnd = std::min(store.used + kGuard, kMaxFrameBytes);
  std::memcpy(frame + store.used, store.expected.data() + store.used, guardEnd - store.used);
  if (fromBackground && store.dirtyEnd > store.dirtyBegin) {
    const size_t n = store.dirtyEnd - store.dirtyBegin;
    std::memcpy(frame + store.dirtyBegin, store.background.data() + store.dirtyBegin, n);
    std::memcpy(store.expected.data() + store.dirtyBegin, store.background.data() + store.dirtyBegin, n);
    store.dirtyBegin = store.dirtyEnd = 0;
  }
  store.used = static_cast<size_t>(width) * 3 * static_cast<size_t>(height);
  std::memset(frame + store.used, kGuardByte, kGuard);
#if defined(FLAKEFALL_FUZZ_ASAN)
  ASAN_POISON_MEMORY_REGION(store.buffer.get(), kRoom);
  ASAN_POISON_MEMORY_REGION(frame + store.used, kMaxFrameBytes - store.used + kRoom);
#endif
}

void CheckGuards() {
#if !defined(FLAKEFALL_FUZZ_ASAN)
  FrameStore &store = Frames();
  REQUIRE(std::memcmp(store.Frame() - kGuard, store.guard.data(), kGuard) == 0);
  REQUIRE(std::memcmp(store.Frame() + store.used, store.guard.data(), kGuard) == 0);
#endif
}

// ---------------------------------------------------------------------------
// Pictures: described by the input, made once and kept between inputs.

constexpr int kSlots = 8;

struct PictureKey {
  int32_t width;
  int32_t height;
  int block;
  uint32_t key;
  uint8_t pattern;
  uint32_t seed;
  uint32_t sparse;
  bool operator<(const PictureKey &other) const {
    return std::tie(width, height, block, key, pattern, seed, sparse) <
           std::tie(other.width, other.height, other.block, other.key, other.pattern, other.seed,
                    other.sparse);
  }
};

std::shared_ptr<const hostside::PreparedPicture> MakePicture(const PictureKey &k) {
  static std::map<PictureKey, std::shared_ptr<const hostside::PreparedPicture>> cache;
  static size_t cachedBytes = 0;
  const auto found = cache.find(k);
  if (found != cache.end()) return found->second;

  hostside::Picture picture;
  picture.width = k.width;
  picture.height = k.height;
  picture.block = static_cast<hostside::PixelBlock>(k.block);
  if (picture.block == hostside::PixelBlock::kPixels) {
    const size_t count = static_cast<size_t>(k.width) * static_cast<size_t>(k.height);
    picture.pixels.resize(count);
    uint32_t lcg = k.seed;
    for (size_t i = 0; i < count; ++i) {
      lcg = lcg * 1664525u + 1013904223u;
      uint32_t value = k.key;
      if (k.pattern == 1) value = lcg >> 8;
      if (k.pattern == 2 && (lcg >> 16) % 97 < k.sparse) value = lcg;
      if (k.pattern == 3 && (lcg >> 20) % 2 == 0) value = k.key ^ (lcg & 0x010101u);
      picture.pixels[i] = value;  // bits above the low 24 are dropped
    }
    picture.pixels[0] = k.key;  // the colour key
  }
  auto prepared = hostside::Prepare(std::move(picture));
  if (cachedBytes > (size_t{64} << 20)) {  // the fuzzer runs for hours: bound what it keeps
    cache.clear();
    cachedBytes = 0;
  }
  cachedBytes += prepared->block.size() + 64;
  cache[k] = prepared;
  return prepared;
}

// ---------------------------------------------------------------------------
// One input's run.

constexpr int kMaxOperations = 600;
constexpr int32_t kUntouchedCell = -0x5EED;

struct Run {
  const Target &target;
  hostside::PluginApi api;
  Reader in;
  bool digestFrames;
  uint64_t digest = 0xcbf29ce484222325ull;

  bool offered[3] = {true, true, true};
  bool usable = false;
  int32_t width = 1;  // the frame in use: the reported size, or 1 x 1
  int32_t height = 1;
  // The sides of each slot's picture, and the largest usable ones handed
  // out so far (the plug-in's field margins only grow).
  int32_t slotWidth[kSlots] = {};
  int32_t slotHeight[kSlots] = {};
  int32_t widestGiven = 0;
  int32_t tallestGiven = 0;
  size_t namesSeen = 0;
  // Screen plus picture went beyond 16 bits, the plug-in's limit, which a
  // host can pass (a large picture, or a second Initialize with a larger
  // screen); the field keeps such extents until the input ends.
  bool fieldBeyondLimit = false;
  void UpdateLimit() {
    if (widestGiven + width > 65535 || tallestGiven + height > 65535) fieldBeyondLimit = true;
  }

  // A service that calls back: which (bits: 1 AllocDIB, 2 FreeDIB, 4
  // VelmGetWindowSize), what it does (one or two actions, kNoAction for
  // none), and how many more times.
  int reentryServices = 0;
  int reentryActions[2] = {0, 0};
  int reentryLeft = 0;
  int serviceDepth = 0;
  // A service called Finalize: the outermost export that called it must
  // leave the plug-in released.
  bool finalizedInService = false;
  bool releasedByService = false;  // that export has just returned
  uint32_t seed = 0;               // what the last outer Initialize returned
  int initializeAgain = 0;         // second Initialize calls so far

  Run(const Target &t, const uint8_t *data, size_t size, bool frames)
      : target(t), in(data, size), digestFrames(frames) {}

  HostView View() const {
    HostView view{};
    for (int k = 0; k < 3; ++k) view.servicesOffered[k] = offered[k];
    view.usableScreen = usable;
    view.fieldBeyondLimit = fieldBeyondLimit;
    view.insideServiceCallback = serviceDepth > 0;
    view.releasedByService = releasedByService;
    return view;
  }
  bool Ready() const { return usable && offered[0] && offered[1] && offered[2]; }
  void Mix(uint64_t value) {
    digest ^= value;
    digest *= 0x100000001b3ull;
  }
  bool Allow(Work::Kind kind, const DrawRect &rect = DrawRect{0, 0, 0, 0}) const {
    return !target.allow || target.allow(Work{kind, rect, width, height});
  }
};

void RunTimer(Run &run) {
  if (run.target.beforeCall) run.target.beforeCall(false, run.View());
  REQUIRE(run.api.timer() == 1);
  if (run.target.afterCall) run.target.afterCall(false, run.View());
}

void RunDrawCall(Run &run, const DrawRect &rect, const DrawRect &clipped);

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

// After an outermost export: if a service called Finalize during it, the
// release has run by now, and only now. Any host sees that "n" gives 0.
void ExpectReleasedIfFinalized(Run &run) {
  if (!run.finalizedInService) return;
  run.finalizedInService = false;
  const int32_t cell = hostside::Send(run.api.message, "n", kUntouchedCell);
  REQUIRE(cell == 0);
  run.Mix(static_cast<uint32_t>(cell));
  run.releasedByService = true;
}

void SendText(Run &run, std::string text) {
  text.resize(std::strlen(text.c_str()));  // the plug-in sees a C string
  if (!text.empty() && text[0] == 'f' && run.serviceDepth == 0 && !run.Allow(Work::kFill)) return;

  const size_t namesBefore = hostside::Log().allocNames.size();
  std::string after;
  const int32_t cell = hostside::Send(run.api.message, text, kUntouchedCell, &after);
  if (!text.empty() && text[0] == 'n') {
    REQUIRE(cell >= 0);
    run.Mix(static_cast<uint32_t>(cell));
  } else {
    REQUIRE(cell == kUntouchedCell);
  }
  // Only "i" may change its text, and only by ending names at commas.
  for (size_t i = 0; i < text.size(); ++i) {
    if (after[i] != text[i]) REQUIRE(text[0] == 'i' && i >= 2 && text[i] == ',' && after[i] == '\0');
  }
  // The names the host was handed are the text's own, exactly as split
  // (unless a service called back and sent names of its own).
  const std::vector<std::string> &names = hostside::Log().allocNames;
  if (names.size() != namesBefore && run.reentryLeft == 0 && run.serviceDepth == 0) {
    REQUIRE(text[0] == 'i' &&
            std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(namesBefore), names.end()) ==
                SplitNames(text));
  }
  for (; run.namesSeen < names.size(); ++run.namesSeen) {
    const std::string &name = names[run.namesSeen];
    if (name.size() != 2 || name[0] != 'p' || name[1] < '0' || name[1] >= '0' + kSlots) continue;
    const int slot = name[1] - '0';
    if (run.slotWidth[slot] < 1 || run.slotHeight[slot] < 1) continue;
    if (run.slotWidth[slot] > 65535 || run.slotHeight[slot] > 65535) continue;
    run.widestGiven = std::max(run.widestGiven, run.slotWidth[slot]);
    run.tallestGiven = std::max(run.tallestGiven, run.slotHeight[slot]);
  }
  run.UpdateLimit();
  if (run.target.afterMessage) run.target.afterMessage(text, cell, run.View());
  if (run.serviceDepth == 0) ExpectReleasedIfFinalized(run);
}

// What a service that calls back may do: a command text, or another export.
const char *const kCallBackTexts[] = {"x", "i,p0,p1,p2", "i,p3,p3,p3", "n", "s,1,1,0,0,0",
                                      "e", "h",          "p",          "r"};
constexpr int kCallBackTextCount = sizeof kCallBackTexts / sizeof kCallBackTexts[0];
enum : int {
  kCallBackTimer = kCallBackTextCount,
  kCallBackDraw,
  kCallBackFinalize,
  kCallBackInitialize,
  kCallBackActions,
  kNoAction = kCallBackActions,
};

void RunCallBackAction(Run &run, int action) {
  if (action < kCallBackTextCount) {
    SendText(run, kCallBackTexts[action]);
  } else if (action == kCallBackTimer) {
    RunTimer(run);
  } else if (action == kCallBackDraw) {
    const DrawRect all{0, 0, run.width, run.height};
    RunDrawCall(run, all, all);
  } else if (action == kCallBackFinalize) {
    run.api.finalize();
    run.finalizedInService = true;
  } else {
    // From inside, Initialize changes nothing: the seed is still that of
    // the Initialize before (also inside a repeated one's VelmGetWindowSize).
    REQUIRE(run.api.initialize() == run.seed);
  }
}

// Runs inside every service call. Nested calls (a service called while a
// call back runs, which the plug-in must never let happen) call back too, up
// to two deep, so that such a slip is played out rather than hidden.
void OnServiceCall(Run &run, const std::string &service) {
  const int which = service == "AllocDIB" ? 1 : service == "FreeDIB" ? 2 : 4;
  if (run.reentryLeft == 0 || (run.reentryServices & which) == 0 || run.serviceDepth >= 2) return;
  --run.reentryLeft;
  ++run.serviceDepth;
  for (const int action : run.reentryActions) {
    if (action != kNoAction) RunCallBackAction(run, action);
  }
  --run.serviceDepth;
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

void SendParameters(Run &run) {
  Reader &in = run.in;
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
  SendText(run, text);
}

void SendImages(Run &run) {
  Reader &in = run.in;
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
  SendText(run, text);
}

void SendLetter(Run &run) {
  static const char kLetters[] = {'f', 'h', 'n', 'p', 'r', 'e', 'x', 's', 'i', 'F', 'N', 'q', ' '};
  std::string text(1, run.in.Pick(kLetters));
  if (run.in.U8() % 4 == 0) text += run.in.Pick({",", ",1,2", ",p0,p1,p2", "xyz"});
  SendText(run, text);
}

void SendRawText(Run &run) {
  std::string text;
  const int length = run.in.U8() % 40;
  for (int k = 0; k < length; ++k) text += static_cast<char>(run.in.U8());
  SendText(run, text);
}

// Thin pictures as wide or as tall as the 16-bit field allows, one side just
// beyond what a picture may have, and the largest picture, which takes the
// field past 16 bits: outside what the plug-in handles, yet it must stay
// within its blocks.
void PickFieldLimitSize(Reader &in, int32_t screenWidth, int32_t screenHeight, PictureKey &k) {
  const int32_t widest = screenWidth < 65535 ? 65535 - screenWidth : 1;
  const int32_t tallest = screenHeight < 65535 ? 65535 - screenHeight : 1;
  const uint8_t shape = in.U8() % 4;
  if (shape == 3) {
    const bool wide = in.U8() % 2 == 0;
    k.width = wide ? 65535 : 1;
    k.height = wide ? 1 : 65535;
  } else {
    k.width = shape == 0 ? widest - in.U8() % 3 : shape == 1 ? 1 + in.U8() % 2 : 65536;
    k.height = shape == 1 ? tallest - in.U8() % 3 : 1 + in.U8() % 2;
    k.width = std::max(k.width, 1);
    k.height = std::max(k.height, 1);
  }
}

// Sizes a failed load may leave, with an empty block or none.
void PickFailedLoad(Reader &in, PictureKey &k) {
  static const int32_t kSides[] = {0, -1, -7, INT_MIN, 1, 3};
  k.width = in.Pick(kSides);
  k.height = in.Pick(kSides);
  k.block = static_cast<int>(in.U8() % 2 == 0 ? hostside::PixelBlock::kEmpty : hostside::PixelBlock::kNone);
  if (k.width >= 1 && k.height >= 1) k.block = static_cast<int>(hostside::PixelBlock::kNone);
}

// Describes the record AllocDIB gives for one name.
void DefinePicture(Run &run) {
  Reader &in = run.in;
  const int slot = in.U8() % kSlots;
  const std::string name = "p" + std::to_string(slot);
  run.slotWidth[slot] = 0;
  run.slotHeight[slot] = 0;
  PictureKey k{0, 0, static_cast<int>(hostside::PixelBlock::kPixels), 0, 0, 0, 0};
  const int32_t screenWidth = run.usable ? run.width : 1;
  const int32_t screenHeight = run.usable ? run.height : 1;
  const uint8_t kind = in.U8() % 11;
  if (kind <= 4) {
    k.width = 1 + in.U8() % 40;
    k.height = 1 + in.U8() % 40;
  } else if (kind == 5) {
    k.width = 1 + in.U16() % 300;
    k.height = 1 + in.U16() % 300;
  } else if (kind == 6) {
    PickFailedLoad(in, k);
  } else if (kind == 7) {
    k.width = 1 + in.U8() % 40;
    k.height = 1 + in.U8() % 40;
    k.block = static_cast<int>(hostside::PixelBlock::kNone);
  } else if (kind == 8) {
    hostside::AddPicture(name, nullptr);  // AllocDIB leaves the record as it came
    return;
  } else if (kind == 9) {
    PickFieldLimitSize(in, screenWidth, screenHeight, k);
  } else {
    // A tall field that a fill can still cross within the budget.
    k.width = 1 + in.U8() % 3;
    k.height = 500 + in.U16() % 3500;
  }
  if (k.block == static_cast<int>(hostside::PixelBlock::kPixels)) {
    k.key = in.U32();
    k.pattern = in.U8() % 4;
    k.seed = in.U32();
    k.sparse = k.pattern == 2 ? 1 + in.U8() % 8 : 0;
  }
  run.slotWidth[slot] = k.width;
  run.slotHeight[slot] = k.height;
  hostside::AddPicture(name, MakePicture(k));
}

void RunTicks(Run &run) {
  const int ticks = 1 + run.in.U8() % 64;
  for (int k = 0; k < ticks && run.Allow(Work::kTick); ++k) RunTimer(run);
}

DrawRect Clip(const DrawRect &rect, int32_t width, int32_t height) {
  DrawRect clipped{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width),
                   std::min(rect.bottom, height)};
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) clipped = DrawRect{0, 0, 0, 0};
  return clipped;
}

// One Draw; outside `clipped` (the rectangle within the screen) nothing may
// change, inside take what was painted.
void RunDrawCall(Run &run, const DrawRect &rect, const DrawRect &clipped) {
  FrameStore &store = Frames();
  uint8_t *frame = store.Frame();
  uint8_t *expected = store.expected.data();
  if (run.target.beforeCall) run.target.beforeCall(true, run.View());
  run.api.draw(frame, &rect);
  if (run.target.afterCall) run.target.afterCall(true, run.View());
  CheckGuards();

  // Rows run bottom-up in memory: the rectangle's rows are one span. Any
  // row a sprite near the rectangle could reach is checked here, the whole
  // frame when the input ends (CheckWholeFrame): that finds a stray write
  // anywhere, this one names the Draw that made it.
  const size_t stride = static_cast<size_t>(run.width) * 3;
  const int32_t reach = std::min(run.tallestGiven, run.height) + 1;
  const int32_t bandTop = std::max(clipped.top - reach, 0);
  const int32_t bandBottom = std::min(clipped.bottom + reach, run.height);
  const auto rowStart = [&](int32_t rowBelow) { return static_cast<size_t>(run.height - rowBelow) * stride; };
  const size_t bandBegin = rowStart(bandBottom);
  const size_t bandEnd = rowStart(bandTop);
  const size_t spanBegin = clipped.bottom > clipped.top ? rowStart(clipped.bottom) : bandBegin;
  const size_t spanEnd = clipped.bottom > clipped.top ? rowStart(clipped.top) : bandBegin;
  REQUIRE(std::memcmp(frame + bandBegin, expected + bandBegin, spanBegin - bandBegin) == 0);
  REQUIRE(std::memcmp(frame + spanEnd, expected + spanEnd, bandEnd - spanEnd) == 0);
  const size_t left = static_cast<size_t>(clipped.left) * 3;
  const size_t right = static_cast<size_t>(clipped.right) * 3;
  for (size_t start = spanBegin; start < spanEnd; start += stride) {
    REQUIRE(std::memcmp(frame + start, expected + start, left) == 0);
    REQUIRE(std::memcmp(frame + start + right, expected + start + right, stride - right) == 0);
    std::memcpy(expected + start + left, frame + start + left, right - left);
  }
  if (spanEnd > spanBegin) {
    store.dirtyBegin = store.dirtyEnd > store.dirtyBegin ? std::min(store.dirtyBegin, spanBegin) : spanBegin;
    store.dirtyEnd = std::max(store.dirtyEnd, spanEnd);
  }
  if (run.digestFrames) run.Mix(hostside::Fnv1a64(frame, store.used));
}

void RunDraw(Run &run) {
  Reader &in = run.in;
  const int32_t w = run.width;
  const int32_t h = run.height;
  DrawRect rect{0, 0, w, h};
  const uint8_t mode = in.U8();
  if (mode % 4 != 0) {
    rect.left = in.U16() % (w + 1);
    rect.right = rect.left + in.U16() % (w - rect.left + 1);
    rect.top = in.U16() % (h + 1);
    rect.bottom = rect.top + in.U16() % (h - rect.top + 1);
  }
  if (mode % 8 == 7 && kHostFaultInputs) {
    // Off by a little on any side, or anywhere at all.
    const int16_t d[4] = {static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16()),
                          static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16())};
    if (in.U8() % 2 == 0) {
      rect = DrawRect{d[0] % 3, d[1] % 3, w + d[2] % 3, h + d[3] % 3};
    } else {
      rect = DrawRect{d[0], d[1], d[2], d[3]};
    }
  } else if (!run.Ready()) {
    rect = DrawRect{0, 0, 0, 0};  // no screen to speak of
  }
  const DrawRect clipped = Clip(rect, w, h);
  if (!run.Allow(Work::kDraw, clipped)) return;
  RunDrawCall(run, rect, clipped);
}

void AdjustPlatform(Run &run) {
  Reader &in = run.in;
  int failures = -1;
  int64_t limit = -1;
  switch (in.U8() % 4) {
    case 0:
      failures = 1 + in.U8() % 3;
      break;
    case 1:
      limit = 1 + in.U32() % (1u << 20);
      break;
    case 2:
      limit = 0;
      break;
    default:
      failures = 0;
      break;
  }
  if (run.target.controlBlocks) run.target.controlBlocks(failures, limit);
}

// Header (and a second Initialize): screen width and height (16 bits each)
// and a flags byte: bits 0 to 2 and 6 pick a size class; with bit 7 set,
// bits 3 to 5 pick a trouble: a missing service or an unusable screen size.
void InitializePlugin(Run &run, bool again) {
  Reader &in = run.in;
  const uint16_t widthBits = in.U16();
  const uint16_t heightBits = in.U16();
  const uint8_t flags = in.U8();
  const SizeClass &size = kSizeClasses[(flags & 7) | (flags >> 3 & 8)];
  int32_t reportedWidth = 1 + widthBits % size.width;
  int32_t reportedHeight = 1 + heightBits % size.height;
  bool offered[3] = {true, true, true};
  if ((flags & 0x80) != 0) {
    static const int32_t kBadSides[] = {0, -1, 65536, INT_MIN};
    const int trouble = (flags >> 3) & 7;
    if (trouble <= 3 && run.target.offerServices) {
      if (trouble == 3) {
        offered[0] = offered[1] = offered[2] = false;
      } else {
        offered[trouble] = false;
      }
    }
    if (trouble == 4 || trouble >= 6) reportedWidth = kBadSides[widthBits % 4];
    if (trouble == 5 || trouble >= 6) reportedHeight = kBadSides[heightBits % 4];
  }
  bool usable =
      reportedWidth >= 1 && reportedHeight >= 1 && reportedWidth <= 65535 && reportedHeight <= 65535;
  if (again && !kHostFaultInputs) {
    // A repeated Initialize that leaves the plug-in inert is a fault class
    // of its own: keep this one usable.
    for (bool &service : offered) service = true;
    if (!usable) {
      reportedWidth = 1 + widthBits % size.width;
      reportedHeight = 1 + heightBits % size.height;
      usable = true;
    }
  }

  // Initialize builds the sine table, the dearest step of all: two more an
  // input reach every state a third would.
  if (again && (++run.initializeAgain > 2 ||
                !run.Allow(Work::kInitialize, DrawRect{0, 0, reportedWidth, reportedHeight}))) {
    return;
  }
  if (again) CheckWholeFrame(run.width, run.height);  // the last input checked its own at its end
  hostside::SetScreenSize(reportedWidth, reportedHeight);
  for (int k = 0; k < 3; ++k) run.offered[k] = offered[k];
  if (run.target.offerServices) run.target.offerServices(offered[0], offered[1], offered[2]);
  run.usable = usable;
  run.width = usable ? reportedWidth : 1;
  run.height = usable ? reportedHeight : 1;
  run.UpdateLimit();
  PrepareFrame(run.width, run.height, run.digestFrames);

  const uint32_t seed = run.api.initialize();
  REQUIRE(seed == (offered[2] ? run.target.freeDIBSeed : 0u));
  run.seed = seed;
  if (run.target.afterInitialize) run.target.afterInitialize();
  ExpectReleasedIfFinalized(run);
}

// Three bytes: the services that call back (1 + value modulo 7, bits as in
// Run::reentryServices); the first action (modulo kCallBackActions); and the
// number of calls (1 + value modulo 3) with, from value / 3 on, a second
// action (0 none, else 1 + action).
void SetReentry(Run &run) {
  Reader &in = run.in;
  const int services = 1 + in.U8() % 7;
  const int first = in.U8() % kCallBackActions;
  const uint8_t times = in.U8();
  if (!kHostFaultInputs) return;
  run.reentryServices = services;
  run.reentryActions[0] = first;
  const int second = times / 3 % (kCallBackActions + 1);
  run.reentryActions[1] = second == 0 ? kNoAction : second - 1;
  run.reentryLeft = 1 + times % 3;
}

// One operation: its code byte (modulo 16), then its own bytes.
void RunOperation(Run &run) {
  switch (run.in.U8() % 16) {
    case 0:
      SendRawText(run);
      break;
    case 1:
      SendParameters(run);
      break;
    case 2:
      SendImages(run);
      break;
    case 3:
    case 11:
      SendLetter(run);
      break;
    case 4:
      DefinePicture(run);
      break;
    case 5:
    case 9:
    case 14:
      RunTicks(run);
      break;
    case 6:
    case 10:
    case 15:
      RunDraw(run);
      break;
    case 7:
      AdjustPlatform(run);
      break;
    case 12:
      InitializePlugin(run, true);
      break;
    case 13:
      SetReentry(run);
      break;
    default:
      run.api.finalize();  // safe at any time; later commands start from scratch
      break;
  }
}

// What must hold between operations: every picture record back with the
// host, its services used correctly, and the target's own checks.
void CheckBetweenOperations(Run &run) {
  REQUIRE(!hostside::RecordsOpen());
  const std::string problems = hostside::Problems();
  if (!problems.empty()) {
    std::fprintf(stderr, "fuzz driver: host services misused: %s\n", problems.c_str());
    std::abort();
  }
  if (run.target.afterOperation) run.target.afterOperation(run.View());
  run.releasedByService = false;
}

}  // namespace

uint64_t RunInput(const uint8_t *data, size_t size, const Target &target, bool digestFrames) {
  Run run(target, data, size, digestFrames);
  hostside::ResetHost(0, 0);
  run.api = target.reset();
  hostside::SetServiceHook(
      [&run](const std::string &service, DIBInfo * /*info*/) { OnServiceCall(run, service); });
  InitializePlugin(run, false);
  if (target.afterOperation) target.afterOperation(run.View());

  for (int op = 0; op < kMaxOperations && !run.in.Done() && run.Allow(Work::kOperation); ++op) {
    RunOperation(run);
    CheckBetweenOperations(run);
  }

  run.reentryLeft = 0;
  CheckWholeFrame(run.width, run.height);
  run.api.finalize();
  hostside::SetServiceHook(nullptr);
  REQUIRE(hostside::Problems().empty());
  return run.digest;
}

}  // namespace fuzzing
