// Times Draw on the benchmark scenes (bench/scenes.h), each over the whole
// screen and a centred quarter, beside SDL2's keyed blit, SDL2's RLE blit and
// the floor (every frame line the scene writes into, stored to once in
// address order, plainly and prefetched) on the same sprites, positions and
// rectangles, and Timer per flake. Draw is timed three times: again and again
// over an unchanged frame, alone right after a Timer over a fresh background,
// as a host draws, and right after the background copy against the floor
// timed the same way in the same rounds (on the 4K and 8K screens also with
// the frame in huge pages).
// The peers are checked to paint the same bytes as Draw before anything is
// timed; the machine, each time and the ratios Draw / peer are printed after
// the run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/state.h"
#include "machine.h"
#include "scene.h"

namespace {

using bench::Area;
using bench::Scene;

// Highest Draw / SDL keyed time allowed per scene; Draw must also beat RLE,
// stay within its floor target of the faster floor, and tick under
// kTimerTarget ns a flake.
const std::map<std::string, double> kKeyedTargets = {
    {"typical", 0.40}, {"heavy", 0.30}, {"scale", 0.30}, {"scale8k", 0.30}};
const std::map<std::string, double> kFloorTargets = {
    {"typical/full", 1.5}, {"typical/quarter", 2.0}, {"heavy/full", 1.3},   {"heavy/quarter", 2.0},
    {"scale/full", 1.3},   {"scale/quarter", 2.0},   {"scale8k/full", 1.3}, {"scale8k/quarter", 2.0}};
// Highest Draw / floor of its painted lines after the background copy over
// the whole screen, for the scenes whose painted lines outgrow the cache.
const std::map<std::string, double> kFreshFloorTargets = {{"scale", 1.6}, {"scale8k", 1.6}};
constexpr double kTimerTarget = 2.0;

// "met", or by how much the ratio exceeds its limit.
std::string Verdict(double ratio, double limit) {
  if (ratio <= limit) return "met";
  char text[48];
  std::snprintf(text, sizeof text, "MISSED by %.0f%%", 100.0 * (ratio / limit - 1.0));
  return text;
}

// The plug-in holds one scene at a time; Timer moves its flakes, after which
// Draw needs the scene loaded afresh.
const Scene *g_loaded = nullptr;
bool g_moved = false;

bool EnsureLoaded(const Scene &scene, benchmark::State &state) {
  if (g_loaded == &scene && !g_moved) return true;
  bench::LoadPlugin(scene.config);
  g_loaded = &scene;
  g_moved = false;
  if (bench::CurrentPlacements() != scene.placements) {
    state.SkipWithError("reloading the scene gave other flakes");
    return false;
  }
  return true;
}

// Times one painter of a scene. Draw paints from the plug-in's state, the
// peers from the scene's own copies.
template <typename Paint>
void BenchPaint(benchmark::State &state, Scene &scene, Area area, bool usesPlugin, Paint paint) {
  if (usesPlugin && !EnsureLoaded(scene, state)) return;
  for (auto _ : state) {
    paint();
    benchmark::ClobberMemory();
  }
  const auto index = static_cast<size_t>(area);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scene.bytesWritten[index]));
  state.counters["flakes"] = static_cast<double>(scene.placements.size());
  state.counters["runs"] = static_cast<double>(scene.spans[index].size());
  state.counters["lines"] = static_cast<double>(scene.lines[index].size());
}

// Draw alone, timed by hand, each time right after the scene's background is
// copied back into the rectangle and a Timer has moved the flakes: what a
// host's frame sees. Redrawing an unchanged frame finds the lines the last
// Draw left in the cache and the same flakes in the same places.
void BenchDrawAfterTimer(benchmark::State &state, Scene &scene, Area area) {
  if (!EnsureLoaded(scene, state)) return;
  g_moved = true;
  const DrawRect rect = bench::AreaRect(scene.config, area);
  for (auto _ : state) {
    bench::CopyBackground(scene, scene.frame.data(), area);
    Timer();
    const auto start = std::chrono::steady_clock::now();
    Draw(scene.frame.data(), &rect);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const auto index = static_cast<size_t>(area);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(scene.bytesWritten[index]));
}

