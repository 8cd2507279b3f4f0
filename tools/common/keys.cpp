/*
 * Turns SDL key codes into effects (quit, pause, send a letter, or step one of the five numbers)
 * and reads and writes the "s" line that holds those numbers. EffectOfKey only says what a key
 * means: nothing here sends a command or keeps state. The field and step of a kAdjust effect are
 * the arguments Adjusted takes, and FormatParameters makes a line of the result. KeyHelp is plain
 * text, so a changed key binding has to be changed there too.
 */
#include "keys.h"

#include <algorithm>

#include "scene.h"

namespace preview {

std::optional<Parameters> ParseParameters(const std::string &line) {
  if (line.size() < 3 || line[0] != 's') return std::nullopt;
  Parameters parameters{};
  size_t at = 2;
  for (size_t k = 0; k < parameters.size(); ++k) {
    size_t used = 0;
    try {
      parameters[k] = std::stoi(line.substr(at), &used);
    } catch (const std::exception &) {
      return std::nullopt;
    }
    // Steps over the number and the one character after it, whatever that is. With "s,4,4" this
    // reaches 6, past the line's 5 characters, so the next substr throws and the catch turns a
    // short line into nullopt.
    at += used + 1;
  }
  return parameters;
}

std::string FormatParameters(const Parameters &parameters) {
  std::string line = "s";
  for (int32_t value : parameters) line += "," + std::to_string(value);
  return line;
}

KeyEffect EffectOfKey(SDL_Keycode key) {
  auto adjust = [](int field, int step) { return KeyEffect{KeyAction::kAdjust, {}, field, step}; };
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_q:
      return {KeyAction::kQuit, {}, 0, 0};
    case SDLK_SPACE:
      return {KeyAction::kPauseOrResume, {}, 0, 0};
    case SDLK_h:
    case SDLK_e:
    case SDLK_f:
      // SDL's code for a letter key is its ASCII value, so the key itself is the command letter.
      return {KeyAction::kSend, std::string(1, static_cast<char>(key)), 0, 0};
    case SDLK_LEFTBRACKET:
      return adjust(0, -1);
    case SDLK_RIGHTBRACKET:
      return adjust(0, +1);
    case SDLK_DOWN:
      return adjust(1, -1);
    case SDLK_UP:
      return adjust(1, +1);
    case SDLK_LEFT:
      return adjust(2, -1);
    case SDLK_RIGHT:
      return adjust(2, +1);
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return adjust(3, -1);
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      return adjust(3, +1);
    case SDLK_COMMA:
      return adjust(4, -1);
    case SDLK_PERIOD:
      return adjust(4, +1);
    default:
      return {};
  }
}

Parameters Adjusted(Parameters parameters, int field, int step) {
  const ParameterRange &range = kParameterRanges[field];
  const int64_t low = field <= 1 ? std::max<int64_t>(range.low, 1) : range.low;
  parameters[field] = static_cast<int32_t>(std::clamp<int64_t>(parameters[field] + step, low, range.high));
  return parameters;
}

std::string KeyHelp() {
  return "  space        pause / resume (p / r)\n"
         "  h            stop gradually (h)\n"
         "  e            empty at once (e)\n"
         "  f            fill the screen (f)\n"
         "  [ ]          spawn interval - / +\n"
         "  down up      fall speed - / +\n"
         "  left right   wind step - / +\n"
         "  - +          sway amplitude - / +\n"
         "  , .          sway step - / +\n"
         "  q, Esc       quit\n";
}

}  // namespace preview
