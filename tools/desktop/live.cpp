#include "live.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app.h"
#include "flake.h"
#include "keys.h"
#include "picture.h"
#include "seed.h"

namespace tools::desktop {

WindowFit FitWindow(Size frame, std::optional<Size> desktop) {
  // Room for the title bar and borders the window manager adds.
  constexpr int kDecoration = 40;
  // With no desktop size to fit into, the frame is shown at full size.
  if (!desktop) return {frame, 100};
  const double across = static_cast<double>(desktop->width) / frame.width;
  const double down = static_cast<double>(std::max(desktop->height - kDecoration, 1)) / frame.height;
  // The tighter side decides, which keeps the proportions. A 1600x1200 frame on a 1024x640 desktop
  // has 0.64 across and (640 - 40) / 1200 = 0.5 down, so it becomes 800x600 at 50 percent.
  const double scale = std::min(across, down);
  // Frames are never enlarged.
  if (scale >= 1) return {frame, 100};
  const auto scaled = [&](int32_t side) {
    // Rounded down to stay within the desktop, but never to a side of zero.
    return std::max<int32_t>(1, static_cast<int32_t>(std::floor(side * scale)));
  };
  return {{scaled(frame.width), scaled(frame.height)},
          std::max(1, static_cast<int>(std::floor(scale * 100)))};
}

namespace {

// How long the panel shows by itself at start, and a copy's note after it.
constexpr int64_t kPanelSecondsAtStart = 5;
constexpr int64_t kNoteSeconds = 4;

}  // namespace

// Key names are checked here, so an unknown one throws before anything plays; the keys wait until
// the scene ends. At 25 fps the panel stays for 5 * 25 = 125 frames.
LiveSession::LiveSession(SceneRunner &runner, const WindowOptions &options)
    : runner_(runner),
      exitAfter_(options.exitAfter),
      fps_(options.fps),
      seed_(options.seed),
      stop_(options.stop),
      panelUntil_(kPanelSecondsAtStart * options.fps) {
  for (const std::string &typed : options.keys) {
    const std::optional<std::string> name = FindKeyName(typed);
    if (!name) throw std::runtime_error("unknown key name '" + typed + "'; the keys are " + KnownKeyNames());
    scriptedKeys_.push_back(*name);
  }
}

void LiveSession::PressKey(std::string_view key) {
  const KeyAction action = EffectOfKey(key).action;
  // Cleared for every key, even one without effect: from then on a stop may be the user's own
  // wish, and Advance must not undo it by filling the sky.
  watchForStop_ = false;
  if (action == KeyAction::kNone) return;
  if (action == KeyAction::kQuit) {
    quit_ = true;
    return;
  }
  if (action == KeyAction::kPanel) {
    // Flips what is shown now, so pressing it during the first seconds hides the panel. Once set,
    // the choice replaces the timer for good.
    panelChosen_ = !PanelShown();
    return;
  }
  if (action == KeyAction::kCopy) {
    copyAsked_ = true;
    return;
  }
  // The lines are worked out once, from the state before the first is sent, and go out in the
  // order given.
  for (const std::string &line : KeyCommands(key, runner_.LastParameters(), runner_.Paused())) {
    runner_.Send(line);
  }
  titleDue_ = true;
}

void LiveSession::Advance() {
  // Keys scripted for the end of the scene act from the frame after it.
  for (const std::string &key : std::exchange(pendingKeys_, {})) {
    PressKey(key);
    if (quit_) return;
  }
  // Once the scene is over NextFrame is not called again. The call that finds the end draws its
  // frame below with TickAndDraw, so no frame is skipped.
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
        // The snow is still falling: should it begin to stop before a key is pressed, the check
        // below fills the sky once more.
        watchForStop_ = true;
      }
      titleDue_ = true;
    }
    sceneOver_ = true;
    runner_.TickAndDraw();
    if (watchForStop_ && runner_.Stopping()) {
      runner_.Send("f");
      afterScene_ = "scene over, filled again";
      watchForStop_ = false;
      titleDue_ = true;
    }
  }
  FrameToRgb(runner_.Frame(), runner_.Screen(), rgb_);
  // Due on frames 1, 9, 17 and so on, to keep the flake count current without a new title each
  // frame.
  if (++frames_ % 8 == 1) titleDue_ = true;
}

std::optional<std::string> LiveSession::TakeTitle() {
  // Clearing the flag here means one title per request, however often this is asked.
  if (!std::exchange(titleDue_, false)) return std::nullopt;
  std::string title = std::string(kToolName) + " | " + std::to_string(runner_.LiveCount()) + " flakes | ";
  title += runner_.LastParameters().empty() ? "no s sent yet" : runner_.LastParameters();
  if (runner_.Stopping()) title += " | stopping";
  if (runner_.Paused()) title += " | paused";
  if (!afterScene_.empty()) title += " | " + afterScene_;
  if (shownPercent_ < 100) title += " | shown at " + std::to_string(shownPercent_) + "% to fit the desktop";
  return title;
}

bool LiveSession::PanelShown() const { return panelChosen_.value_or(frames_ < panelUntil_); }

std::string LiveSession::LinesInForce() const {
  // The s line comes before the i line; one that was never sent is left out, so the result may be
  // empty.
  std::string lines;
  // The i line names the files --save-flakes makes of the scene's pictures.
  for (const std::string &line : {runner_.LastParameters(), GamePicturesLine(runner_.LastPictures())}) {
    if (!line.empty()) lines += line + "\n";
  }
  return lines;
}

