// What the live window's keys do, written once for every front end. Keys go
// by a neutral name: the character the key types ("h", "[", "+") or one of
// "space", "escape", "up", "down", "left", "right", "keypad+", "keypad-".
// Each window maps its own key codes to these names and calls EffectOfKey;
// --help, the README's table and the generated tables read kKeyBindings.
//
//   const KeyEffect effect = EffectOfKey("right");  // kAdjust, wind step, +1
#ifndef FLAKEFALL_TOOLS_KEYS_H
#define FLAKEFALL_TOOLS_KEYS_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parameters.h"

namespace tools {

// kPanel and kCopy act on the window itself (its numbers panel, the
// clipboard), not on the plug-in.
enum class KeyAction { kNone, kQuit, kPauseOrResume, kSend, kAdjust, kPanel, kCopy };

struct KeyBinding {
  // The keys that do it; the help shows the first for kAdjust, all others.
  std::array<const char *, 3> keys;
  KeyAction action;
  char command;      // kSend: the letter sent
  size_t field;      // kAdjust: index into kParameters
  int steps;         // kAdjust: -1 or +1 parameter steps
  const char *does;  // for the help; kAdjust says it from the parameter's name
};

// In help order; a kAdjust pair (-1 then +1 on the same field) is one line.
constexpr std::array<KeyBinding, 17> kKeyBindings = {{
    {{"space"}, KeyAction::kPauseOrResume, 0, 0, 0, "pause / resume (p / r)"},
    {{"h"}, KeyAction::kSend, 'h', 0, 0, "stop gradually (h)"},
    {{"e"}, KeyAction::kSend, 'e', 0, 0, "empty at once (e)"},
    {{"f"}, KeyAction::kSend, 'f', 0, 0, "fill the screen (f)"},
    {{"["}, KeyAction::kAdjust, 0, 0, -1, nullptr},
    {{"]"}, KeyAction::kAdjust, 0, 0, +1, nullptr},
    {{"down"}, KeyAction::kAdjust, 0, 1, -1, nullptr},
    {{"up"}, KeyAction::kAdjust, 0, 1, +1, nullptr},
    {{"left"}, KeyAction::kAdjust, 0, 2, -1, nullptr},
    {{"right"}, KeyAction::kAdjust, 0, 2, +1, nullptr},
    {{"-", "keypad-"}, KeyAction::kAdjust, 0, 3, -1, nullptr},
    {{"+", "=", "keypad+"}, KeyAction::kAdjust, 0, 3, +1, nullptr},
    {{","}, KeyAction::kAdjust, 0, 4, -1, nullptr},
    {{"."}, KeyAction::kAdjust, 0, 4, +1, nullptr},
    {{"tab"}, KeyAction::kPanel, 0, 0, 0, "the numbers panel on / off"},
    {{"c"}, KeyAction::kCopy, 0, 0, 0, "copy the s and i lines to the clipboard"},
    {{"q", "escape"}, KeyAction::kQuit, 0, 0, 0, "quit"},
}};

// The help reads each lowering key and the raising one after it as a pair.
constexpr bool AdjustKeysComeInPairs() {
  for (size_t k = 0; k < kKeyBindings.size(); ++k) {
    if (kKeyBindings[k].action != KeyAction::kAdjust) continue;
    const KeyBinding &lower = kKeyBindings[k];
    if (lower.steps != -1 || k + 1 == kKeyBindings.size()) return false;
    const KeyBinding &raise = kKeyBindings[++k];
    if (raise.action != KeyAction::kAdjust || raise.field != lower.field || raise.steps != +1) return false;
  }
  return true;
}
static_assert(AdjustKeysComeInPairs(), "each kAdjust key with steps -1 needs its +1 partner right after it");

struct KeyEffect {
  KeyAction action = KeyAction::kNone;
  std::string command;  // for kSend
  size_t field = 0;     // for kAdjust: index into Parameters
  int steps = 0;        // for kAdjust: +1 or -1
};

// What a key does; kNone for a key without a binding.
KeyEffect EffectOfKey(std::string_view key);
// The command lines a key sends, given the last "s" line sent (empty before
// the first) and whether the snow is paused: "p" or "r" for pause, the new
// "s" line and "f" for a number (a game's "s" empties the field; the fill
// shows the new numbers at once, see NumbersCommands). None for quit or an
// unbound key.
std::vector<std::string> KeyCommands(std::string_view key, std::string_view lastParameters, bool paused);
// What any control that changes the numbers sends: the "s" line, then "f".
std::vector<std::string> NumbersCommands(const Parameters &parameters);
// The neutral name a user typed (any case: "Right", "H"), if a key has it.
std::optional<std::string> FindKeyName(std::string_view typed);
// Every name FindKeyName knows, in help order, for a message: "space, h, ...".
std::string KnownKeyNames();

// One line of the key list: which keys, and what they do.
struct KeyLine {
  std::string keys;
  std::string does;
  KeyAction action = KeyAction::kNone;
  size_t field = 0;  // kAdjust: index into kParameters
};
enum class KeyStyle { kPlain, kMarkdown };
std::vector<KeyLine> KeyLines(KeyStyle style);
// For --help: one line per key or pair of keys.
std::string KeyHelp();
// The README's table of window keys.
std::string KeyTableMarkdown();

}  // namespace tools

#endif
