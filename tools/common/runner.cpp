/*
 * Plays a scene through the plug-in, one drawn frame for each successful NextFrame call. Commands
 * and backgrounds take effect between frames and use none up, while run, hold and drain load a
 * counter that this and later calls work down. Each drawn frame starts as a fresh copy of the
 * background, over which the plug-in draws.
 */
#include "runner.h"

#include "picture.h"

namespace preview {

Size ChooseScreen(const std::optional<Size> &fromCommandLine, const Scene &scene) {
  if (fromCommandLine) return *fromCommandLine;
  if (scene.screen) return *scene.screen;
  return kDefaultScreen;
}

SceneRunner::SceneRunner(Plugin &plugin, const Scene &scene, const FileSource &files, RunnerOptions options)
    : plugin_(plugin), scene_(scene), files_(files), options_(std::move(options)) {
  rect_ = options_.rect.value_or(DrawRect{0, 0, options_.screen.width, options_.screen.height});
  // Black stands in until a background is set, and frame_ gets a copy below so that it holds a
  // picture before the first NextFrame.
  background_ = SolidFrame(options_.screen, Colour{0, 0, 0});
  // A file named on the command line is relative to the working folder.
  if (options_.background) SetBackground(*options_.background, 0, FileSource::Folder(""));
  frame_ = background_;
}

// A value that parses as a colour is never looked up as a file. background_ changes only once the
// new one is ready, and the next Draw brings it into frame_.
void SceneRunner::SetBackground(const std::string &value, int line, const FileSource &files) {
  if (const std::optional<Colour> colour = ParseColour(value)) {
    background_ = SolidFrame(options_.screen, *colour);
    return;
  }
  std::vector<uint8_t> file;
  std::string why;
  RgbPicture picture;
  if (!files.Read(value, file, why) || !DecodePicture(file, picture, why, kBackgroundLimit)) {
    throw SceneFailure(line,
                       "cannot load background '" + value + "' (" + files.Describe(value) + ": " + why + ")");
  }
  background_ = CoverFrame(options_.screen, picture);
}

void SceneRunner::Send(const std::string &text, int line) {
  const int32_t result = plugin_.Message(text);
  // Thrown before the switch, so a command that failed leaves lastParameters_, stopping_ and
  // paused_ as they were.
  if (std::string error = TakePictureError(); !error.empty()) throw SceneFailure(line, error);
  switch (text.empty() ? '\0' : text[0]) {
    case 'n':
      if (options_.countLog != nullptr) {
        *options_.countLog << "line " << line << ": n reports " << result << "\n";
      }
      break;
    case 's':
      lastParameters_ = text;
      stopping_ = false;
      break;
    case 'h':
      stopping_ = true;
      break;
    case 'e':
    case 'x':
    case 'i':
    case 'f':
      stopping_ = false;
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

bool SceneRunner::NextFrame() {
  for (;;) {
    if (remaining_ > 0) {
      // Checked before each frame: a drain of 300 whose last flake goes after 120 frames drops the
      // other 180, and one that starts with no flakes draws nothing.
      if (current_ == StepKind::kDrain && LiveCount() == 0) {
        remaining_ = 0;
        continue;
      }
      --remaining_;
      Draw(current_ != StepKind::kHold);
      return true;
    }
    if (nextStep_ >= scene_.steps.size()) return false;
    const Step &step = scene_.steps[nextStep_++];
    switch (step.kind) {
      case StepKind::kCommand:
        Send(step.text, step.line);
        break;
      case StepKind::kBackground:
        // A background from the options outranks every one in the scene, whose files are then not
        // even read.
        if (!options_.background) SetBackground(step.text, step.line, files_);
        break;
      case StepKind::kRun:
      case StepKind::kHold:
      case StepKind::kDrain:
        current_ = step.kind;
        remaining_ = step.count;
        break;
    }
  }
}

void SceneRunner::TickAndDraw() { Draw(true); }

void SceneRunner::Draw(bool tick) {
  if (tick) plugin_.Timer();
  frame_ = background_;
  plugin_.Draw(frame_.data(), rect_);
  ++framesDrawn_;
}

int64_t SceneRunner::PlannedFrames() const { return preview::PlannedFrames(scene_); }

}  // namespace preview
