// What the live window's keys do: the commands they send and how they change
// the five numbers of "s".
#ifndef FLAKEFALL_PREVIEW_KEYS_H
#define FLAKEFALL_PREVIEW_KEYS_H

#include <SDL_keycode.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace preview {

// interval, speed, wind, amplitude, sway step
using Parameters = std::array<int32_t, 5>;
// What the window starts from when the scene sent no "s".
constexpr Parameters kStartParameters = {4, 4, 0, 3, 5};

// "s,4,4,1,3,5" -> {4, 4, 1, 3, 5}; nullopt unless five numbers follow.
std::optional<Parameters> ParseParameters(const std::string &line);
std::string FormatParameters(const Parameters &parameters);

enum class KeyAction { kNone, kQuit, kPauseOrResume, kSend, kAdjust };

struct KeyEffect {
  KeyAction action = KeyAction::kNone;
  std::string command;  // for kSend
  int field = 0;        // for kAdjust: index into Parameters
  int step = 0;         // for kAdjust: +1 or -1
};

KeyEffect EffectOfKey(SDL_Keycode key);

// One number changed by step, kept within what the plug-in is defined for
// (interval and speed at least 1).
Parameters Adjusted(Parameters parameters, int field, int step);

// For --help: one line per key.
std::string KeyHelp();

}  // namespace preview

#endif
