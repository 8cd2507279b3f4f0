// Scene files: the plug-in's own command lines, interleaved with a few host
// directives that say how long to run and what to draw behind the flakes.
#ifndef FLAKEFALL_PREVIEW_SCENE_H
#define FLAKEFALL_PREVIEW_SCENE_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const Size &other) const { return width == other.width && height == other.height; }
};

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Largest screen side the preview accepts; keeps frame buffers reasonable.
constexpr int32_t kMaxScreenSide = 8192;
// A drain without a limit stops after this many frames.
constexpr int64_t kDefaultDrainLimit = 3000;

// "640x480" -> {640, 480}; sides 1 to kMaxScreenSide.
std::optional<Size> ParseSize(std::string_view text);
// "#RRGGBB" -> colour.
std::optional<Colour> ParseColour(std::string_view text);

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
};

struct Scene {
  std::optional<Size> screen;
  int screenLine = 0;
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

// The five numbers of "s", in order, and the values a scene may give them.
struct ParameterRange {
  const char *name;
  int64_t low;
  int64_t high;
};
constexpr ParameterRange kParameterRanges[5] = {{"the spawn interval", 0, 319},
                                                {"the fall speed", 0, 319},
                                                {"the wind step", -319, 319},
                                                {"the sway amplitude", -319, 319},
                                                {"the sway step", 0, 359}};

// The letters the plug-in understands, in the order the help lists them.
constexpr std::string_view kCommandLetters = "sifhenprx";

}  // namespace preview

#endif
