// flakefall-make-tables FILE: writes the tools' shared tables as JSON for
// the web page, which has no C++ to read them from. The native build runs it
// into build/native/tools/tables.json. The tables come from tools/core:
//
//   {
//     "parameters":   [{"name": "spawn interval", "label": "I", "low": 0, "high": 319,
//                       "tuneLow": 1, "start": 4, "step": 1,
//                       "explanation": "ticks between new flakes"}, ...],  // the order of "s"
//     "commands":     [{"letter": "s", "usage": "s,I,S,W,A,T", "arguments": "parameters",
//                       "explanation": "..."}, ...],  // arguments: none, parameters, pictures
//     "keys":         [{"keys": ["right"], "action": "adjust", "parameter": 2, "steps": 1},
//                      {"keys": ["h"], "action": "send", "command": "h", "does": "..."}, ...],
//     "keyLines":     [{"keys": "left right", "does": "wind step - / +"}, ...],  // as --help lists them
//     "presets":      [{"name": "default", "title": "Default", "description": "...",
//                       "numbers": [3, 6, 2, 4, 6], "fill": true}, ...],  // the built-in scene first
//     "flakeFiles":   ["near.bmp", "mid.bmp", "far.bmp"],  // what --save-flakes writes
//     "builtInPictures": ["near.png", "mid.png", "far.png"], "builtInBackground": "night.png",
//     "seeds":        {"low": 65536, "high": 262143, "why": "the seed is ..."}  // what --seed takes
//   }
//
// Key names are the neutral ones of keys.h ("h", "[", "space", "escape",
// "up", "keypad+"); actions are quit, pauseOrResume, send, adjust, and the
// window's own panel and copy.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "builtin.h"
#include "commands.h"
#include "flake.h"
#include "keys.h"
#include "parameters.h"
#include "presets.h"
#include "scene.h"
#include "seed.h"
#include "shown_text.h"
#include "types.h"

namespace {

using nlohmann::json;
using namespace tools;

const char *ActionName(KeyAction action) {
  switch (action) {
    case KeyAction::kQuit:
      return "quit";
    case KeyAction::kPauseOrResume:
      return "pauseOrResume";
    case KeyAction::kSend:
      return "send";
    case KeyAction::kAdjust:
      return "adjust";
    case KeyAction::kPanel:
      return "panel";
    case KeyAction::kCopy:
      return "copy";
    case KeyAction::kNone:
      break;
  }
  return "none";
}

const char *ArgumentsName(Arguments arguments) {
  switch (arguments) {
    case Arguments::kParameters:
      return "parameters";
    case Arguments::kPictures:
      return "pictures";
    case Arguments::kNone:
      break;
  }
  return "none";
}

json Tables() {
  json tables;
  for (const ParameterInfo &p : kParameters) {
    tables["parameters"].push_back({{"name", p.name},
                                    {"label", std::string(1, p.label)},
                                    {"low", p.low},
                                    {"high", p.high},
                                    {"tuneLow", p.tuneLow},
                                    {"start", p.start},
                                    {"step", p.step},
                                    {"explanation", p.explanation}});
  }
  for (const CommandInfo &c : kCommands) {
    tables["commands"].push_back({{"letter", std::string(1, c.letter)},
                                  {"usage", CommandUsage(c)},
                                  {"arguments", ArgumentsName(c.arguments)},
                                  {"explanation", c.explanation}});
  }
  for (const KeyBinding &b : kKeyBindings) {
    json binding = {{"keys", json::array()}, {"action", ActionName(b.action)}};
    for (const char *key : b.keys) {
      if (key != nullptr) binding["keys"].push_back(key);
    }
    if (b.action == KeyAction::kAdjust) {
      binding["parameter"] = b.field;
      binding["steps"] = b.steps;
    } else {
      binding["does"] = b.does;
    }
    if (b.action == KeyAction::kSend) binding["command"] = std::string(1, b.command);
    tables["keys"].push_back(binding);
  }
  for (const KeyLine &line : KeyLines(KeyStyle::kPlain)) {
    tables["keyLines"].push_back({{"keys", line.keys}, {"does", line.does}});
  }
  std::vector<Preset> presets = {DefaultPreset()};
  presets.insert(presets.end(), Presets().begin(), Presets().end());
  for (const Preset &preset : presets) {
    std::string why;
    const std::optional<Parameters> numbers = ParseParameters(preset.parameters, why);
    if (!numbers) throw std::runtime_error("preset " + preset.name + ": " + why);
    const std::vector<Step> steps = ParseScene(preset.text).scene.steps;
    const bool fill = std::any_of(steps.begin(), steps.end(), [](const Step &step) {
      return step.kind == StepKind::kCommand && step.text == "f";
    });
    tables["presets"].push_back({{"name", preset.name},
                                 {"title", preset.title},
                                 {"description", preset.description},
                                 {"numbers", *numbers},
                                 {"fill", fill}});
  }
  for (const char *name : kFlakeFileNames) tables["flakeFiles"].push_back(name);
  // What the built-in scene shows: its last "i" line's pictures and its
  // background picture, which the page starts with.
  for (const Step &step : ParseScene(BuiltInSceneText()).scene.steps) {
    if (step.kind == StepKind::kCommand && step.text.rfind("i,", 0) == 0) {
      tables["builtInPictures"] = json::array();
      for (std::string_view name : Split(std::string_view(step.text).substr(2), ',')) {
        tables["builtInPictures"].push_back(std::string(name));
      }
    }
    if (step.kind == StepKind::kBackground) tables["builtInBackground"] = step.text;
  }
  tables["seeds"] = {{"low", kLowestSeed}, {"high", kHighestSeed}, {"why", SeedRangeReason()}};
  return tables;
}

int WriteTables(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: flakefall-make-tables FILE.json\n";
    return 2;
  }
  const std::filesystem::path target = argv[1];
  // Written whole under another name, then renamed, so that no reader sees
  // half a file.
  std::filesystem::path partial = target;
  nlohmann::json tables;
  try {
    tables = Tables();
  } catch (const std::exception &e) {
    std::cerr << "flakefall-make-tables: " << e.what() << "\n";
    return 1;
  }
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << tables.dump(2) << "\n";
    if (!out.flush()) {
      std::cerr << partial.string() << ": cannot write\n";
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  if (error) {
    std::cerr << target.string() << ": cannot rename into place: " << error.message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Any failure said, not an abort: the build shows the line.
int main(int argc, char **argv) {
  try {
    return WriteTables(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << "flakefall-make-tables: " << e.what() << "\n";
    return 1;
  }
}
