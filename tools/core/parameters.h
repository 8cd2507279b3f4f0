// The five numbers of "s", written once: their names, ranges, the window's
// starting values and steps, and the one "s" reader every tool uses. The
// scene checker, --help, the window's keys and the generated tables for the
// web page all read kParameters.
//
//   std::string why;
//   if (std::optional<Parameters> p = ParseParameters("s,4,4,1,3,5", why)) ...
//   FormatParameters(*p) == "s,4,4,1,3,5"
#ifndef FLAKEFALL_TOOLS_PARAMETERS_H
#define FLAKEFALL_TOOLS_PARAMETERS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "flakefall_layers.h"

namespace tools {

struct ParameterInfo {
  const char *name;  // "spawn interval", as messages and help say it
  char label;        // the letter the help uses for it in s,I,S,W,A,T
  int32_t low;       // the values a scene may give it
  int32_t high;
  int32_t tuneLow;          // the lowest the window's keys go (0 would stop the snow)
  int32_t start;            // what the window starts from when no "s" was sent
  int32_t step;             // how much one key press changes it
  const char *explanation;  // one line for the help and the web page
};

constexpr size_t kParameterCount = 5;
constexpr std::array<ParameterInfo, kParameterCount> kParameters = {{
    {"spawn interval", 'I', 0, FLAKEFALL_MAX_INTERVAL_OR_SPEED, 1, 4, 1, "ticks between new flakes"},
    {"fall speed", 'S', 0, FLAKEFALL_MAX_INTERVAL_OR_SPEED, 1, 4, 1, "pixels per tick"},
    {"wind step", 'W', -FLAKEFALL_MAX_WIND_STEP, FLAKEFALL_MAX_WIND_STEP, -FLAKEFALL_MAX_WIND_STEP, 0, 1,
     "pixels per tick (< 0 is leftward)"},
    {"sway amplitude", 'A', -FLAKEFALL_SCENE_MAX_SWAY_AMPLITUDE, FLAKEFALL_SCENE_MAX_SWAY_AMPLITUDE,
     -FLAKEFALL_SCENE_MAX_SWAY_AMPLITUDE, 3, 1, "pixels"},
    {"sway step", 'T', 0, FLAKEFALL_SWAY_STEPS - 1, 0, 5, 1, "degrees per tick"},
}};

// interval, speed, wind, amplitude, sway step
using Parameters = std::array<int32_t, kParameterCount>;

// Every layer's values for these numbers, as the plug-in derives them
// (flakefall_layers.h).
FlakefallLayers LayersOf(const Parameters &parameters);
// What a layer (0 near, 1 middle, 2 far) gets of one of the numbers.
double LayerValue(const Parameters &parameters, size_t field, size_t layer);
// One line a layer, as --verbose says them:
// "near: interval 4, speed 4, wind 1, sway step 5, amplitude 3".
std::string DescribeLayer(const FlakefallLayers &layers, int layer);
// A layer's value as a person reads it: two decimals at most, no trailing
// zeros ("2.4", "4").
std::string ShownValue(double value);

constexpr Parameters StartParameters() {
  Parameters start{};
  for (size_t k = 0; k < kParameterCount; ++k) start[k] = kParameters[k].start;
  return start;
}
constexpr Parameters kStartParameters = StartParameters();

// A whole "s" line, letter and separator included: five whole numbers
// separated by commas, each within its range. Otherwise nullopt, and why says
// what was expected.
std::optional<Parameters> ParseParameters(std::string_view line, std::string &why);
std::string FormatParameters(const Parameters &parameters);

// One number changed by a number of key steps (+1 or -1), kept within
// tuneLow to high.
Parameters Adjusted(Parameters parameters, size_t field, int steps);
// One number set to a value, kept within low to high.
Parameters WithValue(Parameters parameters, size_t field, int64_t value);

}  // namespace tools

#endif
