/*
 * Runs the preview tool from its command line to its exit status. ParseAndRun gathers the options
 * into one Settings, and Run turns that into a loaded scene, a screen, output sinks and a running
 * plug-in, then either renders to files or plays in a window. What can be checked without the
 * plug-in is checked before it is loaded, and such problems travel as a Failure up to ToolMain,
 * which prints them. The host's screen and picture source must be set before the plug-in's
 * Initialize, and Finalize must run while the picture source is still there. Messages go to
 * stderr, so stdout carries just what a user may want to paste or pipe.
 */
#include "app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "encoding.h"
#include "files.h"
#include "frontend.h"
#include "help.h"
#include "host.h"
#include "outputs.h"
#include "picture.h"
#include "presets.h"
#include "render.h"
#include "runner.h"
#include "scene.h"

namespace preview {
namespace {

// Some defaults mean "not given": -1 for quality and frame, 0 for exitAfter, and empty for the
// strings and the rect. The option checks in ParseAndRun keep users from entering those numbers
// themselves.
struct Settings {
  std::string scenePath;
  std::string preset;
  std::vector<std::string> outputs;
  std::string lastFrame;
  std::string plugin;
  std::string size;
  bool sizeGiven = false;  // also when given as ''
  std::string background;
  std::vector<int32_t> rect;
  int fps = 30;
  float quality = -1;
  int64_t frame = -1;
  int64_t exitAfter = 0;
  std::vector<std::string> keys;
  std::string writeDefault;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
};

void Report(const std::string &where, const std::string &message) {
  std::cerr << where << ": " << message << "\n";
}
void Warn(const std::string &where, const std::string &message) { Report(where, "warning: " + message); }

// Progress on one terminal line, at most ten times a second.
class ProgressLine {
 public:
  // Counting from the start of the render means that one shorter than a tenth of a second shows no
  // progress at all.
  explicit ProgressLine(int64_t planned) : planned_(planned), shown_(Clock::now()) {}
  // Goes back to the start of the line and clears it, so that the next message starts on an empty
  // one. If nothing was printed, no control codes are sent either.
  ~ProgressLine() {
    if (printed_) std::fprintf(stderr, "\r\033[K");
  }
  void operator()(int64_t done) {
    const auto now = Clock::now();
    if (now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    printed_ = true;
    std::fprintf(stderr, "\rrendering frame %lld of at most %lld", static_cast<long long>(done),
                 static_cast<long long>(planned_));
  }

 private:
  using Clock = std::chrono::steady_clock;
  int64_t planned_;
  Clock::time_point shown_;
  bool printed_ = false;
};

// A problem worth one line on stderr, named by where it was found.
struct Failure {
  // An option such as --size, or a scene name with a line, as in my.scene:12. Failure is not a
  // std::exception, so the handlers around the scene in Run would let it past and Finalize would
  // be skipped: throw it only before the plug-in is initialized.
  std::string where;
  std::string message;
};

// Run lends the address of files to the host as the picture source, so this object has to outlive
// the plug-in's last use of it.
struct LoadedScene {
  std::string name;  // for messages
  FileSource files;  // where its picture names are looked up
  Scene scene;
};

// A scene file's text as UTF-8: as it is, or read in the platform's older
// encoding with a warning, or refused naming the first line that is not.
std::string AsUtf8(std::string text, const std::string &name) {
  // Lines count from 1, which leaves 0 to mean that the whole text is UTF-8.
  const int line = FirstNonUtf8Line(text);
  if (line == 0) return text;
  const std::string where = name + ":" + std::to_string(line);
  std::string encoding;
  if (std::optional<std::string> converted = FromLegacyEncoding(text, encoding)) {
    Warn(where, "not UTF-8; read in " + encoding + " (save the file as UTF-8 to be sure of its names)");
    return *converted;
  }
  throw Failure{where, "not UTF-8 text; save the file as UTF-8 (in a text editor: Save As, encoding UTF-8)"};
}

// Bad lines reported one by one; beyond these, only how many more there are.
constexpr size_t kShownSceneErrors = 5;

// Reads and parses the scene file, the preset, or the built-in scene without
// either. The first bad lines are reported; then a Failure is thrown.
LoadedScene LoadScene(const std::string &path, const std::string &presetName) {
  // The command line refuses a preset together with a scene file, so with a preset the path is
  // empty too, and its pictures come from the built-in source.
  const bool builtIn = path.empty();
  // A scene file's pictures are looked up from the folder the file is in, not from the current
  // one.
  LoadedScene loaded{builtIn ? std::string("built-in ") + kBuiltInSceneName : path,
                     builtIn ? FileSource::BuiltIn() : FileSource::Folder(PathFromUtf8(path).parent_path()),
                     {}};
  std::string text = builtIn ? BuiltInSceneText() : std::string();
  if (!presetName.empty()) {
    const Preset *preset = FindPreset(presetName);
    if (preset == nullptr) {
      throw Failure{"--preset", "no preset '" + presetName + "'; the presets are " + PresetNames() +
                                    " (--preset list shows what each looks like)"};
    }
    loaded.name = "preset " + preset->name;
    text = preset->text;
  } else if (!builtIn) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(PathFromUtf8(path), bytes, why)) throw Failure{loaded.name, why};
    text.assign(bytes.begin(), bytes.end());
    text = AsUtf8(std::move(text), loaded.name);
  }
  ParsedScene parsed = ParseScene(text);
  const std::vector<SceneError> &errors = parsed.errors;
  // The last error is thrown rather than reported, and ToolMain prints it in the same form. With
  // one error nothing is reported here; with five, four are reported and the fifth is thrown; with
  // seven, five are reported and the code below adds "and 2 more".
  for (size_t k = 0; k < errors.size() && k < kShownSceneErrors; ++k) {
    const std::string where = loaded.name + ":" + std::to_string(errors[k].line);
    if (k + 1 == errors.size()) throw Failure{where, errors[k].message};
    Report(where, errors[k].message);
  }
  if (!errors.empty()) {
    // The subtraction cannot wrap below zero: with five errors or fewer the loop has already
    // thrown.
    throw Failure{loaded.name, "and " + std::to_string(errors.size() - kShownSceneErrors) +
                                   " more bad lines not shown (is it a scene file?)"};
  }
  loaded.scene = std::move(parsed.scene);
  // Lines that are right one by one, but a scene that shows no snow.
  const auto sends = [&](char letter) {
    // Looks at the first letter of command steps only. The result leads to a warning, never a
    // refusal, so such a scene still plays.
    return std::any_of(loaded.scene.steps.begin(), loaded.scene.steps.end(), [&](const Step &step) {
      return step.kind == StepKind::kCommand && step.text[0] == letter;
    });
  };
  if (!sends('i')) {
    Warn(loaded.name, "the scene never sends i, so the plug-in has no pictures and draws nothing");
  }
  if (!sends('s')) {
    Warn(loaded.name,
         "the scene never sends s, so the plug-in makes no flakes (add a line like s,4,4,1,3,5)");
  }
  return loaded;
}

// The screen is settled first, because the rect is checked against it.
RunnerOptions RunnerOptionsFor(const Settings &settings, const Scene &scene) {
  RunnerOptions options;
  std::optional<Size> size;
  // Asks whether the option was given, not whether its text is empty, so that an empty --size goes
  // to ParseSize instead of passing for no option.
  if (settings.sizeGiven) {
    size = ParseSize(settings.size);
    if (!size) {
      throw Failure{"--size",
                    "expected a size like 640x480, each side 1 to " + std::to_string(kMaxScreenSide)};
    }
  }
  options.screen = ChooseScreen(size, scene);
  const Size screen = options.screen;
  if (!settings.rect.empty()) {
    const DrawRect rect{settings.rect[0], settings.rect[1], settings.rect[2], settings.rect[3]};
    // Equal edges are accepted, which makes an empty rect valid. On a 640x480 screen 0,0,640,480
    // is the whole of it, and 0,0,641,480 is refused.
    if (rect.left < 0 || rect.left > rect.right || rect.right > screen.width || rect.top < 0 ||
        rect.top > rect.bottom || rect.bottom > screen.height) {
      throw Failure{"--rect", "L,T,R,B must satisfy 0 <= L <= R <= " + std::to_string(screen.width) +
                                  " and 0 <= T <= B <= " + std::to_string(screen.height)};
    }
    options.rect = rect;
  }
  // Left unset without the option, so that the scene's own background lines count.
  if (!settings.background.empty()) options.background = settings.background;
  if (settings.verbose) options.countLog = &std::cerr;
  return options;
}

// What can be known wrong before a single frame is drawn.
void CheckOutputs(const Settings &settings, int64_t plannedFrames) {
  std::vector<OutputKind> kinds;
  for (size_t k = 0; k < settings.outputs.size(); ++k) {
    const std::string &target = settings.outputs[k];
    // Paths are compared after tidying, so that out.png and ./out.png count as the same target.
    for (size_t j = 0; j < k; ++j) {
      if (PathFromUtf8(settings.outputs[j]).lexically_normal() == PathFromUtf8(target).lexically_normal()) {
        throw Failure{"-o " + target, "given twice; each output needs a name of its own"};
      }
    }
    kinds.push_back(KindOfOutput(target));
  }
  const auto any = [&](OutputKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  // Frames count from 0: of 100 planned frames, 99 is the last that can be asked for and 100 is
  // refused. A scene without frames gets its own wording, since "0 to -1" would make no sense.
  if (settings.frame >= 0 && !settings.outputs.empty()) {
    if (settings.frame >= plannedFrames) {
      throw Failure{"--frame",
                    "frame " + std::to_string(settings.frame) + " asked for, but the scene draws " +
                        (plannedFrames == 0 ? std::string("no frames")
                                            : "at most " + std::to_string(plannedFrames) + " frames (0 to " +
                                                  std::to_string(plannedFrames - 1) + ")")};
    }
    if (!any(OutputKind::kStill)) Warn("--frame", "only chooses the frame of a .png still; there is none");
  }
  // An option that has no effect is worth a warning, not a refusal.
  if (settings.quality >= 0 && !any(OutputKind::kWebP)) {
    Warn("--quality", "only applies to .webp outputs; PNG is always lossless");
  }
}

// Quality and still frame are passed on only if given; otherwise the defaults of OutputOptions
// stand.
std::vector<std::unique_ptr<FrameSink>> SinksFor(const Settings &settings, Size screen) {
  OutputOptions options;
  options.fps = settings.fps;
  if (settings.quality >= 0) options.quality = settings.quality;
  if (settings.frame >= 0) options.stillFrame = settings.frame;
  std::vector<std::unique_ptr<FrameSink>> sinks;
  for (const std::string &target : settings.outputs) sinks.push_back(MakeSink(target, screen, options));
  return sinks;
}

// Ctrl-C while rendering stops at the next frame, so that the unfinished
// outputs are removed rather than left under their temporary names.
volatile std::sig_atomic_t g_interrupted = 0;
// Does no more than set the flag, because very little is allowed inside a signal handler. The
// progress callback in RenderToFiles acts on it.
extern "C" void OnInterrupt(int) { g_interrupted = 1; }

// Active only while files are rendered. Clearing the flag first keeps an earlier interrupt from
// stopping this render, and afterwards the signals go back to their default action.
struct InterruptGuard {
  InterruptGuard() {
    g_interrupted = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
  }
  ~InterruptGuard() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
  }
};

void RenderToFiles(SceneRunner &runner, const std::vector<std::unique_ptr<FrameSink>> &sinks,
                   const Settings &settings) {
  const auto start = std::chrono::steady_clock::now();
  const InterruptGuard guard;
  std::optional<ProgressLine> line;
  // Only for a terminal, so that a log file gets no carriage returns or control codes.
  if (StderrIsTerminal() && !settings.quiet) line.emplace(runner.PlannedFrames());
  const int64_t frames = RenderScene(runner, sinks, [&](int64_t done) {
    // The exception leaves RenderScene and is caught in Run, which still finalizes the plug-in and
    // returns 1. The sinks are destroyed after that, when Run returns.
    if (g_interrupted != 0) throw std::runtime_error("interrupted; the unfinished outputs are removed");
    if (line) (*line)(done);
  });
  // Clears the progress line before the summaries are printed.
  line.reset();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (settings.quiet) return;
  for (const auto &sink : sinks) std::cerr << sink->Summary() << "\n";
  std::fprintf(stderr, "%lld frames in %.1f s\n", static_cast<long long>(frames), took.count());
}

void PlayInWindow(SceneRunner &runner, const Settings &settings) {
  WindowOptions options;
  options.fps = settings.fps;
  if (settings.exitAfter > 0) options.exitAfter = settings.exitAfter;
  options.keys = settings.keys;
  // Made before the window opens, so that a name it cannot write fails at
  // once.
  const std::unique_ptr<FrameSink> last =
      settings.lastFrame.empty() ? nullptr : MakeSink(settings.lastFrame, runner.Screen(), OutputOptions{});
  // The lines in force at the end, ready to paste into a game script.
  const std::string parameters = RunWindow(runner, options);
  // These lines go to stdout, apart from the messages on stderr, so that they can be piped or
  // copied alone.
  if (!parameters.empty()) std::cout << parameters << "\n";
  if (!runner.LastPictures().empty()) std::cout << runner.LastPictures() << "\n";
  // The sink is driven as for a film of one frame: frame 0 is added, the count of 1 finishes it,
  // and the commit comes last.
  if (last) {
    std::vector<uint8_t> rgb;
    FrameToRgb(runner.Frame(), runner.Screen(), rgb);
    last->Add(rgb, 0);
    last->Finish(1);
    last->Commit();
  }
}

// The order matters: requests that need no scene are answered first, then everything that can be
// checked without the plug-in, then the sinks are made, and only then is the plug-in loaded.
int Run(const Settings &settings) {
  if (!settings.writeDefault.empty()) {
    std::string why;
    if (!WriteBuiltInFiles(PathFromUtf8(settings.writeDefault), settings.force, why)) {
      throw Failure{"--write-default", why};
    }
    std::cerr << "wrote the built-in scene, the presets and their pictures to " << settings.writeDefault
              << "\n";
    return 0;
  }

  if (settings.preset == "list") {
    std::cout << PresetList();
    return 0;
  }
  const LoadedScene loaded = LoadScene(settings.scenePath, settings.preset);
  RunnerOptions runnerOptions = RunnerOptionsFor(settings, loaded.scene);
  // A line of 0 or less means that the message belongs to no single line, and the scene's name
  // stands alone.
  const auto where = [&](int line) {
    return line > 0 ? loaded.name + ":" + std::to_string(line) : loaded.name;
  };
  // The callbacks refer to locals of this function, so the options and the runner made from them
  // must not outlive it.
  runnerOptions.warn = [&](int line, const std::string &message) { Warn(where(line), message); };
  if (settings.verbose) {
    runnerOptions.note = [&](int line, const std::string &message) { Report(where(line), message); };
  }
  const Size screen = runnerOptions.screen;
  // The limit holds for file outputs only. The count is known before anything is drawn, so a scene
  // that is too long is refused at once.
  if (!settings.outputs.empty() && PlannedFrames(loaded.scene) > kMaxFileFrames) {
    const int64_t planned = PlannedFrames(loaded.scene);
    throw Failure{loaded.name, "the scene draws up to " + std::to_string(planned) +
                                   " frames, more than the " + std::to_string(kMaxFileFrames) +
                                   " a file output takes (5 minutes at 30 frames a second): shorten its run, "
                                   "hold and drain lines, or play it in the window"};
  }
  CheckOutputs(settings, PlannedFrames(loaded.scene));
  // Collects all the pictures that cannot be loaded, so that the user sees them in one go. Nothing
  // has been opened for output yet when this returns 1.
  const std::vector<SceneError> unloadable =
      CheckScenePictures(loaded.scene, loaded.files, runnerOptions.background.has_value());
  for (const SceneError &error : unloadable) Report(where(error.line), error.message);
  if (!unloadable.empty()) return 1;
  // Made before the plug-in is loaded, so that a target that cannot be used stops the run early.
  // An empty list is what later selects the window.
  const std::vector<std::unique_ptr<FrameSink>> sinks = SinksFor(settings, screen);

  const std::filesystem::path pluginPath =
      settings.plugin.empty() ? DefaultPluginPath() : PathFromUtf8(settings.plugin);
  // Only the default path needs this test, since a path given with --plugin was already checked
  // while parsing.
  if (settings.plugin.empty() && !std::filesystem::exists(pluginPath)) {
    throw Failure{"flakefall-preview", "no plug-in beside the tool (looked for " + Utf8Name(pluginPath) +
                                           "); name one with --plugin PATH"};
  }
  Plugin plugin(pluginPath);
  // The plug-in reads the screen size and finds the picture services in
  // Initialize, once.
  SetHostScreen(screen);
  // Lends a pointer to a local object, which is taken back below once the plug-in is finalized.
  SetPictureSource(&loaded.files);
  const uint32_t seed = plugin.Initialize();
  if (settings.verbose) {
    std::fprintf(stderr, "plug-in %s, seed 0x%08x, screen %dx%d\n", Utf8Name(pluginPath).c_str(), seed,
                 screen.width, screen.height);
  }

  int status = 0;
  // The runner lives inside the try block, so it is gone before Finalize runs, whether the scene
  // ended well or threw. Errors are turned into a status here instead of leaving the function,
  // because that would skip Finalize.
  try {
    SceneRunner runner(plugin, loaded.scene, loaded.files, runnerOptions);
    if (sinks.empty()) {
      PlayInWindow(runner, settings);
    } else {
      RenderToFiles(runner, sinks, settings);
    }
  } catch (const SceneFailure &failure) {
    Report(failure.line > 0 ? loaded.name + ":" + std::to_string(failure.line) : "flakefall-preview",
           failure.what());
    status = 1;
  } catch (const std::exception &e) {
    Report("flakefall-preview", e.what());
    status = 1;
  }
  // Always let the plug-in release what it holds, and check it gave every
  // picture back.
  plugin.Finalize();
  // Taken back only after Finalize, and before the loaded scene goes away with this function.
  SetPictureSource(nullptr);
  // Counted after Finalize, when the plug-in should hold nothing more. A picture left over makes
  // the run fail even if every frame was drawn.
  if (OpenPictureCount() != 0) {
    Report("flakefall-preview",
           "the plug-in did not release " + std::to_string(OpenPictureCount()) + " pictures");
    status = 1;
  }
  return status;
}

// An existing file, its name read as UTF-8 (CLI::ExistingFile reads it in
// the ANSI code page on Windows).
CLI::Validator ExistingFile() {
  // To CLI11 an empty string means that the value passed, and any other text is the error it
  // shows.
  return CLI::Validator(
      [](std::string &name) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(name), error);
        if (error || !std::filesystem::exists(status)) return "File does not exist: " + name;
        if (std::filesystem::is_directory(status)) return "File is actually a directory: " + name;
        return std::string();
      },
      "FILE");
}

