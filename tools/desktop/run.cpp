#include "run.h"

#include <filesystem>
#include <iostream>

#include "app.h"
#include "failure.h"
#include "file_names.h"
#include "frontend.h"
#include "host.h"
#include "leftovers.h"
#include "load_scene.h"
#include "output_checks.h"
#include "pending_file.h"
#include "play_scene.h"
#include "presets.h"
#include "runner.h"
#include "save_flakes.h"
#include "shown_text.h"
#include "stop_signal.h"
#include "values.h"
#include "write_builtin_files.h"

namespace tools::desktop {
namespace {

namespace fs = std::filesystem;

// --write-default: the built-in scene, the presets and their pictures into
// a folder, and nothing else.
int WriteDefaultFiles(const Settings &settings) {
  EndOutputCheck();
  std::string why;
  const fs::path folder = PathFromUtf8(settings.writeDefault);
  if (!WriteBuiltInFiles(folder, settings.force, why)) throw Failure{"--write-default", why};
  SayLeftovers("--write-default", RemoveDeadLeftovers(folder, AnyOutput), settings.quiet);
  std::cerr << "wrote the built-in scene, the presets and their pictures to " << settings.writeDefault
            << "\n";
  return 0;
}

// Whether the run makes files, from the first of which to the last a signal
// only asks to stop.
bool WritesFiles(const Settings &settings) {
  return !settings.outputs.empty() || !settings.lastFrame.empty() || !settings.saveFlakes.empty();
}

// --save-flakes: the scene's flake pictures as the engine loads them.
int SaveSceneFlakes(const Settings &settings, const LoadedScene &loaded) {
  const fs::path plugin = settings.plugin.empty() ? DefaultPluginPath() : PathFromUtf8(settings.plugin);
  CheckOutputsAreNotInputs(settings, InputsOf(settings, loaded, plugin), 0);
  SayLeftovers("--save-flakes", RemoveDeadLeftovers(PathFromUtf8(settings.saveFlakes), AnyOutput),
               settings.quiet);
  // No other run's files are looked for: another run that does look must
  // not wait for this one.
  EndOutputCheck();
  const SavedFlakes saved = SaveFlakes(loaded.scene, loaded.files, settings.saveFlakes, settings.force);
  if (!saved.kept.empty()) throw Failure{"--save-flakes", KeptFilesProblem(saved.kept, saved.kept.size())};
  for (const SceneError &warning : saved.warnings) Warn(PlaceOf(loaded, warning.line), warning.message);
  for (const SceneError &error : saved.errors) Report(PlaceOf(loaded, error.line), error.message);
  if (!settings.quiet) {
    for (const std::string &file : saved.written) std::cerr << "wrote " << file << "\n";
  }
  return saved.errors.empty() ? 0 : kExitInput;
}

// The runner's screen, rectangle and background from the command line and
// the scene, and where its warnings (and under -v its notes) are said.
RunnerOptions RunnerOptionsFor(const Settings &settings, LoadedScene &loaded) {
  RunnerOptions options;
  options.screen = ChooseScreen(settings.size, loaded.scene);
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
  FitDrainsToScreen(loaded.scene, options.screen);
  const LoadedScene *scene = &loaded;
  options.warn = [scene](int line, const std::string &message) { Warn(PlaceOf(*scene, line), message); };
  if (settings.verbose) {
    options.note = [scene](int line, const std::string &message) { Report(PlaceOf(*scene, line), message); };
  }
  return options;
}

fs::path PluginPathFor(const Settings &settings) {
  fs::path path = settings.plugin.empty() ? DefaultPluginPath() : PathFromUtf8(settings.plugin);
  std::error_code error;
  if (settings.plugin.empty() && !fs::exists(path, error)) {
    throw Failure{kToolName, "no plug-in beside the tool (looked for " + ShownName(Utf8Name(path)) +
                                 "); name one with --plugin PATH"};
  }
  return path;
}

// Whether every picture the scene and --background name can be used; each
// that cannot is reported (a bad --background is thrown).
bool PicturesLoad(const Settings &settings, const LoadedScene &loaded, const RunnerOptions &options) {
  const std::vector<SceneError> unloadable =
      CheckScenePictures(loaded.scene, loaded.files, options.background.has_value());
  for (const SceneError &error : unloadable) Report(PlaceOf(loaded, error.line), error.message);
  if (!unloadable.empty()) return false;
  if (!settings.background.empty()) {
    // Relative to the working folder, as the runner reads it.
    Scene background;
    background.steps.push_back({StepKind::kBackground, 0, settings.background, 0});
    for (const SceneError &error : CheckScenePictures(background, FileSource::Folder(""), false)) {
      throw Failure{"--background", error.message};
    }
  }
  return true;
}

}  // namespace

int Run(const Settings &settings) {
  if (!settings.writeDefault.empty()) return WriteDefaultFiles(settings);
  if (settings.preset == "list") {
    std::cout << PresetList();
    return 0;
  }
  if (WritesFiles(settings)) CatchStopSignals(&OnStopSignal);
  LoadedScene loaded = LoadScene(settings.scenePath, settings.preset);
  if (!settings.saveFlakes.empty()) return SaveSceneFlakes(settings, loaded);
  const RunnerOptions runnerOptions = RunnerOptionsFor(settings, loaded);
  CheckRequest(settings, loaded);
  const fs::path pluginPath = PluginPathFor(settings);
  CheckOutputsAreNotInputs(settings, InputsOf(settings, loaded, pluginPath), PlannedFrames(loaded.scene));
  if (!PicturesLoad(settings, loaded, runnerOptions)) return kExitInput;
  StopIfAsked();
  return PlayScene(settings, loaded, runnerOptions, pluginPath);
}

}  // namespace tools::desktop
