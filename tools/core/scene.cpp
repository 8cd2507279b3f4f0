#include "scene.h"

#include <algorithm>

#include "commands.h"
#include "parameters.h"
#include "picture.h"
#include "seed.h"
#include "shown_text.h"
#include "values.h"

namespace tools {
namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty when the command line is one the plug-in reads as meant; otherwise
// what was expected.
std::string CheckCommand(std::string_view line) {
  const char letter = line[0];
  const CommandInfo *command = FindCommand(letter);
  if (command == nullptr) {
    std::string known;
    for (const CommandInfo &each : kCommands) known += std::string(known.empty() ? "" : ", ") + each.letter;
    return "unknown command letter " + Quote(line.substr(0, 1)) + " (the plug-in knows " + known + ")";
  }
  if (line.size() >= 2 && (IsLetter(line[1]) || IsDigit(line[1]) || line[1] == '-')) {
    return "put a separator such as ',' after the command letter: the plug-in skips the byte after it unread";
  }
  const std::string_view arguments = line.size() > 2 ? line.substr(2) : std::string_view();

  if (command->arguments == Arguments::kParameters) {
    std::string why;
    return ParseParameters(line, why) ? std::string() : why;
  }
  if (command->arguments == Arguments::kPictures) {
    static const char *const kUsage =
        "i needs three picture names separated by commas: near, middle, far (like "
        "i,near.png,mid.png,far.png)";
    const std::vector<std::string_view> parts = Split(arguments, ',');
    if (line.size() < 2 || parts.size() != 3) return kUsage;
    for (std::string_view name : parts) {
      if (name.empty()) return kUsage;
      if (Trim(name) != name) {
        return "picture name " + Quote(name) +
               " has blanks around it; the plug-in passes names exactly as written";
      }
    }
    return {};
  }
  if (!arguments.empty()) return std::string(1, letter) + " takes no arguments";
  return {};
}

// The host's own lines: screen, seed, background, run, hold, drain. Empty when the
// line was taken, else what was expected.
std::string ParseDirective(std::string_view line, bool atStart, int lineNumber, Scene &scene) {
  const size_t wordEnd = line.find_first_of(kBlanks);
  const std::string_view word = line.substr(0, wordEnd);
  const std::string_view argument =
      wordEnd == std::string_view::npos ? std::string_view() : Trim(line.substr(wordEnd));
  std::string why;
  if (word == "screen") {
    const std::optional<Size> size = ReadSize(argument, why);
    if (!size) return "screen: " + why;
    if (scene.screen) return "screen given twice (first on line " + std::to_string(scene.screenLine) + ")";
    if (!atStart) {
      return "screen must come before every other line: the plug-in reads the size once, at start";
    }
    scene.screen = size;
    scene.screenLine = lineNumber;
    return {};
  }
  if (word == "seed") {
    const std::optional<uint32_t> seed = ReadSeed(argument, why);
    if (!seed) return "seed: " + why;
    if (scene.seed) return "seed given twice (first on line " + std::to_string(scene.seedLine) + ")";
    if (!atStart) return "seed must come before every line but screen: the plug-in takes its seed at start";
    scene.seed = seed;
    scene.seedLine = lineNumber;
    return {};
  }
  if (word == "background") {
    if (std::string problem = BackgroundProblem(argument); !problem.empty()) return "background: " + problem;
    scene.steps.push_back({StepKind::kBackground, lineNumber, std::string(argument), 0});
    return {};
  }
  if (word == "run" || word == "hold") {
    const std::optional<int64_t> count = ReadWhole(argument, 1, kNoHigh, "a number of frames", why);
    if (!count) return std::string(word) + ": " + why + " (like " + std::string(word) + " 30)";
    scene.steps.push_back({word == "run" ? StepKind::kRun : StepKind::kHold, lineNumber, {}, *count});
    return {};
  }
  if (word == "drain") {
    const std::optional<int64_t> limit =
        argument.empty() ? kDefaultDrainLimit : ReadWhole(argument, 1, kNoHigh, "a number of frames", why);
    if (!limit) return "drain takes an optional frame limit: " + why + " (like drain 300, or drain alone)";
    scene.steps.push_back({StepKind::kDrain, lineNumber, {}, *limit, !argument.empty()});
    return {};
  }
  return "unknown directive " + Quote(word) +
         " (expected a command such as s,4,4,1,3,5 or f, or one of screen, seed, background, run, hold, "
         "drain)";
}

// One line, trimmed and neither blank nor a comment. Empty when taken.
std::string ParseLine(std::string_view line, bool atStart, int lineNumber, Scene &scene) {
  if (line.size() > kMaxSceneLine) {
    return "the line has " + std::to_string(line.size()) + " bytes; scene lines may have at most " +
           std::to_string(kMaxSceneLine);
  }
  // A command is one letter, then its separator or nothing; anything that
  // starts with a longer word is a directive.
  if (line.size() > 1 && IsLetter(line[1])) return ParseDirective(line, atStart, lineNumber, scene);
  if (std::string problem = CheckCommand(line); !problem.empty()) return problem;
  scene.steps.push_back({StepKind::kCommand, lineNumber, std::string(line), 0});
  return {};
}

}  // namespace

ParsedScene ParseScene(std::string_view text) {
  // A byte order mark, as some editors save UTF-8, is not part of line 1.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  ParsedScene parsed;
  int lineNumber = 0;
  bool pastStart = false;  // some line other than screen and seed came before (good or bad)
  for (std::string_view rest = text; !rest.empty();) {
    const size_t newline = rest.find('\n');
    const std::string_view raw = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    ++lineNumber;

    std::string problem;
    // The plug-in reads a command up to its first zero byte: the rest of
    // the line would be lost, or a name cut short.
    if (raw.find('\0') != std::string_view::npos) {
      problem = "the line holds a NUL byte, where the plug-in would stop reading it; remove it";
      pastStart = true;
    } else {
      const std::string_view line = Trim(raw);
      if (line.empty() || line[0] == '#') continue;
      const bool atStart = !pastStart;
      pastStart = pastStart || (line.rfind("screen", 0) != 0 && line.rfind("seed", 0) != 0);
      problem = ParseLine(line, atStart, lineNumber, parsed.scene);
    }
    if (!problem.empty()) parsed.errors.push_back({lineNumber, std::move(problem)});
  }
  return parsed;
}

void FitDrainsToScreen(Scene &scene, Size screen) {
  int64_t slowest = 0;  // the far layer's speed, from the s line in force
  for (Step &step : scene.steps) {
    std::string why;
    if (step.kind == StepKind::kCommand && step.text[0] == 's') {
      if (const std::optional<Parameters> parameters = ParseParameters(step.text, why)) {
        const FlakefallLayers layers = LayersOf(*parameters);
        slowest = *std::min_element(std::begin(layers.fallSpeed), std::end(layers.fallSpeed));
      }
    }
    if (step.kind != StepKind::kDrain || step.limitGiven) continue;
    // Long enough for the slowest flake to cross the screen and the
    // tallest picture a flake may have.
    const int64_t distance = int64_t{screen.height} + kFlakePictureLimit.maxSide;
    step.count = slowest > 0 ? (distance + slowest - 1) / slowest + 1 : kDefaultDrainLimit;
  }
}

int64_t PlannedFrames(const Scene &scene) {
  constexpr int64_t kMostFrames = std::numeric_limits<int64_t>::max();
  int64_t total = 0;
  for (const Step &step : scene.steps) {
    total = step.count > kMostFrames - total ? kMostFrames : total + step.count;
  }
  return total;
}

}  // namespace tools
