/*
 * Builds the help text as one string and leaves printing to the caller. HelpFooter joins
 * hand-written sections with generated parts: CommandHelp reads kCommands, kLayerFactors and
 * kParameters, ExitStatusHelp reads the exit codes, and KeyHelp supplies the window keys. The
 * parts built here follow a change in their tables, while the prose between them has to be edited
 * by hand. Wrapped and Padded do the layout and count bytes as columns, so they line up plain
 * ASCII text.
 */
#include "help.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "app.h"
#include "commands.h"
#include "keys.h"
#include "parameters.h"

namespace preview {
namespace {

// Applies only to text that goes through Wrapped; the raw strings in HelpFooter and the parameter
// rows are laid out without it.
constexpr size_t kHelpWidth = 78;

// text in lines at most kHelpWidth wide, the first after first (already
// indent wide), the rest indented by indent.
std::string Wrapped(const std::string &first, const std::string &text, size_t indent) {
  std::string out = first;
  size_t column = first.size();
  // Extraction splits at white space, so line breaks and runs of blanks in text do not survive.
  std::istringstream words(text);
  // True while only first or the indent stands on the line. The next word then gets no blank
  // before it, and one too long for the width stays whole instead of leaving an empty line.
  bool lineStart = true;
  for (std::string word; words >> word;) {
    // The 1 is the blank before the word: at column 70 a word of 7 letters ends at 78 and stays,
    // one of 8 moves down.
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
  }
  return out + "\n";
}

std::string Padded(std::string text, size_t width) {
  // Leaves at least two blanks after text and never cuts it: at width 18, 5 characters grow to 18,
  // but 17 grow to 19.
  text.resize(std::max(text.size() + 2, width), ' ');
  return text;
}

// The command letters, and under "s" its five numbers with their ranges.
std::string CommandHelp() {
  constexpr size_t kIndent = 4;
  constexpr size_t kTextColumn = 18;
  std::string help;
  for (const CommandInfo &command : kCommands) {
    std::string explanation = command.explanation;
    if (command.arguments == Arguments::kParameters) {
      explanation += " (";
      for (const LayerFactor &factor : kLayerFactors) {
        // Comparing addresses finds the first factor, which gets no comma; this needs the loop to
        // take references, not copies.
        explanation += std::string(&factor == &kLayerFactors[0] ? "" : ", ") + factor.layer + " " +
                       std::to_string(factor.numerator) + "/" + std::to_string(factor.denominator);
      }
      explanation += ")";
      explanation += ":";
    }
    // A usage too long for the column pushes its explanation to the right on the first line only;
    // Wrapped counts from the real length.
    help += Wrapped(Padded(std::string(kIndent, ' ') + CommandUsage(command), kTextColumn), explanation,
                    kTextColumn);
    if (command.arguments != Arguments::kParameters) continue;
    // Rows are collected first because the longest one sets where the ranges start: rows of 30 and
    // 41 characters give width 43 for both.
    std::vector<std::string> rows;
    size_t width = 0;
    for (const ParameterInfo &parameter : kParameters) {
      rows.push_back(std::string(kTextColumn + 2, ' ') + parameter.label + " " + parameter.name + ", " +
                     parameter.explanation);
      width = std::max(width, rows.back().size() + 2);
    }
    // k indexes rows and kParameters alike, which holds because rows was filled in table order.
    for (size_t k = 0; k < rows.size(); ++k) {
      help += Padded(rows[k], width) + std::to_string(kParameters[k].low) + ".." +
              std::to_string(kParameters[k].high) + "\n";
    }
  }
  return help;
}

// Two blanks plus a code padded to 7 start each explanation at column 9, level with the
// hand-spaced 0 and 128+N lines.
std::string ExitStatusHelp() {
  return "EXIT STATUS\n"
         "  0      the run succeeded\n"
         "  " +
         Padded(std::to_string(kExitInput), 7) +
         "an input could not be used: a file, a scene line, a picture\n"
         "  " +
         Padded(std::to_string(kExitUsage), 7) +
         "the command line is wrong: an option, a value, an output name\n"
         "  128+N  stopped by signal N (Ctrl-C, the terminal closing); nothing is left\n";
}

}  // namespace

// The text contains %04d, so print it as data, not as a printf format. A raw string that opens
// with a line break puts a blank line after the generated part before it; the one after KeyHelp
// has none, as it continues the same section.
std::string HelpFooter() {
  return R"(SCENES
  A scene is a text file, one step per line, played from top to bottom.
  Blank lines and lines starting with # are skipped; blanks around a line are
  ignored. Picture files are looked up relative to the scene file's folder.

  Command lines go to the plug-in's Message exactly as written, like the
  lines of a game script: a command letter, then a separator (a comma), then
  the arguments, if any.
)" + CommandHelp() +
         R"(
  Directive lines are the host's own:
    screen WxH    screen size (default 640x480); before every other line,
                  since the plug-in reads it once, at start
    background FILE | #RRGGBB
                  what the flakes fall over from here on, scaled to cover
                  the screen (default black)
    run N         N ticks, each followed by a drawn frame
    hold N        N frames drawn without ticking
    drain [MAX]   tick and draw until no flake is left, at most MAX frames
                  (default: what the slowest flakes need to cross the screen)

  Example:
    screen 640x480
    background night.png
    s,4,5,2,4,6
    i,near.png,mid.png,far.png
    f
    run 240
    h
    drain 200

OUTPUTS (-o, as often as wanted; one rendering feeds them all)
  NAME.webp     animated WebP at --fps, lossless unless --quality
  NAME.png      still of the last frame, or of frame --frame K (from 0)
  DIR/          PNG sequence DIR/frame-0000.png, DIR/frame-0001.png, ...
  NAME-%04d.png PNG sequence with the frame number in place of %04d
  Each file appears only once the whole rendering has succeeded; a failed
  or interrupted run leaves nothing. A sequence replaces an older one of the
  same names whole, and says how many older frames it removed.

  Lossless is the better choice for snow: small sharp flakes over a still
  background are what lossless WebP stores best, and the built-in scene
  comes out smaller lossless than at any --quality from 25 up, where the
  sky also turns blotchy and faint stars vanish. For other content, compare
  the sizes reported. The animation stores each frame as the pixels that
  changed: for a whole frame, write NAME.png with --frame K.

  Without -o the scene plays in a window. When its last line has run, the
  window fills the sky again if the scene left it stopping or empty, and
  keeps the snow falling until closed; the title says which. A frame larger
  than the desktop is shown scaled down to fit.

WINDOW KEYS
)" + KeyHelp() +
         R"(  A change of the numbers re-sends s (which empties the field, as in a game)
  and then f. The title shows the live flake count and the s line in force;
  on closing, that s line and the last i line are printed, ready to paste
  into a game script.

RANDOMNESS
  The plug-in seeds its generator from the address of the host's FreeDIB,
  which moves from run to run, so every run places the flakes differently.
  To compare two sets of numbers on the same pattern, run the tool with
  address randomisation off: setarch -R flakefall-preview ...

)" + ExitStatusHelp() +
         R"(
EXAMPLES
  flakefall-preview                          play the built-in scene
  flakefall-preview --preset list            the presets and their s lines
  flakefall-preview --preset blizzard        play one of them
  flakefall-preview -o snow.webp -o snow.png --frame 150
  flakefall-preview --write-default myscene/ then edit myscene/default.scene
  flakefall-preview myscene/default.scene --size 800x600 --background '#000000'
)";
}

}  // namespace preview
