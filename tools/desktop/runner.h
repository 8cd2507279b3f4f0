// Plays a scene through the plug-in, one frame at a time: sends its
// commands, ticks, restores the background and lets the plug-in draw.
#ifndef FLAKEFALL_TOOLS_RUNNER_H
#define FLAKEFALL_TOOLS_RUNNER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_source.h"
#include "flakefall.h"
#include "host.h"
#include "scene.h"

namespace tools::desktop {

// A scene that cannot go on: a picture that does not load, say. Names the
// scene line.
class SceneFailure : public std::runtime_error {
 public:
  SceneFailure(int line, const std::string &message) : std::runtime_error(message), line(line) {}
  int line;
};

struct RunnerOptions {
  Size screen = kDefaultScreen;
  // From the command line: replaces the scene's background lines.
  std::optional<std::string> background;
  // The part of the screen Draw may paint; the whole screen if absent.
  std::optional<DrawRect> rect;
  // Told, with the scene line, what works but will not look as meant (a
  // picture, a drain that ends at its limit); and, for --verbose, what the
  // host did on the scene's behalf and what "n" lines report. Either may be
  // left empty.
  std::function<void(int line, const std::string &message)> warn;
  std::function<void(int line, const std::string &message)> note;
};

// The screen size the scene runs at: --size, else the scene's screen line,
// else kDefaultScreen.
Size ChooseScreen(const std::optional<Size> &fromCommandLine, const Scene &scene);

// Every picture the scene names that cannot be loaded, by line: checked
// before a rendering, so that it fails before it starts. Backgrounds are
// left out when the command line replaces them.
std::vector<SceneError> CheckScenePictures(const Scene &scene, const FileSource &files,
                                           bool backgroundsReplaced);

class SceneRunner {
 public:
  // The plug-in must be initialised with options.screen already.
  SceneRunner(Plugin &plugin, const Scene &scene, const FileSource &files, RunnerOptions options);

  // Runs the scene up to its next frame and draws it; false once the scene
  // is over. Throws SceneFailure.
  bool NextFrame();
  // After the scene: one more tick and frame.
  void TickAndDraw();

  // Sends a command as if it were the next scene line; line 0 for one that
  // comes from elsewhere (a key in the window).
  void Send(const std::string &text, int line = 0);
  int32_t LiveCount() { return plugin_.Message("n"); }

  // The current frame: lowest row first, blue, green, red.
  const std::vector<uint8_t> &Frame() const { return frame_; }
  Size Screen() const { return options_.screen; }
  int64_t FramesDrawn() const { return framesDrawn_; }
  // The last "s" and "i" lines sent, if any; and whether "p" holds the
  // motion.
  const std::string &LastParameters() const { return lastParameters_; }
  const std::string &LastPictures() const { return lastPictures_; }
  bool Paused() const { return paused_; }
  // Whether the flakes are retiring: the last tick since the last command
  // that changed the count lowered it (the plug-in retires flakes only when
  // stopping, and makes none then).
  bool Stopping() const { return stopping_; }
  // Frames the scene will draw at most (a drain counts with its limit).
  int64_t PlannedFrames() const;

 private:
  void Draw(bool tick);
  void SetBackground(const std::string &value, int line, const FileSource &files);

  Plugin &plugin_;
  const Scene &scene_;
  const FileSource &files_;
  RunnerOptions options_;
  DrawRect rect_{};
  std::vector<uint8_t> background_;
  std::vector<uint8_t> frame_;
  size_t nextStep_ = 0;
  int64_t remaining_ = 0;  // frames left in the current run, hold or drain
  StepKind current_ = StepKind::kCommand;
  const Step *currentStep_ = nullptr;
  int64_t framesDrawn_ = 0;
  std::string lastParameters_;
  std::string lastPictures_;
  bool paused_ = false;
  bool stopping_ = false;
};

}  // namespace tools::desktop

#endif
