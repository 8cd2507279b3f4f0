#include "app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <set>

#include "builtin.h"
#include "encoding.h"
#include "file_names.h"
#include "file_source.h"
#include "flake.h"
#include "frontend.h"
#include "help.h"
#include "host.h"
#include "keys.h"
#include "outputs.h"
#include "pending_file.h"
#include "picture.h"
#include "platform_words.h"
#include "presets.h"
#include "read_whole_file.h"
#include "render.h"
#include "runner.h"
#include "save_flakes.h"
#include "scene.h"
#include "seed.h"
#include "unfinished_files.h"
#include "values.h"
#include "write_builtin_files.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// The command line, each value read and checked.
struct Settings {
  std::string scenePath;
  std::string preset;
  std::vector<std::string> outputs;
  std::string lastFrame;
  std::string plugin;
  std::optional<Size> size;
  std::string background;
  std::optional<DrawRect> rect;
  int fps = 30;
  std::optional<float> quality;
  std::optional<int64_t> frame;
  std::optional<int64_t> exitAfter;
  std::optional<uint32_t> seed;
  std::vector<std::string> keys;
  std::string writeDefault;
  std::string saveFlakes;
  bool force = false;
  bool quiet = false;
  bool verbose = false;
};

void Report(const std::string &where, const std::string &message) {
  std::cerr << where << ": " << message << "\n";
}
void Warn(const std::string &where, const std::string &message) { Report(where, "warning: " + message); }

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

// A problem worth one line on stderr, named by where it was found, and the
// exit status it ends the run with.
struct Failure {
  std::string where;
  std::string message;
  int status = kExitInput;
};
Failure UsageError(const std::string &where, const std::string &message) {
  return {where, message, kExitUsage};
}

// The signal that asked the program to stop, 0 until one did. Rendering stops
// at the next frame and the window closes, so that the unfinished outputs are
// removed rather than left under their temporary names.
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

void StopIfAsked() {
  if (g_stopSignal != 0) {
    const int status = Words().stopStatus != 0 ? Words().stopStatus : 128 + g_stopSignal;
    throw Failure{kToolName, "interrupted; the unfinished outputs are removed", status};
  }
}

struct LoadedScene {
  std::string name;  // for messages
  FileSource files;  // where its picture names are looked up
  Scene scene;
};

// A scene file's text as UTF-8: as it is, or read in the platform's older
// encoding with a warning, or refused naming the first line that is not.
std::string AsUtf8(std::string text, const std::string &name) {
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

// The text of a scene file; a file that is plainly no scene is refused
// whole rather than line by line.
std::string ReadSceneFile(const std::string &path, const std::string &name) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(PathFromUtf8(path), bytes, why, {kMaxSceneBytes, "scene files"}))
    throw Failure{name, why};
  const std::string format = PictureFormat(bytes);
  const bool webp = bytes.size() >= 12 && std::equal(bytes.begin() + 8, bytes.begin() + 12, "WEBP");
  if (!format.empty() || webp) {
    // Said whole, for a picture dropped on the exe, whose box is all its user sees.
    const PlatformWords &words = Words();
    const std::string prompt = *words.shell != '\0' ? std::string(words.shell) + ", " : std::string();
    throw Failure{name, "is a " + (webp ? std::string("WebP") : format) + " picture, not a scene. " +
                            words.sceneWanted + ": a text file of lines like s,4,4,1,3,5 (" + words.program +
                            " --write-default " + NativePath("DIR/") +
                            " writes one to start from). For this picture as a flake, name it in the "
                            "scene's i line (i,near.png,mid.png,far.png); then " +
                            prompt + words.program +
                            " --save-flakes DIR SCENE writes the .bmp files the game's script takes"};
  }
  MarkedText marked =
      FromByteOrderMark(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  if (marked.badLine != 0) {
    throw Failure{name + ":" + std::to_string(marked.badLine),
                  std::string("not ") + marked.encoding + " text, though the file starts with the mark of " +
                      marked.encoding +
                      "; save the file as UTF-8 (in a text editor: Save As, encoding UTF-8)"};
  }
  // A stray NUL byte is a bad line, said as such; many of them at the start
  // make a binary file.
  const std::string &text = marked.text;
  const auto head = static_cast<std::ptrdiff_t>(std::min<size_t>(text.size(), 4096));
  if (std::count(text.begin(), text.begin() + head, '\0') > 16) {
    throw Failure{name,
                  "is not a text file, so not a scene: a scene is a text file of lines like "
                  "s,4,4,1,3,5 (" +
                      std::string(Words().program) + " --help tells what it holds)"};
  }
  return std::move(marked.text);
}

