/*
 * Looks keys up in kKeyBindings and turns them into effects, command lines and help text.
 * EffectOfKey finds the binding, and KeyCommands builds on it, reading the last "s" line, moving
 * one number and writing the line again. KeyLines walks the same table for the help, and KeyHelp
 * and KeyTableMarkdown only lay out its lines. Nothing is remembered between calls: the caller
 * passes in the last "s" line and the pause flag.
 */
#include "keys.h"

#include <algorithm>
#include <cctype>

#include "parameters.h"

namespace tools {
namespace {

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  // std::tolower takes values of unsigned char; a negative char from a non-ASCII byte would be
  // undefined behaviour.
  for (char &c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string ShownKey(std::string_view key, KeyStyle style) {
  if (key == "escape") return "Esc";
  if (key == "tab") return "Tab";
  if (key == "keypad+") return "keypad +";
  if (key == "keypad-") return "keypad -";
  if (key.size() == 1 && style == KeyStyle::kMarkdown) return "`" + std::string(key) + "`";
  return std::string(key);
}

}  // namespace

KeyEffect EffectOfKey(std::string_view key) {
  for (const KeyBinding &binding : kKeyBindings) {
    for (const char *name : binding.keys) {
      // Unused slots of keys are null and must be skipped before the comparison. Case counts here:
      // "H" finds nothing unless FindKeyName has lowered it first.
      if (name == nullptr || key != name) continue;
      KeyEffect effect;
      effect.action = binding.action;
      // Other actions have command 0 in the table; copying it would give a string of one zero byte
      // instead of an empty one.
      if (binding.action == KeyAction::kSend) effect.command = std::string(1, binding.command);
      effect.field = binding.field;
      effect.steps = binding.steps;
      return effect;
    }
  }
  return {};
}

std::vector<std::string> KeyCommands(std::string_view key, std::string_view lastParameters, bool paused) {
  const KeyEffect effect = EffectOfKey(key);
  switch (effect.action) {
    case KeyAction::kPauseOrResume:
      return {paused ? "r" : "p"};
    case KeyAction::kSend:
      return {effect.command};
    case KeyAction::kAdjust: {
      std::string why;
      // An empty or unreadable last line falls back to the starting numbers, and why is dropped.
      // For "right", "s,4,4,1,3,5" becomes "s,4,4,2,3,5", while an empty line gives "s,4,4,1,3,5"
      // from the starting wind of 0.
      const Parameters now = ParseParameters(lastParameters, why).value_or(kStartParameters);
      return NumbersCommands(Adjusted(now, effect.field, effect.steps));
    }
    case KeyAction::kNone:
    case KeyAction::kQuit:
    case KeyAction::kPanel:  // the window's own: nothing for the plug-in
    case KeyAction::kCopy:
      break;
  }
  return {};
}

std::vector<std::string> NumbersCommands(const Parameters &parameters) {
  return {FormatParameters(parameters), "f"};
}

std::optional<std::string> FindKeyName(std::string_view typed) {
  const std::string lowered = Lowered(typed);
  for (const KeyBinding &binding : kKeyBindings) {
    for (const char *name : binding.keys) {
      // The lowered text equals the table's name, so it can go straight to EffectOfKey.
      if (name != nullptr && lowered == name) return lowered;
    }
  }
  return std::nullopt;
}

std::string KnownKeyNames() {
  std::string names;
  for (const KeyBinding &binding : kKeyBindings) {
    for (const char *name : binding.keys) {
      if (name != nullptr) names += (names.empty() ? "" : ", ") + std::string(name);
    }
  }
  return names;
}

std::vector<KeyLine> KeyLines(KeyStyle style) {
  const char *minus = style == KeyStyle::kMarkdown ? "\u2212" : "-";
  std::vector<KeyLine> lines;
  for (size_t k = 0; k < kKeyBindings.size(); ++k) {
    const KeyBinding &binding = kKeyBindings[k];
    if (binding.action == KeyAction::kAdjust) {
      // The lowering key, then the raising one, on one line.
      const KeyBinding &raise = kKeyBindings[++k];
      // Markdown puts a slash between word keys ("left / right"), while single characters, already
      // in backticks, get a blank.
      const bool named = std::string_view(binding.keys[0]).size() > 1;
      const char *joint = named && style == KeyStyle::kMarkdown ? " / " : " ";
      lines.push_back({ShownKey(binding.keys[0], style) + joint + ShownKey(raise.keys[0], style),
                       std::string(kParameters[binding.field].name) + " " + minus + " / +", binding.action,
                       binding.field});
      continue;
    }
    std::string keys;
    for (const char *name : binding.keys) {
      if (name != nullptr) keys += (keys.empty() ? "" : ", ") + ShownKey(name, style);
    }
    lines.push_back({keys, binding.does, binding.action, binding.field});
  }
  return lines;
}

std::string KeyHelp() {
  std::string help;
  for (const KeyLine &line : KeyLines(KeyStyle::kPlain)) {
    std::string keys = line.keys;
    // Pads the keys to 13 columns; a longer text still gets one blank before its description.
    keys.resize(std::max<size_t>(keys.size() + 1, 13), ' ');
    help += "  " + keys + line.does + "\n";
  }
  return help;
}

std::string KeyTableMarkdown() {
  std::string table = "| key | does |\n|---|---|\n";
  for (const KeyLine &line : KeyLines(KeyStyle::kMarkdown)) {
    std::string does = line.does;
    // Command letters in the descriptions are code, as in the rest of the README.
    for (size_t at = 0; (at = does.find('(', at)) != std::string::npos; ++at) {
      for (size_t c = at + 1; c < does.size() && does[c] != ')'; ++c) {
        if (std::isalpha(static_cast<unsigned char>(does[c])) != 0) {
          does.replace(c, 1, "`" + std::string(1, does[c]) + "`");
          // Steps onto the closing backtick, so that the loop goes on after it; otherwise the same
          // letter would be wrapped again without end. "(p / r)" becomes "(`p` / `r`)". Letters
          // are wrapped one by one, so a word in brackets would be split up.
          c += 2;
        }
      }
    }
    table += "| " + line.keys + " | " + does + " |\n";
  }
  return table;
}

}  // namespace tools
