/*
 * Turns scene text into a list of steps and a list of errors. ParseScene takes one line at a time,
 * sorts it into command or directive, and appends either a step or a message, so a single pass
 * reports every bad line. Since the good lines around an error still become steps, the scene is
 * complete only when errors is empty. PlannedFrames then adds up the steps' counts.
 */
#include "scene.h"

#include "commands.h"
#include "parameters.h"

namespace preview {
namespace {

// With \r among the blanks, a line that ended in CRLF loses the \r left over after the split at
// \n.
constexpr std::string_view kBlanks = " \t\r\f\v";

// The result is a view into text, not a copy. For " run 30 " the first kept index is 1 and the
// last 6, so the length is 6 - 1 + 1 = 6.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Quoted for a message: control bytes as \xNN, at most 40 bytes shown, so
// that a line of a binary file stays one readable line.
std::string Quote(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string quoted = "'";
  for (const char c : text.substr(0, kShown)) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the < 0x20 test and give a
    // wrong index into kHex. As unsigned they are copied unchanged, while a tab becomes \x09.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      quoted += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + (text.size() > kShown ? "...'" : "'");
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Empty when the command line is one the plug-in reads as meant; otherwise
// what was expected.
std::string CheckCommand(std::string_view line) {
  // The line must not be empty; ParseScene skips blank lines before it calls this.
  const char letter = line[0];
  const CommandInfo *command = FindCommand(letter);
  if (command == nullptr) {
    std::string known;
    for (const CommandInfo &each : kCommands) known += std::string(known.empty() ? "" : ", ") + each.letter;
    return "unknown command letter " + Quote(line.substr(0, 1)) + " (the plug-in knows " + known + ")";
  }
  // Catches lines such as s4,4,1,3,5, where the first 4 would be lost as the separator.
  if (line.size() >= 2 && (IsLetter(line[1]) || IsDigit(line[1]) || line[1] == '-')) {
    return "put a separator such as ',' after the command letter: the plug-in skips the byte after it unread";
  }
  // Index 0 is the letter and index 1 the separator, so both "f" and "f," have no arguments, while
  // "f,1" has some and is refused further down.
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
      // The line's own ends are trimmed already, so this finds blanks next to a comma, as in
      // "i,a.png, b.png,c.png".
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

std::optional<int64_t> ParseCount(std::string_view text) {
  const std::optional<int64_t> value = ParseWhole(text);
  if (!value || *value < 1) return std::nullopt;
  return value;
}

}  // namespace

ParsedScene ParseScene(std::string_view text) {
  // A byte order mark, as some editors save UTF-8, is not part of line 1.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  ParsedScene parsed;
  Scene &scene = parsed.scene;
  int lineNumber = 0;
  bool pastStart = false;  // some line other than screen came before (good or bad)
  auto fail = [&](std::string message) { parsed.errors.push_back({lineNumber, std::move(message)}); };

  for (std::string_view rest = text; !rest.empty();) {
    const size_t newline = rest.find('\n');
    const std::string_view raw = rest.substr(0, newline);
    // A last line without a newline is taken whole and ends the loop. A newline at the very end
    // leaves rest empty, so it adds no extra line.
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    ++lineNumber;

    // The plug-in reads a command up to its first zero byte: the rest of
    // the line would be lost, or a name cut short.
    if (raw.find('\0') != std::string_view::npos) {
      fail("the line holds a NUL byte, where the plug-in would stop reading it; remove it");
      // Set by hand, because continue skips the update below.
      pastStart = true;
      continue;
    }
    const std::string_view line = Trim(raw);
    // Only a # at the start makes a comment; later in a line it belongs to the argument, as in
    // background #101830.
    if (line.empty() || line[0] == '#') continue;
    const bool atStart = !pastStart;
    pastStart = pastStart || line.rfind("screen", 0) != 0;

    // A command is one letter, then its separator or nothing; anything that
    // starts with a longer word is a directive.
    if (line.size() == 1 || !IsLetter(line[1])) {
      if (std::string problem = CheckCommand(line); !problem.empty()) {
        fail(std::move(problem));
      } else {
        scene.steps.push_back({StepKind::kCommand, lineNumber, std::string(line), 0});
      }
      continue;
    }

    const size_t wordEnd = line.find_first_of(kBlanks);
    const std::string_view word = line.substr(0, wordEnd);
    const std::string_view argument =
        wordEnd == std::string_view::npos ? std::string_view() : Trim(line.substr(wordEnd));

    if (word == "screen") {
      const std::optional<Size> size = ParseSize(argument);
      if (!size) {
        fail("screen needs a size like 640x480 (each side 1 to " + std::to_string(kMaxScreenSide) + ")");
      } else if (scene.screen) {
        // Tested before the position, so a second screen line is reported as a repeat even when
        // other lines stand between the two.
        fail("screen given twice (first on line " + std::to_string(scene.screenLine) + ")");
      } else if (!atStart) {
        fail("screen must come before every other line: the plug-in reads the size once, at start");
      } else {
        scene.screen = size;
        scene.screenLine = lineNumber;
      }
    } else if (word == "background") {
      // An argument that starts with # has to be a colour. Anything else is kept as a file name,
      // and whether it can be loaded shows only when the step is played.
      if (argument.empty()) {
        fail("background needs a picture file or a colour like #101830");
      } else if (argument[0] == '#' && !ParseColour(argument)) {
        fail("background colour " + Quote(argument) + " is not of the form #RRGGBB");
      } else {
        scene.steps.push_back({StepKind::kBackground, lineNumber, std::string(argument), 0});
      }
    } else if (word == "run" || word == "hold") {
      const std::optional<int64_t> count = ParseCount(argument);
      if (!count) {
        fail(std::string(word) + " needs a number of frames, 1 or more (like " + std::string(word) + " 30)");
      } else {
        scene.steps.push_back({word == "run" ? StepKind::kRun : StepKind::kHold, lineNumber, {}, *count});
      }
    } else if (word == "drain") {
      const std::optional<int64_t> limit = argument.empty() ? kDefaultDrainLimit : ParseCount(argument);
      if (!limit) {
        fail("drain takes an optional frame limit, 1 or more (like drain 300)");
      } else {
        scene.steps.push_back({StepKind::kDrain, lineNumber, {}, *limit});
      }
    } else {
      fail("unknown directive " + Quote(word) +
           " (expected a command such as s,4,4,1,3,5 or f, or one of screen, background, run, hold, drain)");
    }
  }
  return parsed;
}

// An upper bound: a drain counts with its full limit though it may end sooner, and commands and
// backgrounds add 0.
int64_t PlannedFrames(const Scene &scene) {
  constexpr int64_t kMostFrames = std::numeric_limits<int64_t>::max();
  int64_t total = 0;
  for (const Step &step : scene.steps) {
    // Comparing with the room left avoids signed overflow, which total + count could cause. Once
    // total reaches the maximum it stays there.
    total = step.count > kMostFrames - total ? kMostFrames : total + step.count;
  }
  return total;
}

}  // namespace preview
