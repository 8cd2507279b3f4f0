// Times the plug-in as a host calls it: Draw over the whole screen and the
// centred quarter, and Timer, on the benchmark scenes. Built twice from this
// file: a 32-bit Windows program that loads flakefall.dll with LoadLibraryA
// (run under Wine), and a native one over the very objects libflakefall.so is
// linked from. scripts/bench-dll.sh runs the two in turn and compares them.
//
//   flakefall_host_bench [--seed N]
//
// Prints "seed N" (natively then "machine TEXT", bench/machine.h), then per
// scene and rectangle three lines:
//   draw SCENE RECT NS DIGEST    Draw again over an unchanged frame
//   fresh SCENE RECT NS DIGEST   Draw alone, right after a Timer
//   frame SCENE RECT NS DIGEST   what a host pays a frame: the background
//                                copied into the rectangle, Timer, Draw
// and "timer SCENE NS_PER_TICK FLAKES DIGEST". DIGEST is the FNV-1a digest
// of the frame drawn last (for timer: drawn after the timed ticks). Every
// run ticks the same number of times, so equal digests on both targets show
// that they timed the same work.
// The DLL's seed comes from this program's FreeDIB address; --seed (native
// only) puts the DLL's seed into the generator, as the frame-digest replay
// does, so that both build the same flakes.
#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exported_services.h"
#include "flakefall.h"
#include "frame_digest.h"
#include "memory_host.h"
#include "plugin_library.h"
#include "scenes.h"
#include "seed_argument.h"

#if !defined(_WIN32)
#include "core/state.h"
#include "machine.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatches = 15;                // timed batches; their median is reported
constexpr double kMinBatchSeconds = 0.002;  // Draw batches grow to at least this
constexpr int kTicksPerBatch = 2000;        // fixed, so both targets tick alike
// Frames a batch of the ticking loops runs: fixed by the screen's size (about
// 4 ms of typical frames), so both targets tick alike.
int FramesPerBatch(const bench::SceneConfig &config) {
  return std::max(8, static_cast<int>(400 * 307200 / (static_cast<int64_t>(config.width) * config.height)));
}

[[noreturn]] void Fail(const std::string &what) {
  std::fprintf(stderr, "flakefall_host_bench: %s\n", what.c_str());
  std::exit(1);
}

// The plug-in, freshly loaded for each scene so that no state carries over.
class Plugin {
 public:
  explicit Plugin(bool haveSeed, uint32_t seed) : haveSeed_(haveSeed), seed_(seed) {}

  // Loads the library afresh and runs Initialize; returns the seed in use.
  uint32_t Start(const bench::SceneConfig &config) {
    hostside::ResetHost(config.width, config.height);
    for (size_t layer = 0; layer < 3; ++layer) {
      hostside::Picture picture;
      picture.width = config.sides[layer];
      picture.height = config.sides[layer];
      picture.pixels = bench::FlakePixels(config.sides[layer]);
      hostside::AddPicture(bench::kPictureNames[layer], picture);
    }
#if defined(_WIN32)
    if (std::string problem = library_.Unload(); !problem.empty()) Fail(problem);
    if (std::string problem = library_.Load("flakefall.dll"); !problem.empty()) Fail(problem);
    api_ = library_.Api();
    return api_.initialize();
#else
    g_state = PluginState{};  // as a fresh load of the library leaves it
    api_ = hostside::PluginApi{&Initialize, &Finalize, &Draw, &Message, &Timer};
    const uint32_t initialized = api_.initialize();
    if (!haveSeed_) return initialized;
    g_state.randomState = seed_;
    return seed_;
#endif
  }

  int32_t Send(const std::string &text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    int32_t result = -1;
    api_.message(buffer.data(), &result);
    return result;
  }

  const hostside::PluginApi &Api() const { return api_; }

 private:
  [[maybe_unused]] bool haveSeed_;
  [[maybe_unused]] uint32_t seed_;
  hostside::PluginApi api_;
#if defined(_WIN32)
  hostside::PluginLibrary library_;
#endif
};

// A zeroed frame at a 64-byte boundary, the same on both targets whatever
// their allocators align to.
class Frame {
 public:
  explicit Frame(size_t size) : storage_(size + 64, 0), size_(size) {
    const auto address = reinterpret_cast<uintptr_t>(storage_.data());
    bytes_ = storage_.data() + ((64 - address % 64) % 64);
  }
  uint8_t *Bytes() { return bytes_; }
  const uint8_t *Bytes() const { return bytes_; }
  std::string Digest() const { return hostside::Hex64(hostside::Fnv1a64(bytes_, size_)); }

 private:
  std::vector<uint8_t> storage_;
  size_t size_;
  uint8_t *bytes_;
};

template <typename Work>
double SecondsFor(int repeats, Work work) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < repeats; ++i) work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median nanoseconds per call over kBatches batches of `perBatch` calls.
template <typename Work>
double MedianNanoseconds(int perBatch, Work work) {
  std::vector<double> times;
  for (int b = 0; b < kBatches; ++b) times.push_back(1e9 * SecondsFor(perBatch, work) / perBatch);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double TimeDraw(const hostside::PluginApi &api, uint8_t *frame, const DrawRect &rect) {
  const auto draw = [&] { api.draw(frame, &rect); };
  int perBatch = 1;
  while (SecondsFor(perBatch, draw) < kMinBatchSeconds && perBatch < (1 << 20)) perBatch *= 2;
  return MedianNanoseconds(perBatch, draw);
}

// A host's background: a varied pattern.
void FillBackground(uint8_t *bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 4093) % 251);
}