std::optional<std::string> LiveSession::TakeCopyRequest() {
  // The request is used up even when there is nothing to copy; the caller then sees no request,
  // and the panel's note tells the user why.
  if (!std::exchange(copyAsked_, false)) return std::nullopt;
  const std::string lines = LinesInForce();
  if (lines.empty()) {
    copyNote_ = "nothing to copy yet: no s or i line was sent";
    copyNoteUntil_ = frames_ + kNoteSeconds * fps_;
    return std::nullopt;
  }
  return lines;
}

// To be called once the clipboard was tried with the lines from TakeCopyRequest. The note is a
// panel row, so it goes unseen while the panel is hidden.
void LiveSession::CopyDone(bool copied) {
  copyNote_ = copied ? "copied the s and i lines to the clipboard" : "could not reach the clipboard";
  copyNoteUntil_ = frames_ + kNoteSeconds * fps_;
}

std::vector<PanelRow> LiveSession::PanelRows(PanelDetail detail) {
  const bool all = detail == PanelDetail::kAll;
  const bool lines = detail >= PanelDetail::kNoKeys;
  std::vector<PanelRow> rows;
  if (detail != PanelDetail::kNumbers) {
    std::string state = std::to_string(runner_.LiveCount()) + " flakes";
    if (runner_.Paused()) state += ", paused";
    if (runner_.Stopping()) state += ", stopping";
    rows.push_back({{lines ? std::string(kToolName) + ": " + state + ", seed " + SeedText(seed_) : state}});
  }

  // Each number with the layers' values, its range and its keys.
  std::string why;
  const std::optional<Parameters> sent = ParseParameters(runner_.LastParameters(), why);
  const Parameters numbers = sent.value_or(kStartParameters);
  rows.push_back({{"", "near", "middle", "far"}});
  if (all) rows.back().cells.insert(rows.back().cells.end(), {"range", "keys"});
  for (size_t field = 0; field < kParameterCount; ++field) {
    const ParameterInfo &parameter = kParameters[field];
    PanelRow row{{parameter.name}};
    for (size_t layer = 0; layer < FLAKEFALL_LAYER_COUNT; ++layer) {
      row.cells.push_back(ShownValue(LayerValue(numbers, field, layer)));
    }
    if (all) {
      row.cells.push_back(std::to_string(parameter.low) + ".." + std::to_string(parameter.high));
      row.cells.emplace_back();
      for (const KeyLine &line : KeyLines(KeyStyle::kPlain)) {
        if (line.action == KeyAction::kAdjust && line.field == field) row.cells.back() = line.keys;
      }
    }
    rows.push_back(row);
  }
  if (detail == PanelDetail::kNumbers) return rows;

  // The lines c copies, as the game's script takes them.
  rows.push_back({{runner_.LastParameters().empty()
                       ? "no s line sent yet (the keys start from " + FormatParameters(kStartParameters) + ")"
                       : runner_.LastParameters()}});
  if (runner_.LastPictures().empty()) {
    rows.push_back({{"no i line sent yet"}});
  } else {
    rows.push_back({{GamePicturesLine(runner_.LastPictures())}});
    if (lines) rows.push_back({{"its pictures: --save-flakes DIR writes them"}});
  }

  // The other keys, two to a row; with less room, only the key that hides
  // the panel.
  std::vector<KeyLine> others;
  for (const KeyLine &line : KeyLines(KeyStyle::kPlain)) {
    if (line.action != KeyAction::kAdjust && (all || line.action == KeyAction::kPanel)) {
      others.push_back(line);
    }
  }
  for (size_t k = 0; k < others.size(); k += 2) {
    PanelRow row{{others[k].keys, others[k].does}};
    if (k + 1 < others.size()) {
      row.cells.push_back(others[k + 1].keys);
      row.cells.push_back(others[k + 1].does);
    } else if (all) {
      row.cells.insert(row.cells.end(), {"", ""});
    } else {
      row = {{others[k].keys + ": " + others[k].does}};
    }
    rows.push_back(row);
  }
  if (frames_ < copyNoteUntil_) rows.push_back({{copyNote_}, true});
  return rows;
}

std::vector<PanelRow> LiveSession::PanelRowsFor(Size room, int scale) {
  for (PanelDetail detail : {PanelDetail::kAll, PanelDetail::kNoKeys, PanelDetail::kShort}) {
    std::vector<PanelRow> rows = PanelRows(detail);
    const Size size = PanelSize(rows, scale);
    if (size.width <= room.width && size.height <= room.height) return rows;
  }
  return PanelRows(PanelDetail::kNumbers);
}

void LiveSession::DrawPanel(const PanelImage &image) {
  if (!PanelShown()) return;
  // Scaled down to fit the desktop, the text would shrink with the frame;
  // but never larger than the frame it is drawn on.
  int scale = shownPercent_ < 100 ? (100 + shownPercent_ - 1) / shownPercent_ : 1;
  while (scale > 1 && PanelSize(PanelRows(PanelDetail::kNumbers), scale).width > image.size.width) --scale;
  // At most two thirds of the window high, so that some snow still shows
  // below it.
  tools::DrawPanel(PanelRowsFor({image.size.width, image.size.height * 2 / 3}, scale), image, scale);
}

}  // namespace tools::desktop