// The options write straight into settings, so a field whose option is not given keeps its
// default.
int ParseAndRun(int argc, char **argv) {
  Settings settings;
  CLI::App app{HelpDescription()};
  app.footer(HelpFooter());
  app.get_formatter()->column_width(34);
  // The same options on every platform: on Windows CLI11 would take /x as an
  // option, and a scene named /path/to/x.scene with it.
  app.allow_windows_style_options(false);

  auto *scene =
      app.add_option("scene", settings.scenePath, "scene file to play (default: the built-in scene)")
          ->check(ExistingFile());
  app.add_option("--preset", settings.preset,
                 "play a built-in preset instead of a scene file; 'list' shows them with their s lines")
      ->excludes(scene)
      ->type_name("NAME");
  app.set_version_flag("--version", std::string("flakefall-preview ") + FLAKEFALL_VERSION);
  // Each -o takes exactly one target, so in "-o a.webp my.scene" the second name is still the
  // scene file. Several outputs need several -o.
  auto *output = app.add_option("-o,--output", settings.outputs, OutputOptionHelp())
                     ->allow_extra_args(false)
                     ->type_name("TARGET");
  // Stores nothing: the window is what Run chooses without outputs, and the flag only makes
  // --window together with -o an error.
  app.add_flag("--window", "play in a live window (the default without -o)")->excludes(output);
  app.add_option("--plugin", settings.plugin, PluginOptionHelp())
      ->check(ExistingFile())
      ->type_name("PATH");
  // Kept so that, after parsing, it can be asked whether --size was given at all.
  const CLI::Option *sizeOption =
      app.add_option("--size", settings.size, "screen size, overriding the scene's screen line")
          ->type_name("WxH");
  app.add_option("--background", settings.background,
                 "picture or colour, overriding the scene's background lines")
      ->type_name("FILE|#RRGGBB");
  // One value with commas, such as 0,0,320,240, is split into the four numbers that
  // RunnerOptionsFor reads by index.
  app.add_option("--rect", settings.rect, "the part of the screen Draw may paint (default: all)")
      ->delimiter(',')
      ->expected(4)
      ->type_name("L,T,R,B");
  app.add_option("--fps", settings.fps, "frames (ticks) per second of the animation and the window")
      ->capture_default_str()
      ->check(CLI::Range(1, 120));
  // The range also keeps negative numbers out, which leaves -1 free to mean that no quality was
  // asked for.
  app.add_option("--quality", settings.quality,
                 "lossy WebP at this quality (default: lossless, smaller for snow; see OUTPUTS)")
      ->check(CLI::Range(0.0f, 100.0f))
      ->type_name("Q")
      ->group(Words().webp ? "Options" : "");  // not in the help of a build without WebP
  app.add_option("--frame", settings.frame, "the frame a .png still shows, from 0 (default: the last)")
      ->check(CLI::Validator(
          [](const std::string &text) {
            // Catches only a leading minus, to explain it better than a plain range error would.
            // Other bad text passes here and fails when CLI11 converts it to a number.
            return !text.empty() && text[0] == '-' ? std::string("frames count from 0; use 0 or more") : "";
          },
          ""))
      ->type_name("K");
  app.add_option("--last-frame", settings.lastFrame,
                 "window: when it closes, write the frame it showed last (FILE.png)")
      ->excludes(output)
      ->type_name("FILE");
  // Zero is refused here because in Settings it stands for no limit.
  app.add_option("--exit-after", settings.exitAfter, "window: close after N frames")
      ->check(CLI::PositiveNumber)
      ->excludes(output)
      ->type_name("N");
  app.add_option("--keys", settings.keys,
                 "window: press these keys once the scene has played (like: right right h)")
      ->excludes(output)
      ->type_name("KEY");
  app.add_option("--write-default", settings.writeDefault,
                 "write the built-in scene, the presets and their pictures into DIR, to start a scene of "
                 "your own")
      ->type_name("DIR");
  app.add_flag("--force", settings.force, "let --write-default replace files that are there already");
  app.add_flag("-q,--quiet", settings.quiet, "no progress and no summary");
  app.add_flag("-v,--verbose", settings.verbose,
               "say which plug-in was loaded, its seed, what n lines report and what was done to pictures");

  // Returns from this function on a bad option and also after --help or --version, so the lines
  // below run only with options that parsed.
  CLI11_PARSE(app, argc, argv);
  settings.sizeGiven = sizeOption->count() > 0;
  return Run(settings);
}

}  // namespace

// The last stop for exceptions, so that each one ends as a line on stderr and status 1 instead of
// terminating the program. Failure has a handler of its own because it is not a std::exception.
int ToolMain(int argc, char **argv) {
  try {
    return ParseAndRun(argc, argv);
  } catch (const Failure &failure) {
    Report(failure.where, failure.message);
  } catch (const std::exception &e) {
    Report("flakefall-preview", e.what());
  } catch (...) {
    Report("flakefall-preview", "unexpected failure");
  }
  return 1;
}

}  // namespace preview
