// Scene files: the plug-in's own command lines, interleaved with a few host
// directives that say how long to run, what to draw behind the flakes and
// which seed the plug-in gets.
#ifndef FLAKEFALL_TOOLS_SCENE_H
#define FLAKEFALL_TOOLS_SCENE_H

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types.h"

namespace tools {

// A drain without a limit stops once the slowest flake could have crossed
// the screen (FitDrainsToScreen); with no flakes falling, after this many.
constexpr int64_t kDefaultDrainLimit = 3000;
// The longest scene file and line taken: a scene is a short text.
constexpr uint64_t kMaxSceneBytes = 1000000;
constexpr size_t kMaxSceneLine = 4096;

enum class StepKind {
  kCommand,     // text goes to Message as it stands
  kBackground,  // text is a file name or #RRGGBB
  kRun,         // count ticks, each followed by a drawn frame
  kHold,        // count frames drawn without ticking
  kDrain,       // tick and draw until no flake is left, at most count frames
};

struct Step {
  StepKind kind = StepKind::kCommand;
  int line = 0;
  std::string text;
  int64_t count = 0;
  bool limitGiven = true;  // a drain with its own limit
};

struct Scene {
  std::optional<Size> screen;
  int screenLine = 0;
  // The seed line's: the host gives the plug-in this seed (as --seed does).
  std::optional<uint32_t> seed;
  int seedLine = 0;
  std::vector<Step> steps;
};

struct SceneError {
  int line = 0;
  std::string message;
};

struct ParsedScene {
  Scene scene;
  std::vector<SceneError> errors;  // every bad line, in file order
};

ParsedScene ParseScene(std::string_view text);

// Gives each drain without a limit of its own the frames its slowest flake
// needs to cross a screen of this size, at the s line in force.
void FitDrainsToScreen(Scene &scene, Size screen);

// Frames the scene draws at most (a drain counts with its limit); at most
// INT64_MAX, however large its counts.
int64_t PlannedFrames(const Scene &scene);

}  // namespace tools

#endif