// Reads and parses the scene file, the preset, or the built-in scene without
// either. The first bad lines are reported; then a Failure is thrown.
LoadedScene LoadScene(const std::string &path, const std::string &presetName) {
  const bool builtIn = path.empty();
  LoadedScene loaded{builtIn ? std::string("built-in ") + kBuiltInSceneName : path,
                     builtIn ? FileSource::BuiltIn() : FileSource::Folder(PathFromUtf8(path).parent_path()),
                     {}};
  std::string text = builtIn ? BuiltInSceneText() : std::string();
  if (!presetName.empty()) {
    const Preset *preset = FindPreset(presetName);
    if (preset == nullptr) {
      throw UsageError("--preset", "no preset " + Quote(presetName) + "; the presets are " + PresetNames() +
                                       " (--preset list shows what each looks like)");
    }
    loaded.name = "preset " + preset->name;
    text = preset->text;
  } else if (!builtIn) {
    loaded.name = ShownName(path);
    text = AsUtf8(ReadSceneFile(path, loaded.name), loaded.name);
  }
  ParsedScene parsed = ParseScene(text);
  const std::vector<SceneError> &errors = parsed.errors;
  for (size_t k = 0; k < errors.size() && k < kShownSceneErrors; ++k) {
    const std::string where = loaded.name + ":" + std::to_string(errors[k].line);
    if (k + 1 == errors.size()) throw Failure{where, errors[k].message};
    Report(where, errors[k].message);
  }
  if (!errors.empty()) {
    throw Failure{loaded.name, "and " + std::to_string(errors.size() - kShownSceneErrors) +
                                   " more bad lines not shown (is it a scene file?)"};
  }
  loaded.scene = std::move(parsed.scene);
  // Lines that are right one by one, but a scene that shows no snow.
  const auto sends = [&](char letter) {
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

RunnerOptions RunnerOptionsFor(const Settings &settings, const Scene &scene) {
  RunnerOptions options;
  options.screen = ChooseScreen(settings.size, scene);
  const Size screen = options.screen;
  if (settings.rect) {
    const DrawRect rect = *settings.rect;
    if (rect.left > rect.right || rect.right > screen.width || rect.top > rect.bottom ||
        rect.bottom > screen.height) {
      throw UsageError("--rect", "L,T,R,B must satisfy 0 <= L <= R <= " + std::to_string(screen.width) +
                                     " and 0 <= T <= B <= " + std::to_string(screen.height));
    }
    options.rect = rect;
  }
  if (!settings.background.empty()) options.background = settings.background;
  return options;
}

// The keys act once the scene has played: a window closed before that would
// never press them.
void CheckKeysComeInTime(const Settings &settings, const Scene &scene) {
  constexpr int64_t kMostCounted = int64_t{1} << 60;
  if (!settings.keys.empty() && settings.exitAfter) {
    int64_t least = 0;
    bool drains = false;
    for (const Step &step : scene.steps) {
      // Counts may be as large as int64_t holds: kept from wrapping.
      if (step.kind == StepKind::kRun || step.kind == StepKind::kHold)
        least = std::min(least + std::min(step.count, kMostCounted), kMostCounted);
      drains = drains || step.kind == StepKind::kDrain;
    }
    if (*settings.exitAfter <= least + 1) {
      throw UsageError("--keys", "the keys are pressed once the scene has played its " +
                                     std::string(drains ? "at least " : "") + std::to_string(least) +
                                     " frames, but --exit-after " + std::to_string(*settings.exitAfter) +
                                     " closes the window before; give --exit-after " +
                                     std::to_string(least + 2) + " or more" +
                                     (drains ? " (more if its drains run long)" : ""));
    }
  }
}

// What can be known wrong with the command line before a single frame is
// drawn.
void CheckRequest(const Settings &settings, const Scene &scene) {
  const int64_t plannedFrames = PlannedFrames(scene);
  std::vector<OutputKind> kinds;
  for (size_t k = 0; k < settings.outputs.size(); ++k) {
    const std::string &target = settings.outputs[k];
    if (std::string problem = OutputProblem(target); !problem.empty()) {
      throw UsageError("-o " + ShownName(target), problem);
    }
    for (size_t j = 0; j < k; ++j) {
      if (PathFromUtf8(settings.outputs[j]).lexically_normal() == PathFromUtf8(target).lexically_normal()) {
        throw UsageError("-o " + ShownName(target), "given twice; each output needs a name of its own");
      }
    }
    kinds.push_back(KindOfOutput(target));
  }
  if (!settings.lastFrame.empty() && KindOfOutput(settings.lastFrame) != OutputKind::kStill) {
    throw UsageError("--last-frame", "expected a name ending in .png, not " + Quote(settings.lastFrame));
  }
  const auto any = [&](OutputKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  if (settings.frame && !settings.outputs.empty()) {
    if (*settings.frame >= plannedFrames) {
      throw UsageError(
          "--frame", "frame " + std::to_string(*settings.frame) + " asked for, but the scene draws " +
                         (plannedFrames == 0 ? std::string("no frames")
                                             : "at most " + std::to_string(plannedFrames) + " frames (0 to " +
                                                   std::to_string(plannedFrames - 1) + ")"));
    }
    if (!any(OutputKind::kStill)) Warn("--frame", "only chooses the frame of a .png still; there is none");
  }
  if (settings.quality && !any(OutputKind::kWebP)) {
    Warn("--quality", "only applies to .webp outputs; PNG is always lossless");
  }
  CheckKeysComeInTime(settings, scene);
}

// A file the run reads, for the check that no output replaces it.
struct Input {
  fs::path path;
  std::string what;  // "the scene", "picture 'near.png' (line 4)"
};

std::vector<Input> InputsOf(const Settings &settings, const LoadedScene &loaded, const fs::path &plugin) {
  std::vector<Input> inputs{{plugin, "the plug-in"}};
  if (!settings.scenePath.empty()) inputs.push_back({PathFromUtf8(settings.scenePath), "the scene"});
  if (!settings.background.empty() && !ParseColour(settings.background)) {
    inputs.push_back({PathFromUtf8(settings.background), "the background"});
  }
  const auto named = [&](const std::string &name, const std::string &what, int line) {
    const fs::path path = loaded.files.PathOf(name);
    if (!path.empty()) inputs.push_back({path, what + " (line " + std::to_string(line) + ")"});
  };
  for (const Step &step : loaded.scene.steps) {
    if (step.kind == StepKind::kBackground && settings.background.empty() && !ParseColour(step.text)) {
      named(step.text, "the background", step.line);
    }
    if (step.kind != StepKind::kCommand || step.text[0] != 'i' || step.text.size() < 2) continue;
    for (std::string_view name : Split(std::string_view(step.text).substr(2), ',')) {
      named(std::string(name), "picture '" + ShownName(std::string(name)) + "'", step.line);
    }
  }
  return inputs;
}

// Refuses an output that would replace one of the run's inputs: the same
// file, however it is named (a link, another spelling of the path).
void CheckOutputsAreNotInputs(const Settings &settings, const std::vector<Input> &inputs,
                              int64_t plannedFrames) {
  const auto check = [&](const std::string &option, const std::string &target, const std::string &name) {
    std::error_code error;
    if (!fs::exists(PathFromUtf8(name), error)) return false;
    for (const Input &input : inputs) {
      if (fs::equivalent(PathFromUtf8(name), input.path, error) && !error) {
        // --save-flakes names only the folder: its files are always called the same.
        std::string fix = "write the output under another name";
        if (option == "--save-flakes") {
          fix = "give --save-flakes another folder: the pictures it writes are always called";
          for (const char *flake : kFlakeFileNames)
            fix += std::string(flake == kFlakeFileNames[0] ? " " : ", ") + flake;
        }
        throw UsageError(option + " " + ShownName(target), "would replace " + input.what + ", " +
                                                               ShownName(Utf8Name(input.path)) +
                                                               ", which this run reads; " + fix);
      }
    }
    return true;
  };
  std::vector<std::pair<std::string, std::string>> targets;
  for (const std::string &target : settings.outputs) targets.emplace_back("-o", target);
  if (!settings.lastFrame.empty()) targets.emplace_back("--last-frame", settings.lastFrame);
  // The pictures --save-flakes writes: a scene next to its own near.bmp must
  // not lose it.
  if (!settings.saveFlakes.empty()) {
    for (const char *name : kFlakeFileNames) {
      check("--save-flakes", settings.saveFlakes, Utf8Name(PathFromUtf8(settings.saveFlakes) / name));
    }
  }
  for (const auto &[option, target] : targets) {
    if (KindOfOutput(target) != OutputKind::kSequence) {
      check(option, target, target);
      continue;
    }
    // Its frames, and the older ones past its end that it removes.
    const std::string pattern = SequencePattern(target);
    for (int64_t index = 0;; ++index) {
      if (!check(option, target, *FormatFrameName(pattern, index)) && index >= plannedFrames) break;
    }
  }
}

// The folder an output's files go to.
fs::path FolderOf(const std::string &target) {
  const bool sequence = KindOfOutput(target) == OutputKind::kSequence;
  return PathFromUtf8(sequence ? SequencePattern(target) : target).parent_path();
}

// What was removed is news (not under -q); a file kept that looks like an
// unfinished one is a warning, once for all such files, even under -q: it
// stays in the user's folder, and may be theirs.
void SayLeftovers(const std::string &where, const Leftovers &found, bool quiet) {
  if (found.removed > 0 && !quiet) {
    Report(where, "removed " + std::to_string(found.removed) +
                      (found.removed == 1 ? " unfinished file" : " unfinished files") +
                      " that an interrupted run had left");
  }
  if (found.kept.empty()) return;
  const size_t more = found.kept.size() - 1;
  Warn(where, "kept " + ShownName(Utf8Name(found.kept.front())) +
                  (more == 0 ? "" : " and " + std::to_string(more) + " more") +
                  ": named like an unfinished file of an interrupted run, but not one this program made "
                  "(a link, a folder, or other content); remove " +
                  (more == 0 ? "it" : "them") + " if not wanted");
}

// Any unfinished file is a leftover once its run is dead, whatever it was
// to become.
bool AnyOutput(const std::string & /*name*/) { return true; }

// Unfinished files that killed runs left in the folders this run writes to.
void RemoveLeftovers(const Settings &settings) {
  std::vector<std::string> targets = settings.outputs;
  if (!settings.lastFrame.empty()) targets.push_back(settings.lastFrame);
  Leftovers all;
  std::set<fs::path> seen;
  for (const std::string &target : targets) {
    std::error_code error;
    const fs::path folder = FolderOf(target);
    if (!seen.insert(fs::weakly_canonical(folder.empty() ? "." : folder, error)).second) continue;
    const Leftovers found = RemoveDeadLeftovers(folder, AnyOutput);
    SayLeftovers(ShownName(target), {found.removed, {}}, settings.quiet);
    all.kept.insert(all.kept.end(), found.kept.begin(), found.kept.end());
  }
  SayLeftovers(kToolName, all, settings.quiet);
}

// Refuses to go on while another run writes one of the same outputs; made
// after this run's own sinks, which hold their temporary files from now to
// the end (see FindLiveWriter).
void CheckNoOtherRunWrites(const std::string &option, const std::string &target) {
  const std::optional<LiveWriter> other =
      FindLiveWriter(FolderOf(target), [&](const std::string &name) { return IsLeftoverOf(name, target); });
  if (!other) return;
  throw Failure{option + " " + ShownName(target),
                "another run is writing it now (its unfinished file " + ShownName(Utf8Name(other->file)) +
                    " is locked), and the two would mix their files; wait until it ends, or write elsewhere"};
}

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

int SaveSceneFlakes(const LoadedScene &loaded, const Settings &settings) {
  SayLeftovers("--save-flakes", RemoveDeadLeftovers(PathFromUtf8(settings.saveFlakes), AnyOutput),
               settings.quiet);
  // No other run's files are looked for: another run that does look must
  // not wait for this one.
  EndOutputCheck();
  const SavedFlakes saved = SaveFlakes(loaded.scene, loaded.files, settings.saveFlakes, settings.force);
  if (!saved.kept.empty()) throw Failure{"--save-flakes", KeptFilesProblem(saved.kept, saved.kept.size())};
  const auto where = [&](int line) {
    return line > 0 ? loaded.name + ":" + std::to_string(line) : loaded.name;
  };
  for (const SceneError &warning : saved.warnings) Warn(where(warning.line), warning.message);
  for (const SceneError &error : saved.errors) Report(where(error.line), error.message);
  if (!settings.quiet) {
    for (const std::string &file : saved.written) std::cerr << "wrote " << file << "\n";
  }
  return saved.errors.empty() ? 0 : kExitInput;
}

fs::path PluginPathFor(const Settings &settings) {
  const fs::path path = settings.plugin.empty() ? DefaultPluginPath() : PathFromUtf8(settings.plugin);
  std::error_code error;
  if (settings.plugin.empty() && !fs::exists(path, error)) {
    throw Failure{kToolName, "no plug-in beside the tool (looked for " + ShownName(Utf8Name(path)) +
                                 "); name one with --plugin PATH"};
  }
  return path;
}

// Loads the plug-in and plays the scene through it into the outputs or the
// window; the plug-in is always finalised, and must give every picture back.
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

int Run(const Settings &settings) {
  if (!settings.writeDefault.empty()) {
    EndOutputCheck();
    std::string why;
    const fs::path folder = PathFromUtf8(settings.writeDefault);
    if (!WriteBuiltInFiles(folder, settings.force, why)) throw Failure{"--write-default", why};
    SayLeftovers("--write-default", RemoveDeadLeftovers(folder, AnyOutput), settings.quiet);
    std::cerr << "wrote the built-in scene, the presets and their pictures to " << settings.writeDefault
              << "\n";
    return 0;
  }
  if (settings.preset == "list") {
    std::cout << PresetList();
    return 0;
  }
  // From the first file made to the last, a signal only asks to stop.
  if (!settings.outputs.empty() || !settings.lastFrame.empty() || !settings.saveFlakes.empty()) {
    CatchStopSignals(&OnStopSignal);
  }

  LoadedScene loaded = LoadScene(settings.scenePath, settings.preset);
  if (!settings.saveFlakes.empty()) {
    const fs::path plugin = settings.plugin.empty() ? DefaultPluginPath() : PathFromUtf8(settings.plugin);
    CheckOutputsAreNotInputs(settings, InputsOf(settings, loaded, plugin), 0);
    return SaveSceneFlakes(loaded, settings);
  }
  RunnerOptions runnerOptions = RunnerOptionsFor(settings, loaded.scene);
  FitDrainsToScreen(loaded.scene, runnerOptions.screen);
  const auto where = [&](int line) {
    return line > 0 ? loaded.name + ":" + std::to_string(line) : loaded.name;
  };
  runnerOptions.warn = [&](int line, const std::string &message) { Warn(where(line), message); };
  if (settings.verbose) {
    runnerOptions.note = [&](int line, const std::string &message) { Report(where(line), message); };
  }
  const int64_t planned = PlannedFrames(loaded.scene);
  if (!settings.outputs.empty() && planned > kMaxFileFrames) {
    throw Failure{loaded.name, "the scene draws up to " + std::to_string(planned) +
                                   " frames, more than the " + std::to_string(kMaxFileFrames) +
                                   " a file output takes (5 minutes at 30 frames a second): shorten its run, "
                                   "hold and drain lines, or play it in the window"};
  }
  CheckRequest(settings, loaded.scene);
  const fs::path pluginPath = PluginPathFor(settings);
  CheckOutputsAreNotInputs(settings, InputsOf(settings, loaded, pluginPath), planned);
  const std::vector<SceneError> unloadable =
      CheckScenePictures(loaded.scene, loaded.files, runnerOptions.background.has_value());
  for (const SceneError &error : unloadable) Report(where(error.line), error.message);
  if (!unloadable.empty()) return kExitInput;
  if (!settings.background.empty()) {
    // Relative to the working folder, as the runner reads it.
    Scene background;
    background.steps.push_back({StepKind::kBackground, 0, settings.background, 0});
    for (const SceneError &error : CheckScenePictures(background, FileSource::Folder(""), false)) {
      throw Failure{"--background", error.message};
    }
  }
  StopIfAsked();
  return PlayScene(settings, loaded, runnerOptions, pluginPath);
}

// The options' values as typed; ReadValues reads them with the same code the
// scene files' values go through.
struct TypedValues {
  std::string size, rect, fps, quality, frame, exitAfter, seed;
  CLI::Option *seedOption = nullptr;
  CLI::Option *sizeOption = nullptr;
  CLI::Option *rectOption = nullptr;
  CLI::Option *fpsOption = nullptr;
  CLI::Option *qualityOption = nullptr;
  CLI::Option *frameOption = nullptr;
  CLI::Option *exitAfterOption = nullptr;
};

void DefineOptions(CLI::App &app, Settings &settings, TypedValues &typed) {
  app.footer(HelpFooter());
  app.get_formatter()->column_width(34);
  // The same options on every platform: on Windows CLI11 would take /x as an
  // option, and a scene named /path/to/x.scene with it.
  app.allow_windows_style_options(false);

  auto *scene =
      app.add_option("scene", settings.scenePath, "scene file to play (default: the built-in scene)");
  app.add_option("--preset", settings.preset,
                 "play a built-in preset instead of a scene file; 'list' shows them with their s lines")
      ->excludes(scene)
      ->type_name("NAME");
  app.set_version_flag("--version", std::string(kToolName) + " " + FLAKEFALL_VERSION);
  auto *output = app.add_option("-o,--output", settings.outputs, OutputOptionHelp())
                     ->allow_extra_args(false)
                     ->type_name("TARGET");
  app.add_flag("--window", "play in a live window (the default without -o)")->excludes(output);
  app.add_option("--plugin", settings.plugin, PluginOptionHelp())->type_name("PATH");
  typed.sizeOption = app.add_option("--size", typed.size, "screen size, overriding the scene's screen line")
                         ->type_name("WxH");
  app.add_option("--background", settings.background,
                 "picture or colour, overriding the scene's background lines")
      ->type_name("FILE|#RRGGBB");
  typed.rectOption =
      app.add_option("--rect", typed.rect, "the part of the screen Draw may paint (default: all)")
          ->type_name("L,T,R,B");
  typed.fpsOption = app.add_option("--fps", typed.fps,
                                   "frames (ticks) per second of the animation and the window (default 30)")
                        ->type_name("N");
  typed.qualityOption =
      app.add_option(
             "--quality", typed.quality,
             "lossy WebP at this quality, 0 to 100 (default: lossless, smaller for snow; see OUTPUTS)")
          ->type_name("Q")
          ->group(Words().webp ? "Options" : "");  // not in the help of a build without WebP
  typed.frameOption =
      app.add_option("--frame", typed.frame, "the frame a .png still shows, from 0 (default: the last)")
          ->type_name("K");
  app.add_option("--last-frame", settings.lastFrame,
                 "window: when it closes, write the frame it showed last (FILE.png)")
      ->excludes(output)
      ->type_name("FILE");
  typed.exitAfterOption = app.add_option("--exit-after", typed.exitAfter, "window: close after N frames")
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
  app.add_option("--save-flakes", settings.saveFlakes,
                 "write the scene's flake pictures as the engine loads them (24-bit BMP, transparency in "
                 "the key colour) to " +
                     NativePath("DIR/near.bmp") + ", mid.bmp, far.bmp, and exit")
      ->excludes(output)
      ->type_name("DIR");
  typed.seedOption = app.add_option("--seed", typed.seed, SeedOptionHelp())->type_name("N");
  app.add_flag("--force", settings.force,
               "let --write-default and --save-flakes replace files that are there already");
  app.add_flag("-q,--quiet", settings.quiet, "no progress and no summary");
  app.add_flag("-v,--verbose", settings.verbose,
               "say which plug-in was loaded, its seed, what n lines report and what was done to pictures");
}

// The typed values into settings, each refused in the tool's words.
void ReadValues(const TypedValues &typed, Settings &settings) {
  std::string why;
  const auto given = [](const CLI::Option *option) { return option->count() > 0; };
  if (given(typed.sizeOption)) {
    settings.size = ReadSize(typed.size, why);
    if (!settings.size) throw UsageError("--size", why);
  }
  if (!settings.background.empty()) {
    if (std::string problem = BackgroundProblem(settings.background); !problem.empty()) {
      throw UsageError("--background", problem);
    }
  }
  if (given(typed.rectOption)) {
    const std::vector<std::string_view> parts = Split(typed.rect, ',');
    std::optional<int64_t> sides[4];
    for (size_t k = 0; k < 4 && parts.size() == 4; ++k) {
      sides[k] = ReadWhole(parts[k], 0, kMaxScreenSide, "pixels", why);
    }
    if (parts.size() != 4 || !sides[0] || !sides[1] || !sides[2] || !sides[3]) {
      throw UsageError("--rect",
                       "expected four whole numbers L,T,R,B (like 0,0,320,240), not " + Quote(typed.rect));
    }
    settings.rect = DrawRect{static_cast<int32_t>(*sides[0]), static_cast<int32_t>(*sides[1]),
                             static_cast<int32_t>(*sides[2]), static_cast<int32_t>(*sides[3])};
  }
  if (given(typed.fpsOption)) {
    const std::optional<int64_t> fps = ReadWhole(typed.fps, 1, 120, "frames a second", why);
    if (!fps) throw UsageError("--fps", why + " (like --fps 30)");
    settings.fps = static_cast<int>(*fps);
  }
  if (given(typed.qualityOption)) {
    const std::optional<int64_t> quality = ReadWhole(typed.quality, 0, 100, "a quality", why);
    if (!quality) throw UsageError("--quality", why + " (like --quality 75)");
    settings.quality = static_cast<float>(*quality);
  }
  if (given(typed.frameOption)) {
    settings.frame = ReadWhole(typed.frame, 0, kNoHigh, "a frame number (frames count from 0)", why);
    if (!settings.frame) throw UsageError("--frame", why);
  }
  if (given(typed.seedOption)) {
    settings.seed = ReadSeed(typed.seed, why);
    if (!settings.seed) throw UsageError("--seed", why);
  }
  for (const std::string &key : settings.keys) {
    if (!FindKeyName(key))
      throw UsageError("--keys", "unknown key name " + Quote(key) + "; the keys are " + KnownKeyNames());
  }
  if (given(typed.exitAfterOption)) {
    settings.exitAfter = ReadWhole(typed.exitAfter, 1, kNoHigh, "a number of frames", why);
    if (!settings.exitAfter) throw UsageError("--exit-after", why + " (like --exit-after 300)");
  }
}

// CLI11's own complaints, said the tool's way: what was wrong and where to
// read more.
Failure CommandLineError(const CLI::App &app, const CLI::ParseError &error) {
  const std::string hint = " (flakefall-preview --help lists the options)";
  if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
    const std::vector<std::string> extra = app.remaining();
    const std::string first = extra.empty() ? std::string() : extra[0];
    if (!first.empty() && first[0] == '-') return UsageError(ShownName(first), "no such option" + hint);
    return UsageError(ShownName(first), "one scene file is played at a time; this is a second one" + hint);
  }
  return UsageError(kToolName, std::string(error.what()) + hint);
}

int ParseAndRun(int argc, char **argv) {
  Settings settings;
  TypedValues typed;
  CLI::App app{HelpDescription()};
  DefineOptions(app, settings, typed);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    throw CommandLineError(app, e);
  }
  ReadValues(typed, settings);
  return Run(settings);
}

}  // namespace

int ToolMain(int argc, char **argv) {
  try {
    return ParseAndRun(argc, argv);
  } catch (const Failure &failure) {
    Report(failure.where, failure.message);
    return failure.status;
  } catch (const std::bad_alloc &) {
    Report(kToolName, "out of memory (a smaller --size, or smaller pictures, may fit)");
  } catch (const std::exception &e) {
    Report(kToolName, e.what());
  } catch (...) {
    Report(kToolName, "unexpected failure");
  }
  return kExitInput;
}

}  // namespace preview
