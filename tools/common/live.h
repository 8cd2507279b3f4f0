// The part of a live window that every platform shares: the scene played
// frame by frame and then ticked on, the keys (by neutral name, see keys.h)
// turned into commands, the title. A platform's window only opens itself,
// keeps the time, maps its key codes to names and shows Rgb():
//
//   LiveSession session(runner, options);
//   while (!session.Over()) {
//     for each key pressed: session.PressKey(name);
//     if (session.Over()) break;
//     session.Advance();
//     show session.Rgb(); if (auto title = session.TakeTitle()) set it;
//     wait for the next frame (options.fps a second)
//   }
//   print runner.LastParameters()
#ifndef FLAKEFALL_TOOLS_LIVE_H
#define FLAKEFALL_TOOLS_LIVE_H

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner.h"

namespace preview {

struct WindowOptions {
  int fps = 30;
  // Close by itself after this many frames (for scripts and tests).
  std::optional<int64_t> exitAfter;
  // Key names (like "right" or "h", any case) pressed once the scene has
  // played.
  std::vector<std::string> keys;
  // Non-zero once the program is asked to stop (a signal): the window then
  // closes as if quit.
  const volatile std::sig_atomic_t *stop = nullptr;
};

// The window's size for a frame: the frame itself, or scaled down keeping
// its proportions to fit within the desktop (its usable part, less room for
// the title bar); percent is what the window shows of the frame's size.
struct WindowFit {
  Size size;
  int percent = 100;
};
WindowFit FitWindow(Size frame, std::optional<Size> desktop);

class LiveSession {
 public:
  // Throws std::runtime_error naming a key name no key has.
  LiveSession(SceneRunner &runner, const WindowOptions &options);

  void PressKey(std::string_view key);
  // The scene's next frame, or once it is over a tick and a frame. Throws
  // SceneFailure.
  void Advance();
  // Quit was pressed, or the frames asked for are shown.
  bool Over() const {
    return quit_ || (exitAfter_ && frames_ >= *exitAfter_) || (stop_ != nullptr && *stop_ != 0);
  }
  // The frame top row first, red, green, blue.
  const std::vector<uint8_t> &Rgb() const { return rgb_; }
  // The title when it is worth refreshing: live flakes, the s line, paused,
  // the scene's progress, the window's scale.
  std::optional<std::string> TakeTitle();
  // The window shows the frame scaled down to this percentage.
  void SetShownPercent(int percent) { shownPercent_ = percent; }

 private:
  SceneRunner &runner_;
  std::optional<int64_t> exitAfter_;
  const volatile std::sig_atomic_t *stop_;
  std::vector<std::string> scriptedKeys_;
  std::vector<std::string> pendingKeys_;
  std::vector<uint8_t> rgb_;
  int64_t frames_ = 0;
  bool sceneOver_ = false;
  // Once the scene is over: what the window did to keep the snow falling.
  std::string afterScene_;
  int shownPercent_ = 100;
  bool quit_ = false;
  // The scene ended with flakes falling; if the next ticks show it was
  // stopping them, the sky is filled after all (until a key is pressed).
  bool watchForStop_ = false;
  bool titleDue_ = true;
};

}  // namespace preview

#endif
