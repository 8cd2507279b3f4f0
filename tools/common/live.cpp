/*
 * Plays a scene one frame per Advance and, once it is over, keeps ticking the same runner so the
 * window stays alive. Keys become command lines sent to the runner at once, so their effect shows
 * in the next frame drawn. Advance leaves that frame in rgb_ and raises titleDue_ when the title
 * may have changed; TakeTitle lowers it again. Scripted keys wait until the scene's end and then
 * go through PressKey like typed ones.
 */
#include "live.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "keys.h"
#include "picture.h"

namespace preview {

// The smaller of the two ratios decides, so both sides fit. A 1000x1000 frame on a 1000x540
// desktop has 500 rows left after the decoration: scale 0.5, a 500x500 window, 50 percent. A frame
// that already fits is never enlarged.
WindowFit FitWindow(Size frame, std::optional<Size> desktop) {
  // Room for the title bar and borders the window manager adds.
  constexpr int kDecoration = 40;
  if (!desktop) return {frame, 100};
  const double across = static_cast<double>(desktop->width) / frame.width;
  const double down = static_cast<double>(std::max(desktop->height - kDecoration, 1)) / frame.height;
  const double scale = std::min(across, down);
  if (scale >= 1) return {frame, 100};
  const auto scaled = [&](int32_t side) {
    return std::max<int32_t>(1, static_cast<int32_t>(std::floor(side * scale)));
  };
  return {{scaled(frame.width), scaled(frame.height)},
          std::max(1, static_cast<int>(std::floor(scale * 100)))};
}

LiveSession::LiveSession(SceneRunner &runner, const WindowOptions &options)
    : runner_(runner), exitAfter_(options.exitAfter) {
  for (const std::string &typed : options.keys) {
    const std::optional<std::string> name = FindKeyName(typed);
    if (!name) throw std::runtime_error("unknown key name '" + typed + "'; the keys are " + KnownKeyNames());
    scriptedKeys_.push_back(*name);
  }
}

void LiveSession::PressKey(std::string_view key) {
  const KeyAction action = EffectOfKey(key).action;
  if (action == KeyAction::kNone) return;
  if (action == KeyAction::kQuit) {
    quit_ = true;
    return;
  }
  for (const std::string &line : KeyCommands(key, runner_.LastParameters(), runner_.Paused())) {
    runner_.Send(line);
  }
  titleDue_ = true;
}

// The exchange empties the pending list before any key acts, so each scripted key is pressed once.
// A quit among them drops the rest and leaves rgb_ at the previous frame.
void LiveSession::Advance() {
  // Keys scripted for the end of the scene act from the frame after it.
  for (const std::string &key : std::exchange(pendingKeys_, {})) {
    PressKey(key);
    if (quit_) return;
  }
  // sceneOver_ is tested first so that NextFrame is not called again after it has returned false.
  if (sceneOver_ || !runner_.NextFrame()) {
    if (!sceneOver_) {
      pendingKeys_ = scriptedKeys_;
      // A scene that ends stopped or empty would leave an empty sky to tune
      // against; the window fills it again and snows on.
      if (runner_.LastPictures().empty()) {
        afterScene_ = "scene over";  // nothing to fill with
      } else if (runner_.Stopping() || runner_.LiveCount() == 0) {
        runner_.Send("f");
        afterScene_ = "scene over, filled again";
      } else {
        afterScene_ = "scene over, snowing on";
      }
      titleDue_ = true;
    }
    sceneOver_ = true;
    runner_.TickAndDraw();
  }
  FrameToRgb(runner_.Frame(), runner_.Screen(), rgb_);
  // Refreshes the title on frames 1, 9, 17 and so on, which keeps the flake count current without
  // setting it every frame.
  if (++frames_ % 8 == 1) titleDue_ = true;
}

std::optional<std::string> LiveSession::TakeTitle() {
  if (!std::exchange(titleDue_, false)) return std::nullopt;
  std::string title = "flakefall-preview | " + std::to_string(runner_.LiveCount()) + " flakes | ";
  title += runner_.LastParameters().empty() ? "no s sent yet" : runner_.LastParameters();
  if (runner_.Stopping()) title += " | stopping";
  if (runner_.Paused()) title += " | paused";
  if (!afterScene_.empty()) title += " | " + afterScene_;
  if (shownPercent_ < 100) title += " | shown at " + std::to_string(shownPercent_) + "% to fit the desktop";
  return title;
}

}  // namespace preview