// Draw against the floor of the very lines it paints, in one loop: each
// round copies the background into the rectangle and times Draw, then copies
// it again and times one store into each line Draw paints, in address order.
// Both then find the same lines where the copy left them; the floor timed
// over an unchanged frame finds them in the cache and flatters Draw. The
// flakes do not move, so the lines are those the scene recorded. Timed into
// scene.frame, or into a frame of its own mapping (huge pages or not).
void BenchDrawOverFloor(benchmark::State &state, Scene &scene, Area area, bench::MappedFrame *mapped) {
  if (!EnsureLoaded(scene, state)) return;
  uint8_t *frame = mapped != nullptr ? mapped->Bytes() : scene.frame.data();
  const DrawRect rect = bench::AreaRect(scene.config, area);
  using Clock = std::chrono::steady_clock;
  Clock::duration floor{};
  for (auto _ : state) {
    bench::CopyBackground(scene, frame, area);
    Clock::time_point start = Clock::now();
    Draw(frame, &rect);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    bench::CopyBackground(scene, frame, area);
    start = Clock::now();
    bench::PaintLinesInto(scene, frame, area);
    benchmark::ClobberMemory();
    floor += Clock::now() - start;
  }
  state.counters["floor_us"] =
      1e6 * std::chrono::duration<double>(floor).count() / static_cast<double>(state.iterations());
  if (mapped != nullptr) state.counters["huge_MiB"] = static_cast<double>(mapped->HugeBytes() >> 20);
}

void BenchTimer(benchmark::State &state, Scene *scene) {
  if (!EnsureLoaded(*scene, state)) return;
  g_moved = true;
  const auto flakes = static_cast<double>(g_state.liveCount);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Timer());
    benchmark::ClobberMemory();
  }
  state.counters["flakes"] = flakes;
  state.counters["per_flake"] =
      benchmark::Counter(flakes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Hands every run on to the console or, with --benchmark_format=json, to the
// JSON reporter, and keeps each benchmark's median CPU time (or its only
// run's) for the ratios.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit RatioReporter(std::unique_ptr<benchmark::BenchmarkReporter> display)
      : display_(std::move(display)) {}

  bool ReportContext(const Context &context) override { return display_->ReportContext(context); }

  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      std::string name = run.run_name.str();
      // Runs timed by hand (their names end so) count the time they
      // measured, not the CPU time of all their work.
      const std::string manual = "/manual_time";
      const bool timedByHand = name.size() > manual.size() &&
                               name.compare(name.size() - manual.size(), manual.size(), manual) == 0;
      if (timedByHand) name.resize(name.size() - manual.size());
      const double time = timedByHand ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name != "median") continue;
        medians_[name] = time;
        for (const auto &[counter, value] : run.counters) counters_[name + "#" + counter] = value;
      } else {
        singles_[name].push_back(time);
        for (const auto &[counter, value] : run.counters) counters_[name + "#" + counter] = value;
      }
    }
    display_->ReportRuns(runs);
  }

  void Finalize() override { display_->Finalize(); }

  // Median time of a benchmark in its unit (CPU time, or the time measured
  // by hand), or a negative value if it did not run.
  double Time(const std::string &name) const {
    if (auto found = medians_.find(name); found != medians_.end()) return found->second;
    auto found = singles_.find(name);
    if (found == singles_.end() || found->second.empty()) return -1;
    std::vector<double> times = found->second;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  // A counter of a benchmark (its median over repetitions), or a negative value.
  double Counter(const std::string &name, const std::string &counter) const {
    auto found = counters_.find(name + "#" + counter);
    return found == counters_.end() ? -1 : found->second;
  }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> display_;
  std::map<std::string, double> counters_;
  std::map<std::string, double> medians_;
  std::map<std::string, std::vector<double>> singles_;
};

// The value of --flag=value among the arguments, or fallback.
std::string FlagValue(const std::vector<std::string> &args, const std::string &flag,
                      const std::string &fallback) {
  const std::string prefix = flag + "=";
  for (const std::string &arg : args) {
    if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
  }
  return fallback;
}

std::unique_ptr<benchmark::BenchmarkReporter> DisplayReporter(const std::vector<std::string> &args) {
  const std::string format = FlagValue(args, "--benchmark_format", "console");
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  const std::string color = FlagValue(args, "--benchmark_color", "auto");
  const bool colored =
      color == "auto" ? isatty(STDOUT_FILENO) != 0 : color == "true" || color == "yes" || color == "1";
  return std::make_unique<benchmark::ConsoleReporter>(colored ? benchmark::ConsoleReporter::OO_ColorTabular
                                                              : benchmark::ConsoleReporter::OO_Tabular);
}

