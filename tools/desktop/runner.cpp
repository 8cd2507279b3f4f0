#include "runner.h"

#include <memory>

#include "flake.h"
#include "parameters.h"
#include "picture.h"
#include "shown_text.h"

namespace tools::desktop {

Size ChooseScreen(const std::optional<Size> &fromCommandLine, const Scene &scene) {
  if (fromCommandLine) return *fromCommandLine;
  if (scene.screen) return *scene.screen;
  return kDefaultScreen;
}

SceneRunner::SceneRunner(Plugin &plugin, const Scene &scene, const FileSource &files, RunnerOptions options)
    : plugin_(plugin), scene_(scene), files_(files), options_(std::move(options)) {
  rect_ = options_.rect.value_or(DrawRect{0, 0, options_.screen.width, options_.screen.height});
  background_ = SolidFrame(options_.screen, Colour{0, 0, 0});
  // A file named on the command line is relative to the working folder.
  if (options_.background) SetBackground(*options_.background, 0, FileSource::Folder(""));
  // Gives Frame() a picture of the right size before the first NextFrame.
  frame_ = background_;
}

std::vector<SceneError> CheckScenePictures(const Scene &scene, const FileSource &files,
                                           bool backgroundsReplaced) {
  std::vector<SceneError> errors;
  for (const Step &step : scene.steps) {
    if (step.kind == StepKind::kBackground && !backgroundsReplaced && !ParseColour(step.text)) {
      if (std::string error = LoadBackground(files, step.text)->error; !error.empty()) {
        errors.push_back({step.line, error});
      }
    }
    if (step.kind != StepKind::kCommand || step.text[0] != 'i' || step.text.size() < 2) continue;
    for (std::string_view name : Split(std::string_view(step.text).substr(2), ',')) {
      if (std::string error = LoadPreparedFlake(files, std::string(name)).error; !error.empty()) {
        errors.push_back({step.line, error});
        break;
      }
    }
  }
  return errors;
}

void SceneRunner::SetBackground(const std::string &value, int line, const FileSource &files) {
  if (const std::optional<Colour> colour = ParseColour(value)) {
    background_ = SolidFrame(options_.screen, *colour);
    return;
  }
  const std::shared_ptr<const LoadedBackground> loaded = LoadBackground(files, value);
  if (!loaded->error.empty()) throw SceneFailure(line, loaded->error);
  for (const std::string &note : loaded->picture.notes) {
    if (options_.note) options_.note(line, "background '" + value + "': " + note);
  }
  background_ = CoverFrame(options_.screen, loaded->picture);
}

void SceneRunner::Send(const std::string &text, int line) {
  const int32_t result = plugin_.Message(text);
  if (std::string error = TakePictureError(); !error.empty()) throw SceneFailure(line, error);
  const PictureRemarks remarks = TakePictureRemarks();
  for (const std::string &warning : remarks.warnings) {
    if (options_.warn) options_.warn(line, warning);
  }
  for (const std::string &note : remarks.notes) {
    if (options_.note) options_.note(line, note);
  }
  const char letter = text.empty() ? '\0' : text[0];
  // What the flakes do from here on is watched anew (a count, a pause or
  // a resume changes none of them).
  if (letter != 'n' && letter != 'p' && letter != 'r') stopping_ = false;
  switch (letter) {
    case 'n':
      if (options_.note) options_.note(line, "n reports " + std::to_string(result));
      break;
    case 's':
      lastParameters_ = text;
      if (std::string why; options_.note) {
        if (const std::optional<Parameters> parameters = ParseParameters(text, why)) {
          const FlakefallLayers layers = LayersOf(*parameters);
          for (int layer = 0; layer < FLAKEFALL_LAYER_COUNT; ++layer) {
            options_.note(line, DescribeLayer(layers, layer));
          }
        }
      }
      break;
    case 'i':
      lastPictures_ = text;
      break;
    case 'p':
      paused_ = true;
      break;
    case 'r':
      paused_ = false;
      break;
    default:
      break;
  }
}

// Loops until a frame is drawn or the steps run out. With the steps run 2, a command, hold 1, the
// first two calls tick and draw, the third sends the command and draws without a tick, and the
// fourth returns false.
bool SceneRunner::NextFrame() {
  for (;;) {
    if (remaining_ > 0) {
      // Checked before drawing, so a drain ends as soon as no flakes are left, and draws no frame
      // at all if there were none to begin with.
      if (current_ == StepKind::kDrain && LiveCount() == 0) {
        remaining_ = 0;
        continue;
      }
      --remaining_;
      Draw(current_ != StepKind::kHold);
      // The limit is used up with this frame; the warning is given only if flakes remain after its
      // tick.
      if (current_ == StepKind::kDrain && remaining_ == 0 && options_.warn) {
        if (const int32_t left = LiveCount(); left > 0) {
          options_.warn(currentStep_->line, "drain stopped at its limit of " +
                                                std::to_string(currentStep_->count) + " frames with " +
                                                std::to_string(left) + " flakes still falling");
        }
      }
      return true;
    }
    if (nextStep_ >= scene_.steps.size()) return false;
    // The step is passed before it is carried out, so one that throws is not tried again by a
    // later call.
    const Step &step = scene_.steps[nextStep_++];
    switch (step.kind) {
      case StepKind::kCommand:
        Send(step.text, step.line);
        break;
      case StepKind::kBackground:
        if (!options_.background) SetBackground(step.text, step.line, files_);
        break;
      case StepKind::kRun:
      case StepKind::kHold:
      case StepKind::kDrain:
        current_ = step.kind;
        // Points into scene_.steps, and scene_ is itself a reference: the caller's scene must
        // outlive the runner and keep its steps unchanged.
        currentStep_ = &step;
        remaining_ = step.count;
        break;
    }
  }
}

void SceneRunner::TickAndDraw() { Draw(true); }

void SceneRunner::Draw(bool tick) {
  if (tick) {
    const int32_t before = LiveCount();
    plugin_.Timer();
    const int32_t after = LiveCount();
    // From 50 flakes to 48 sets stopping_, from 48 to 49 clears it, and an unchanged count keeps
    // the last verdict, since not every tick retires a flake.
    if (after != before) stopping_ = after < before;
  }
  // Copying the whole background wipes the flakes of the previous frame, also outside rect_.
  frame_ = background_;
  plugin_.Draw(frame_.data(), rect_);
  ++framesDrawn_;
}

int64_t SceneRunner::PlannedFrames() const { return tools::PlannedFrames(scene_); }

}  // namespace tools::desktop
