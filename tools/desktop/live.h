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
//     show session.Rgb() with session.DrawPanel over it;
//     if (auto title = session.TakeTitle()) set it;
//     if (auto text = session.TakeCopyRequest()) session.CopyDone(copy it);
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

#include "panel.h"
#include "runner.h"

namespace tools::desktop {

struct WindowOptions {
  int fps = 30;
  // The seed the plug-in took, for the panel.
  uint32_t seed = 0;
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

  // The numbers panel: shown for the first seconds, then on and off with its
  // key. Drawn at a scale that keeps it readable in a window scaled down.
  bool PanelShown() const;
  // The rows at one detail, from all of them down to the numbers alone.
  enum class PanelDetail {
    kNumbers,  // the five numbers for each layer
    kShort,    // and the flake count, the s and i lines, the key that hides it
    kNoKeys,   // and the tool's name, the seed, where the i line's pictures come from
    kAll,      // and each number's range and keys, and every other key
  };
  std::vector<PanelRow> PanelRows(PanelDetail detail = PanelDetail::kAll);
  // The fullest rows that fit in room at this scale.
  std::vector<PanelRow> PanelRowsFor(Size room, int scale);
  void DrawPanel(const PanelImage &image);
  // The s and i lines in force, one a line, as a game script takes them
  // (empty if neither was sent).
  std::string LinesInForce() const;
  // What the copy key asked to put on the clipboard, once; the window says
  // with CopyDone whether that worked, and the panel shows it.
  std::optional<std::string> TakeCopyRequest();
  void CopyDone(bool copied);

 private:
  SceneRunner &runner_;
  std::optional<int64_t> exitAfter_;
  int64_t fps_ = 30;
  uint32_t seed_ = 0;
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
  int64_t panelUntil_ = 0;           // frames: shown at first until this one
  std::optional<bool> panelChosen_;  // once its key was pressed
  bool copyAsked_ = false;
  std::string copyNote_;  // what the last copy did, for the panel
  int64_t copyNoteUntil_ = 0;
};

}  // namespace tools::desktop

#endif
