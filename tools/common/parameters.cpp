/*
 * Reads, writes and changes the five numbers of an "s" line, and works out what each snow layer
 * makes of them. Names, limits and step sizes come from the kParameters table, so the messages and
 * the clamping follow it. ParseParameters refuses a number out of range, whereas Adjusted and
 * WithValue pull it to the nearest limit. The functions share no state and return changed copies.
 */
#include "parameters.h"

#include <algorithm>
#include <iterator>

#include "types.h"

namespace preview {

// Layer 0 uses the numbers as given; layer n takes factor n - 1. With a factor of 1/2, say, an
// amplitude of 3 becomes 1.5, but a wind of -3 becomes -1, because the other fields use
// whole-number division on the magnitude and then get their sign back. A speed of 1 would become 0
// and is raised to 1.
double LayerValue(const Parameters &parameters, size_t field, size_t layer) {
  const int32_t value = parameters[field];
  constexpr size_t kAmplitude = 3;
  constexpr size_t kSwayStep = 4;
  if (layer == 0 || field == kSwayStep) return value;
  const LayerFactor &factor = kLayerFactors[layer - 1];
  if (field == kAmplitude) return static_cast<double>(value) * factor.numerator / factor.denominator;
  const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
  const int64_t minimum = field < 2 ? 1 : 0;  // an interval or speed of 0 would stop the layer
  const int64_t scaled = std::max(minimum, magnitude * factor.numerator / factor.denominator);
  return static_cast<double>(value < 0 ? -scaled : scaled);
}

std::optional<Parameters> ParseParameters(std::string_view line, std::string &why) {
  std::string usage = "s needs five whole numbers separated by commas:";
  for (size_t k = 0; k < kParameterCount; ++k)
    usage += std::string(k == 0 ? " " : ", ") + kParameters[k].name;
  usage += " (like s,4,4,1,3,5)";

  if (line.size() < 2 || line[0] != 's') {
    why = usage;
    return std::nullopt;
  }
  // The byte after the letter is the separator, whatever it is.
  const std::vector<std::string_view> parts = Split(line.substr(2), ',');
  if (parts.size() != kParameterCount) {
    static const char *const kWords[] = {"none", "one",   "two",   "three", "four", "five",
                                         "six",  "seven", "eight", "nine",  "ten"};
    const bool empty = parts.size() == 1 && parts[0].empty();
    const size_t got = empty ? 0 : parts.size();
    why = usage + "; got " + (got < std::size(kWords) ? kWords[got] : std::to_string(got)) +
          (got == 1 ? " field" : " fields");
    // "s 4 4 1 3 5" has no comma to split at, so it counts as one field and gets the hint about
    // blanks. "s,4,4,1,3,5," counts as six with an empty last one and gets the hint about the
    // comma.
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
    if (!value) {
      why = usage;
      return std::nullopt;
    }
    const ParameterInfo &info = kParameters[k];
    // Checked in 64 bits, before the cast below could cut a large number down to one that seems in
    // range.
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
  const int64_t next = int64_t{parameters[field]} + int64_t{steps} * info.step;
  // The lower limit here is tuneLow, while WithValue and ParseParameters go by low. The sum is
  // made in 64 bits so that it cannot wrap before the clamp.
  parameters[field] = static_cast<int32_t>(std::clamp<int64_t>(next, info.tuneLow, info.high));
  return parameters;
}

Parameters WithValue(Parameters parameters, size_t field, int64_t value) {
  const ParameterInfo &info = kParameters[field];
  parameters[field] = static_cast<int32_t>(std::clamp<int64_t>(value, info.low, info.high));
  return parameters;
}

}  // namespace preview