// Copies the background's rows of the rectangle into the frame, as a host
// repaints what Draw is about to paint over. By SSE2 moves of its own, the
// same on both targets, not by each C library's memcpy: under Wine the
// program's memcpy is Wine's msvcrt one, which took twice glibc's time on
// the 8K frames and leaves the lines elsewhere in the caches, and the DLL /
// native ratios are to compare the plug-in's builds, not the C libraries.
__attribute__((target("sse2"))) void CopyBackground(uint8_t *frame, const uint8_t *background,
                                                    const DrawRect &rect, const bench::SceneConfig &config) {
  const size_t stride = static_cast<size_t>(config.width) * 3;
  const size_t left = static_cast<size_t>(rect.left) * 3;
  const size_t bytes = static_cast<size_t>(rect.right - rect.left) * 3;
  for (int32_t row = config.height - rect.bottom; row < config.height - rect.top; ++row) {
    const size_t at = static_cast<size_t>(row) * stride + left;
    uint8_t *to = frame + at;
    const uint8_t *from = background + at;
    size_t done = 0;
    for (; done + 16 <= bytes; done += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(to + done),
                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done)));
    }
    for (; done < bytes; ++done) to[done] = from[done];
  }
}

// Median nanoseconds of Draw alone over batches of frames, each drawn right
// after a Timer over a fresh background: only the Draw calls are timed.
double TimeDrawAfterTimer(const hostside::PluginApi &api, uint8_t *frame, const uint8_t *background,
                          const DrawRect &rect, const bench::SceneConfig &config) {
  const int frames = FramesPerBatch(config);
  std::vector<double> times;
  for (int b = 0; b < kBatches; ++b) {
    Clock::duration drawing{};
    for (int i = 0; i < frames; ++i) {
      CopyBackground(frame, background, rect, config);
      api.timer();
      const Clock::time_point start = Clock::now();
      api.draw(frame, &rect);
      drawing += Clock::now() - start;
    }
    times.push_back(1e9 * std::chrono::duration<double>(drawing).count() / frames);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  bool haveSeed = false;
  uint32_t seed = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      if (!hostside::ParseSeed(argv[++i], seed)) Fail(std::string("bad seed: ") + argv[i]);
      haveSeed = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seed N]\n", argv[0]);
      return 2;
    }
  }
#if defined(_WIN32)
  if (haveSeed) Fail("--seed is for the native build: the DLL takes its seed from this program");
#endif
  (void)hostside::ProgramServices();  // keeps the exported services linked in

  Plugin plugin(haveSeed, seed);
  bool first = true;
  for (const bench::SceneConfig &config : bench::Configs()) {
    const uint32_t used = plugin.Start(config);
    if (first) std::printf("seed %u\n", static_cast<unsigned>(used));
#if !defined(_WIN32)
    if (first) std::printf("machine %s\n", bench::MachineLine().c_str());
#endif
    first = false;
    plugin.Send(config.parameters);
    plugin.Send(std::string("i,") + bench::kPictureNames[0] + "," + bench::kPictureNames[1] + "," +
                bench::kPictureNames[2]);
    plugin.Send("f");
    const int32_t flakes = plugin.Send("n");
    if (flakes <= 0) Fail("scene " + config.name + ": the plug-in did not load");

    const size_t frameSize = static_cast<size_t>(config.width) * static_cast<size_t>(config.height) * 3;
    for (bench::Area area : bench::kAreas) {
      Frame frame(frameSize);
      const DrawRect rect = bench::AreaRect(config, area);
      const double ns = TimeDraw(plugin.Api(), frame.Bytes(), rect);
      std::printf("draw %s %s %.1f %s\n", config.name.c_str(), bench::AreaName(area), ns,
                  frame.Digest().c_str());
      std::fflush(stdout);
    }
    // The ticking loops move the flakes: after the static redraws.
    Frame background(frameSize);
    FillBackground(background.Bytes(), frameSize);
    for (bench::Area area : bench::kAreas) {
      Frame frame(frameSize);
      const DrawRect rect = bench::AreaRect(config, area);
      const hostside::PluginApi &api = plugin.Api();
      const double freshNs = TimeDrawAfterTimer(api, frame.Bytes(), background.Bytes(), rect, config);
      std::printf("fresh %s %s %.1f %s\n", config.name.c_str(), bench::AreaName(area), freshNs,
                  frame.Digest().c_str());
      const double frameNs = MedianNanoseconds(FramesPerBatch(config), [&] {
        CopyBackground(frame.Bytes(), background.Bytes(), rect, config);
        api.timer();
        api.draw(frame.Bytes(), &rect);
      });
      std::printf("frame %s %s %.1f %s\n", config.name.c_str(), bench::AreaName(area), frameNs,
                  frame.Digest().c_str());
      std::fflush(stdout);
    }

    const TimerFn timer = plugin.Api().timer;
    const double tickNs = MedianNanoseconds(kTicksPerBatch, [timer] { timer(); });
    Frame frame(frameSize);
    const DrawRect full = bench::AreaRect(config, bench::Area::kFull);
    plugin.Api().draw(frame.Bytes(), &full);
    std::printf("timer %s %.1f %d %s\n", config.name.c_str(), tickNs, static_cast<int>(flakes),
                frame.Digest().c_str());
    std::fflush(stdout);
    plugin.Api().finalize();
  }
  return 0;
}