// Prints the machine, Draw's times and its ratios to its peers (each floor's
// time beside them) and Timer's cost per flake for whatever ran; returns
// false when a target was missed.
bool PrintSummary(const RatioReporter &reporter, const std::vector<std::unique_ptr<Scene>> &scenes,
                  std::FILE *out) {
  bool met = true;
  bool header = false;
  for (const auto &scene : scenes) {
    const bench::SceneConfig &config = scene->config;
    for (Area area : bench::kAreas) {
      const std::string suffix = "/" + config.name + "/" + bench::AreaName(area);
      const double keyed = reporter.Time("SdlKeyed" + suffix);
      const double rle = reporter.Time("SdlRle" + suffix);
      const double lines = reporter.Time("Lines" + suffix);
      const double prefetched = reporter.Time("LinesPrefetched" + suffix);
      if (keyed <= 0 || rle <= 0 || lines <= 0 || prefetched <= 0) continue;
      const double floor = std::min(lines, prefetched);
      const double keyedLimit = kKeyedTargets.at(config.name);
      const double floorLimit = kFloorTargets.at(config.name + "/" + bench::AreaName(area));
      for (const char *measure : {"Draw", "DrawAfterTimer"}) {
        const double draw = reporter.Time(measure + suffix);
        if (draw < 0) continue;
        if (!header) {
          std::fprintf(out, "\nmachine: %s\n", bench::MachineLine().c_str());
          std::fprintf(
              out, "Draw against its peers and the floor (the faster of lines and pref.), median times\n");
          std::fprintf(out, "%-8s %-8s %-11s %9s %9s %9s %7s %9s %7s %9s %7s  %s\n", "scene", "rect", "Draw",
                       "Draw us", "lines us", "pref. us", "/floor", "keyed us", "/keyed", "RLE us", "/RLE",
                       "targets");
          header = true;
        }
        const std::string keyedVerdict = Verdict(draw / keyed, keyedLimit);
        const std::string rleVerdict = Verdict(draw / rle, 1.0);
        const std::string floorVerdict = Verdict(draw / floor, floorLimit);
        met = met && draw / keyed <= keyedLimit && draw / rle <= 1.0 && draw / floor <= floorLimit;
        std::fprintf(out,
                     "%-8s %-8s %-11s %9.1f %9.1f %9.1f %7.3f %9.1f %7.3f %9.1f %7.3f  /floor <= %.1f %s, "
                     "/keyed <= %.2f %s, /RLE <= 1 %s\n",
                     config.name.c_str(), bench::AreaName(area),
                     std::strcmp(measure, "Draw") == 0 ? "unchanged" : "after Timer", draw, lines, prefetched,
                     draw / floor, keyed, draw / keyed, rle, draw / rle, floorLimit, floorVerdict.c_str(),
                     keyedLimit, keyedVerdict.c_str(), rleVerdict.c_str());
      }
    }
  }
  header = false;
  for (const auto &scene : scenes) {
    const bench::SceneConfig &config = scene->config;
    for (Area area : bench::kAreas) {
      for (const char *pages : {"", "Huge"}) {
        const std::string name =
            std::string("DrawOverFloor") + pages + "/" + config.name + "/" + bench::AreaName(area);
        const double draw = reporter.Time(name);
        const double floor = reporter.Counter(name, "floor_us");
        if (draw <= 0 || floor <= 0) continue;
        if (!header) {
          std::fprintf(out,
                       "\nDraw right after the background copy against the floor of the lines it paints "
                       "(one store into each,\nafter the same copy, in the same rounds), median times\n");
          std::fprintf(out, "%-8s %-8s %-11s %9s %9s %7s  %s\n", "scene", "rect", "frame", "Draw us",
                       "floor us", "/floor", "target");
          header = true;
        }
        std::string target = "-";
        if (auto limit = kFreshFloorTargets.find(config.name);
            limit != kFreshFloorTargets.end() && area == Area::kFull) {
          char text[64];
          std::snprintf(text, sizeof text, "/floor <= %.1f %s", limit->second,
                        Verdict(draw / floor, limit->second).c_str());
          target = text;
          met = met && draw / floor <= limit->second;
        }
        std::string frame = *pages == 0 ? "4 KiB pages" : "huge pages";
        if (*pages != 0 && reporter.Counter(name, "huge_MiB") <= 0) frame = "huge? none";
        std::fprintf(out, "%-8s %-8s %-11s %9.1f %9.1f %7.3f  %s\n", config.name.c_str(),
                     bench::AreaName(area), frame.c_str(), draw, floor, draw / floor, target.c_str());
      }
    }
  }
  for (const auto &scene : scenes) {
    const double timer = reporter.Time("Timer/" + scene->config.name);
    if (timer < 0) continue;
    const double perFlake = 1000.0 * timer / static_cast<double>(scene->placements.size());
    const bool ok = perFlake < kTimerTarget;
    met = met && ok;
    std::fprintf(out, "Timer on %-8s %8.2f us a tick, %5.2f ns a flake (%zu flakes)  < %.1f ns %s\n",
                 scene->config.name.c_str(), timer, perFlake, scene->placements.size(), kTimerTarget,
                 Verdict(perFlake, kTimerTarget).c_str());
  }
  return met;
}

bool HasFlag(const std::vector<std::string> &args, const std::string &flag) {
  for (const std::string &arg : args) {
    if (arg.rfind(flag, 0) == 0) return true;
  }
  return false;
}

