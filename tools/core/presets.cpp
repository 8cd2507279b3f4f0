/*
 * Turns the built-in scene files into named presets and answers lookups and listings from them.
 * ReadPreset takes title, description and parameters out of a scene's text; Presets runs it over
 * the files once and keeps the sorted result, which FindPreset, PresetList and PresetNames share.
 * DefaultPreset stands apart: it is built anew on each call and is not in that list, so FindPreset
 * does not find it.
 */
#include "presets.h"

#include <algorithm>
#include <sstream>

#include "builtin.h"

namespace tools {
namespace {

constexpr std::string_view kSceneSuffix = ".scene";

Preset ReadPreset(std::string name, std::string text) {
  Preset preset{std::move(name), {}, {}, {}, std::move(text)};
  std::istringstream lines(preset.text);
  std::string line;
  for (bool first = true; std::getline(lines, line); first = false) {
    // getline leaves the carriage return of a CRLF line, which would end up in the title or
    // parameters.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && line.rfind("# ", 0) == 0) {
      const size_t colon = line.find(": ");
      // In "# Light snow: soft" the colon is at 12, so the title is the 10 characters from 2 and
      // the description starts at 14. Without a colon the whole rest is the title.
      preset.title = line.substr(2, colon == std::string::npos ? std::string::npos : colon - 2);
      if (colon != std::string::npos) preset.description = line.substr(colon + 2);
    }
    // The first "s," line wins; later ones stay only in text.
    if (preset.parameters.empty() && line.rfind("s,", 0) == 0) preset.parameters = line;
  }
  return preset;
}

}  // namespace

const std::vector<Preset> &Presets() {
  // Built on the first call and never changed after, so pointers from FindPreset stay valid.
  static const std::vector<Preset> presets = [] {
    std::vector<Preset> all;
    for (const BuiltInFile &file : BuiltInFiles()) {
      const std::string_view name(file.name);
      // The default scene is left out, and so is a name that is nothing but the suffix.
      if (name == kBuiltInSceneName || name.size() <= kSceneSuffix.size() ||
          name.substr(name.size() - kSceneSuffix.size()) != kSceneSuffix) {
        continue;
      }
      all.push_back(ReadPreset(std::string(name.substr(0, name.size() - kSceneSuffix.size())),
                               std::string(reinterpret_cast<const char *>(file.data), file.size)));
    }
    std::sort(all.begin(), all.end(), [](const Preset &a, const Preset &b) { return a.name < b.name; });
    return all;
  }();
  return presets;
}

Preset DefaultPreset() {
  Preset preset = ReadPreset("default", BuiltInSceneText());
  preset.title = "Default";
  std::istringstream lines(preset.text);
  std::string opening;
  for (std::string line; std::getline(lines, line) && line.rfind('#', 0) == 0;) {
    const size_t text = line.find_first_not_of("# ");
    // Comment lines are joined by single spaces, so a sentence may run over several; a bare "#"
    // adds nothing.
    if (text != std::string::npos) opening += (opening.empty() ? "" : " ") + line.substr(text);
  }
  // "Snow falls. It drifts." gives "Snow falls": the sentence ends before its full stop.
  size_t end = opening.find(". ");
  if (end == std::string::npos) end = opening.back() == '.' ? opening.size() - 1 : opening.size();
  preset.description = opening.substr(0, end);
  return preset;
}

const Preset *FindPreset(std::string_view name) {
  for (const Preset &preset : Presets()) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

std::string PresetList() {
  size_t nameWidth = 0, lineWidth = 0;
  for (const Preset &preset : Presets()) {
    nameWidth = std::max(nameWidth, preset.name.size());
    lineWidth = std::max(lineWidth, preset.parameters.size());
  }
  std::string out;
  for (const Preset &preset : Presets()) {
    // The widths are the longest of the same list, so the padding is at least two blanks and the
    // subtraction cannot wrap.
    out += preset.name + std::string(nameWidth + 2 - preset.name.size(), ' ') + preset.parameters +
           std::string(lineWidth + 2 - preset.parameters.size(), ' ') + preset.title;
    if (!preset.description.empty()) out += ": " + preset.description;
    out += "\n";
  }
  return out;
}

std::string PresetNames() {
  std::string out;
  for (const Preset &preset : Presets()) out += (out.empty() ? "" : ", ") + preset.name;
  return out;
}

}  // namespace tools
