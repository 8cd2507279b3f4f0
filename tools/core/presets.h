// The preset scenes (assets/presets/NAME.scene), compiled into the tools like
// the built-in scene, so that --preset NAME plays one from anywhere. A
// preset's first line is "# Title: one-line description"; its "s" line is
// what a game script sends for that look.
//
//   if (const Preset *p = FindPreset("blizzard")) play(p->text) ...
#ifndef FLAKEFALL_TOOLS_PRESETS_H
#define FLAKEFALL_TOOLS_PRESETS_H

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct Preset {
  std::string name;         // "light-snow", from the file name
  std::string title;        // "Light snow", before the first line's colon
  std::string description;  // after it
  std::string parameters;   // the "s" line, or empty if it has none
  std::string text;         // the whole scene
};

// Every built-in scene but the default one, by name.
const std::vector<Preset> &Presets();
// The built-in scene as a preset named "default", titled "Default", its
// description the first sentence of its opening comment.
Preset DefaultPreset();
const Preset *FindPreset(std::string_view name);
// One line per preset, as --preset list prints them.
std::string PresetList();
// "light-snow, steady-snow, ...", for messages.
std::string PresetNames();

}  // namespace tools

#endif