// The scenes whose full-screen frame is also timed in huge pages.
bool TimedInHugePages(const bench::SceneConfig &config) { return kFreshFloorTargets.count(config.name) != 0; }

void RegisterScene(Scene *s, bench::MappedFrame *huge) {
  const std::string &name = s->config.name;
  for (Area area : bench::kAreas) {
    const std::string suffix = "/" + name + "/" + bench::AreaName(area);
    benchmark::RegisterBenchmark(
        ("DrawOverFloor" + suffix).c_str(),
        [s, area](benchmark::State &state) { BenchDrawOverFloor(state, *s, area, nullptr); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    if (huge == nullptr || area != Area::kFull) continue;
    benchmark::RegisterBenchmark(
        ("DrawOverFloorHuge" + suffix).c_str(),
        [s, area, huge](benchmark::State &state) { BenchDrawOverFloor(state, *s, area, huge); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  for (Area area : bench::kAreas) {
    const std::string suffix = "/" + name + "/" + bench::AreaName(area);
    const auto add = [&](const std::string &painter, bool usesPlugin, auto paint) {
      benchmark::RegisterBenchmark((painter + suffix).c_str(), [s, area, usesPlugin,
                                                                paint](benchmark::State &state) {
        BenchPaint(state, *s, area, usesPlugin, paint);
      })->Unit(benchmark::kMicrosecond);
    };
    add("Draw", true, [s, area] { bench::PaintDraw(*s, area); });
    benchmark::RegisterBenchmark(("DrawAfterTimer" + suffix).c_str(),
                                 [s, area](benchmark::State &state) { BenchDrawAfterTimer(state, *s, area); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    add("SdlKeyed", false, [s, area] { bench::PaintSdl(*s, s->keyedBlits, area); });
    add("SdlRle", false, [s, area] { bench::PaintSdl(*s, s->rleBlits, area); });
    add("Lines", false, [s, area] { bench::PaintLines(*s, area); });
    add("LinesPrefetched", false, [s, area] { bench::PaintLinesPrefetched(*s, area); });
  }
  benchmark::RegisterBenchmark(("Timer/" + name).c_str(), BenchTimer, s)->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char **argv) {
  // Medians of several short runs, shuffled so that a slow spell of the
  // machine does not fall on one benchmark only; about half a minute.
  std::vector<std::string> args(argv, argv + argc);
  if (!HasFlag(args, "--benchmark_repetitions")) args.emplace_back("--benchmark_repetitions=5");
  if (!HasFlag(args, "--benchmark_min_time")) args.emplace_back("--benchmark_min_time=0.2");
  if (!HasFlag(args, "--benchmark_enable_random_interleaving")) {
    args.emplace_back("--benchmark_enable_random_interleaving=true");
  }
  if (!HasFlag(args, "--benchmark_display_aggregates_only") &&
      !HasFlag(args, "--benchmark_report_aggregates_only")) {
    args.emplace_back("--benchmark_display_aggregates_only=true");
  }
  std::vector<char *> pointers;
  pointers.reserve(args.size());
  for (std::string &arg : args) pointers.push_back(arg.data());
  int count = static_cast<int>(pointers.size());
  benchmark::Initialize(&count, pointers.data());
  if (benchmark::ReportUnrecognizedArguments(count, pointers.data())) return 1;

  std::vector<std::unique_ptr<Scene>> scenes;
  try {
    for (const bench::SceneConfig &config : bench::Configs()) {
      scenes.push_back(bench::BuildScene(config));
      if (const std::string problem = bench::CheckScene(*scenes.back()); !problem.empty()) {
        std::fprintf(stderr, "flakefall_bench: the peers do not paint the same bytes: %s\n", problem.c_str());
        return 1;
      }
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "flakefall_bench: %s\n", error.what());
    return 1;
  }
  // CheckScene left the plug-in holding the last scene, untouched.
  g_loaded = scenes.back().get();
  std::vector<std::unique_ptr<bench::MappedFrame>> hugeFrames;
  try {
    for (const auto &scene : scenes) {
      bench::MappedFrame *huge = nullptr;
      if (TimedInHugePages(scene->config)) {
        hugeFrames.push_back(std::make_unique<bench::MappedFrame>(*scene, true));
        huge = hugeFrames.back().get();
      }
      RegisterScene(scene.get(), huge);
    }
  } catch (const std::exception &error) {
    std::fprintf(stderr, "flakefall_bench: %s\n", error.what());
    return 1;
  }

  RatioReporter reporter(DisplayReporter(args));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // After JSON the table goes to stderr, keeping stdout parseable.
  std::FILE *out = FlagValue(args, "--benchmark_format", "console") == "console" ? stdout : stderr;
  // Timings vary by machine: a missed target is reported, not a failure.
  if (!PrintSummary(reporter, scenes, out)) std::fprintf(out, "some targets were missed\n");
  return 0;
}
