/*
 * Reads, writes, changes and describes the five numbers of an "s" line, taking names and limits
 * from kParameters. ParseParameters and FormatParameters convert between text and Parameters, and
 * Adjusted and WithValue return a changed copy held within limits. LayersOf derives the values for
 * each layer, from which LayerValue picks one. A field index means the same number throughout, so
 * the order of kParameters, the arguments in LayersOf and the cases in LayerValue must change
 * together.
 */
#include "parameters.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "shown_text.h"
#include "types.h"
#include "values.h"

namespace tools {

FlakefallLayers LayersOf(const Parameters &parameters) {
  return FlakefallDeriveLayers(parameters[0], parameters[1], parameters[2], parameters[3], parameters[4]);
}

// Derives all layers anew on each call. The layer index is not checked and must be 0 to 2; the
// sway step is shared by the layers, so there the index plays no part.
double LayerValue(const Parameters &parameters, size_t field, size_t layer) {
  const FlakefallLayers layers = LayersOf(parameters);
  switch (field) {
    case 0:
      return layers.spawnInterval[layer];
    case 1:
      return layers.fallSpeed[layer];
    case 2:
      return layers.windStep[layer];
    case 3:
      return static_cast<double>(layers.swayAmplitude[layer]);
    default:
      return layers.swayStep;
  }
}

std::string ShownValue(double value) {
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.2f", value);
  // Two decimals leave a point in the text of a finite number, and the zeros stop there: "100.00"
  // becomes "100." and then "100". A tiny negative such as -0.001 ends as "-0", which is shown as
  // "0".
  std::string text = shown;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::string DescribeLayer(const FlakefallLayers &layers, int layer) {
  return std::string(FlakefallLayerName(layer)) + ": interval " +
         std::to_string(layers.spawnInterval[layer]) + ", speed " + std::to_string(layers.fallSpeed[layer]) +
         ", wind " + std::to_string(layers.windStep[layer]) + ", sway step " +
         std::to_string(layers.swayStep) + ", amplitude " +
         ShownValue(static_cast<double>(layers.swayAmplitude[layer]));
}

std::optional<Parameters> ParseParameters(std::string_view line, std::string &why) {
  std::string usage = "s needs five whole numbers separated by commas:";
  for (size_t k = 0; k < kParameterCount; ++k) {
    usage += std::string(k == 0 ? " " : ", ") + kParameters[k].name;
  }
  usage += " (like s,4,4,1,3,5)";

  // The length check also keeps substr(2) within the line; a line of just two characters leaves an
  // empty rest.
  if (line.size() < 2 || line[0] != 's') {
    why = usage;
    return std::nullopt;
  }
  // The byte after the letter is the separator, whatever it is.
  const std::vector<std::string_view> parts = Split(line.substr(2), ',');
  if (parts.size() != kParameterCount) {
    static const char *const kWords[] = {"none", "one",   "two",   "three", "four", "five",
                                         "six",  "seven", "eight", "nine",  "ten"};
    // A single empty part means that nothing followed the separator, so it counts as no fields,
    // not one.
    const bool empty = parts.size() == 1 && parts[0].empty();
    const size_t got = empty ? 0 : parts.size();
    why = usage + "; got " + (got < std::size(kWords) ? kWords[got] : std::to_string(got)) +
          (got == 1 ? " field" : " fields");
    // The search starts after the separator, which may itself be a blank. "s 4 4 1 3 5" is one
    // field with blanks in it, and gets this hint.
    if (line.substr(2).find_first_of(" \t") != std::string_view::npos) {
      why += " (separate the numbers with commas, not blanks)";
    } else if (got == kParameterCount + 1 && parts.back().empty()) {
      why += " (the last is empty: remove the comma at the end)";
    }
    return std::nullopt;
  }
  Parameters parameters{};
  for (size_t k = 0; k < kParameterCount; ++k) {
    const std::optional<int64_t> value = ParseWhole(parts[k]);
    const ParameterInfo &info = kParameters[k];
    if (!value) {
      static const char *const kOrdinals[] = {"1st", "2nd", "3rd", "4th", "5th"};
      why = std::string("the ") + info.name + " (the " + kOrdinals[k % std::size(kOrdinals)] +
            " number) must be a whole number from " + std::to_string(info.low) + " to " +
            std::to_string(info.high) + ", not " + Quote(parts[k]) + "; " + usage;
      return std::nullopt;
    }
    // Compared in 64 bits before the cast below, so a number too big for int32_t is refused
    // instead of wrapping into range.
    if (*value < info.low || *value > info.high) {
      why = std::string("the ") + info.name + " must be " + std::to_string(info.low) + " to " +
            std::to_string(info.high) + ", not " + std::to_string(*value);
      return std::nullopt;
    }
    parameters[k] = static_cast<int32_t>(*value);
  }
  return parameters;
}

std::string FormatParameters(const Parameters &parameters) {
  std::string line = "s";
  for (int32_t value : parameters) line += "," + std::to_string(value);
  return line;
}

Parameters Adjusted(Parameters parameters, size_t field, int steps) {
  const ParameterInfo &info = kParameters[field];
  // Worked out in 64 bits, so the sum cannot overflow before the clamp. A spawn interval of 1
  // lowered once gives 0 and is held at 1; an interval of 0 from a scene also goes to 1, even with
  // the lowering key.
  const int64_t next = int64_t{parameters[field]} + int64_t{steps} * info.step;
  parameters[field] = static_cast<int32_t>(std::clamp<int64_t>(next, info.tuneLow, info.high));
  return parameters;
}

Parameters WithValue(Parameters parameters, size_t field, int64_t value) {
  const ParameterInfo &info = kParameters[field];
  // Uses low where Adjusted uses tuneLow, so a spawn interval of 0 can be set here.
  parameters[field] = static_cast<int32_t>(std::clamp<int64_t>(value, info.low, info.high));
  return parameters;
}

}  // namespace tools
