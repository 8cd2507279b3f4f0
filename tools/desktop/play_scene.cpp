#include "play_scene.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app.h"
#include "failure.h"
#include "file_names.h"
#include "frontend.h"
#include "host.h"
#include "leftovers.h"
#include "output_checks.h"
#include "outputs.h"
#include "pending_file.h"
#include "render.h"
#include "seed.h"
#include "shown_text.h"
#include "stop_signal.h"
#include "values.h"

namespace tools::desktop {
namespace {

namespace fs = std::filesystem;

// Progress on one terminal line, at most ten times a second. The line is
// cleared with spaces: not every console takes a terminal's escapes.
class ProgressLine {
 public:
  explicit ProgressLine(int64_t planned) : planned_(planned), shown_(Clock::now()) {}
  ~ProgressLine() {
    if (width_ > 0) std::cerr << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  }
  void operator()(int64_t done) {
    const auto now = Clock::now();
    if (now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    const std::string text =
        "rendering frame " + std::to_string(done) + " of at most " + std::to_string(planned_);
    width_ = std::max(width_, text.size());
    std::cerr << '\r' << text << std::flush;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int64_t planned_;
  Clock::time_point shown_;
  size_t width_ = 0;
};

std::vector<std::unique_ptr<FrameSink>> SinksFor(const Settings &settings, Size screen) {
  OutputOptions options;
  options.fps = settings.fps;
  options.quality = settings.quality;
  options.stillFrame = settings.frame;
  std::vector<std::unique_ptr<FrameSink>> sinks;
  for (const std::string &target : settings.outputs) sinks.push_back(MakeSink(target, screen, options));
  for (const std::string &target : settings.outputs) CheckNoOtherRunWrites("-o", target);
  EndOutputCheck();
  return sinks;
}

void RenderToFiles(SceneRunner &runner, const std::vector<std::unique_ptr<FrameSink>> &sinks,
                   const Settings &settings) {
  const auto start = std::chrono::steady_clock::now();
  std::optional<ProgressLine> line;
  if (StderrIsTerminal() && !settings.quiet) line.emplace(runner.PlannedFrames());
  const int64_t frames = RenderScene(runner, sinks, [&](int64_t done) {
    StopIfAsked();
    if (line) (*line)(done);
  });
  line.reset();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (settings.quiet) return;
  for (const auto &sink : sinks) std::cerr << sink->Summary() << "\n";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", took.count());
  std::cerr << frames << " frames in " << seconds << " s\n";
}

void PlayInWindow(SceneRunner &runner, const Settings &settings, uint32_t seed) {
  WindowOptions options;
  options.fps = settings.fps;
  options.seed = seed;
  options.exitAfter = settings.exitAfter;
  options.keys = settings.keys;
  options.stop = &g_stopSignal;
  // Made before the window opens, so that a name it cannot write fails at
  // once.
  const std::unique_ptr<FrameSink> last =
      settings.lastFrame.empty() ? nullptr : MakeSink(settings.lastFrame, runner.Screen(), OutputOptions{});
  if (last) CheckNoOtherRunWrites("--last-frame", settings.lastFrame);
  EndOutputCheck();
  // The lines in force at the end, ready to paste into a game script.
  const std::string parameters = RunWindow(runner, options);
  if (!parameters.empty()) std::cout << parameters << "\n";
  if (!runner.LastPictures().empty()) std::cout << GamePicturesLine(runner.LastPictures()) << "\n";
  StopIfAsked();
  if (last) {
    std::vector<uint8_t> rgb;
    FrameToRgb(runner.Frame(), runner.Screen(), rgb);
    last->Add(rgb, 0);
    last->Finish(1);
    last->Commit();
  }
}

}  // namespace

int PlayScene(const Settings &settings, const LoadedScene &loaded, const RunnerOptions &runnerOptions,
              const fs::path &pluginPath) {
  const Size screen = runnerOptions.screen;
  RemoveLeftovers(settings);
  const std::vector<std::unique_ptr<FrameSink>> sinks = SinksFor(settings, screen);
  StopIfAsked();

  // --seed wins over the scene's seed line.
  const std::optional<uint32_t> askedSeed = settings.seed ? settings.seed : loaded.scene.seed;
  if (askedSeed) {
    if (std::string why = PlaceFreeDIB(*askedSeed); !why.empty()) {
      const std::string where =
          settings.seed ? std::string("--seed") : loaded.name + ":" + std::to_string(loaded.scene.seedLine);
      throw UsageError(where, why + " (seeds are " + SeedRange() +
                                  ", each the address of FreeDIB; one that is free in this program works)");
    }
  }
  Plugin plugin(pluginPath);
  // The plug-in reads the screen size and finds the picture services in
  // Initialize, once.
  SetHostScreen(screen);
  SetPictureSource(&loaded.files);
  const uint32_t seed = plugin.Initialize();
  if (askedSeed && seed != *askedSeed) {
    Warn(kToolName, "the plug-in took seed " + SeedText(seed) + ", not the " + SeedText(*askedSeed) +
                        " asked for, so its frames are not that seed's");
  }
  if (settings.verbose) {
    const char *from = settings.seed ? " (--seed)" : askedSeed ? " (the scene's seed line)" : "";
    std::cerr << "plug-in " << ShownName(Utf8Name(pluginPath)) << ", seed " << SeedText(seed) << from
              << ", screen " << screen.width << "x" << screen.height << "\n";
  }

  int status = 0;
  try {
    SceneRunner runner(plugin, loaded.scene, loaded.files, runnerOptions);
    if (sinks.empty()) {
      PlayInWindow(runner, settings, seed);
    } else {
      RenderToFiles(runner, sinks, settings);
    }
  } catch (const Failure &failure) {
    Report(failure.where, failure.message);
    status = failure.status;
  } catch (const SceneFailure &failure) {
    Report(failure.line > 0 ? loaded.name + ":" + std::to_string(failure.line) : kToolName, failure.what());
    status = kExitInput;
  } catch (const std::bad_alloc &) {
    Report(kToolName, "out of memory (a smaller --size, or smaller pictures, may fit)");
    status = kExitInput;
  } catch (const std::exception &e) {
    Report(kToolName, e.what());
    status = kExitInput;
  }
  plugin.Finalize();
  SetPictureSource(nullptr);
  if (OpenPictureCount() != 0) {
    Report(kToolName, "the plug-in did not release " + std::to_string(OpenPictureCount()) + " pictures");
    status = status == 0 ? kExitInput : status;
  }
  return status;
}

}  // namespace tools::desktop
