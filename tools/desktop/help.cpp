/*
 * Builds the --help text as plain strings, anew on each call and with no state kept between calls.
 * HelpFooter joins the sections in the order they are printed. Their prose is partly literals with
 * fixed line breaks and partly sentences filled in with platform words, which are wrapped only
 * once those words are in place. Tables are generated from the shared command, parameter and limit
 * constants, so their rows follow changes made there. Padded sets a row's left column and Wrapped
 * fills the right one, and both count bytes.
 */
#include "help.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "app.h"
#include "commands.h"
#include "keys.h"
#include "parameters.h"
#include "picture.h"
#include "platform_words.h"
#include "seed.h"

namespace tools::desktop {

namespace {

// Only text that goes through Wrapped obeys this. The raw literals below carry their own line
// breaks, so a new value does not reflow them.
constexpr size_t kHelpWidth = 78;

// text in lines at most kHelpWidth wide, the first after first (already
// indent wide), the rest indented by indent.
std::string Wrapped(const std::string &first, const std::string &text, size_t indent) {
  // The first word follows directly, with no blank put in between, so first has to bring its own
  // spacing. An empty text gives first alone on its line.
  std::string out = first;
  size_t column = first.size();
  std::istringstream words(text);
  bool lineStart = true;
  // Reading by >> drops blanks and newlines alike, so a line break inside text is lost and every
  // gap becomes one blank.
  for (std::string word; words >> word;) {
    // The 1 is the blank before the word: at column 70 a word of 7 makes 78 and stays, one of 8
    // moves down. A word that opens a line is never moved, or one too long for any line would
    // leave a row of bare blanks above it; it overruns instead.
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

// At least two blanks follow the text even when it is wider than the column: with width 17, 6
// characters get 11 blanks, and 20 characters get 2, which pushes what follows out of line.
std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size() + 2, width), ' ');
  return text;
}

// The five numbers of "s" under its line, each with its range.
std::string ParameterRows(size_t indent) {
  // Two passes: the ranges can line up only once the longest row is known.
  std::vector<std::string> rows;
  size_t width = 0;
  for (const ParameterInfo &parameter : kParameters) {
    rows.push_back(std::string(indent, ' ') + parameter.label + " " + parameter.name + ", " +
                   parameter.explanation);
    // The same 2 that Padded adds, so the longest row ends exactly at width and no range is pushed
    // out of line.
    width = std::max(width, rows.back().size() + 2);
  }
  std::string help;
  for (size_t k = 0; k < rows.size(); ++k) {
    // rows was filled in the order of kParameters, so index k names the same parameter in both.
    help += Padded(rows[k], width) + std::to_string(kParameters[k].low) + ".." +
            std::to_string(kParameters[k].high) + "\n";
  }
  return help;
}

// What the farther layers get of the near layer's numbers.
std::string LayerFractions() {
  std::string fractions;
  // Starts at 1 because layer 0 is the near one, whose numbers the fractions are taken of.
  for (int layer = 1; layer < FLAKEFALL_LAYER_COUNT; ++layer) {
    fractions += std::string(layer == 1 ? "" : ", ") + FlakefallLayerName(layer) + " " +
                 std::to_string(FlakefallLayerNumerator(layer)) + "/" +
                 std::to_string(FlakefallLayerDenominator(layer));
  }
  return fractions;
}

// The command letters, and under "s" its five numbers with their ranges.
std::string CommandHelp() {
  constexpr size_t kIndent = 4;
  constexpr size_t kTextColumn = 18;
  std::string help;
  for (const CommandInfo &command : kCommands) {
    const bool parameters = command.arguments == Arguments::kParameters;
    // The colon leads into the parameter rows added below, so only the command that has them gets
    // it.
    const std::string explanation =
        std::string(command.explanation) + (parameters ? " (" + LayerFractions() + "):" : "");
    // A usage of up to 12 characters after the indent of 4 keeps the explanation at column 18. A
    // longer one starts it further right, while its continuation lines still return to 18.
    help += Wrapped(Padded(std::string(kIndent, ' ') + CommandUsage(command), kTextColumn), explanation,
                    kTextColumn);
    if (parameters) help += ParameterRows(kTextColumn + 2);
  }
  return help;
}

// The readers' limits, in the words of their own constants.
std::string PictureLimitsHelp() {
  // A limit has one side for both directions, hence the same number twice.
  const auto side = [](const PictureLimit &limit) {
    return std::to_string(limit.maxSide) + "x" + std::to_string(limit.maxSide);
  };
  // The megabytes are decimal and rounded down by the integer division: 268435456 bytes would read
  // as 268 MB.
  return Wrapped("  ",
                 "Flake pictures may be up to " + side(kFlakePictureLimit) + " pixels, backgrounds up to " +
                     side(kBackgroundLimit) + "; a picture whose decoding would take more than " +
                     std::to_string(kMostDecodeBytes / 1000000) +
                     " MB of memory (a 16-bit PNG or a progressive JPEG near the largest size) is refused.",
                 2);
}

// The only section that does not open with an empty line, as it comes first in HelpFooter.
std::string SceneHelp() {
  return R"(SCENES
  A scene is a text file, one step per line, played from top to bottom.
  Blank lines and lines starting with # are skipped; blanks around a line are
  ignored. Picture files are looked up relative to the scene file's folder.
  Save it as UTF-8 (Notepad's default); UTF-16 with its byte order mark
  (Notepad's "Unicode") and UTF-8 with one are read as what they are.
)" + PictureLimitsHelp() +
         R"(
  Command lines go to the plug-in's Message exactly as written, like the
  lines of a game script: a command letter, then a separator (a comma), then
  the arguments, if any.
)" + CommandHelp() +
         R"(
  Directive lines are the host's own:
    screen WxH    screen size (default 640x480); before every other line,
                  since the plug-in reads it once, at start
    seed N        the seed the plug-in takes, as --seed N gives it (which
                  wins); before every line but screen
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
)";
}

// One line of the outputs' table: the target as typed, what it writes.
std::string OutputRow(const std::string &target, const std::string &writes) {
  // 17 is the narrowest column that fits the longest plain target: "  NAME-%04d.png" has 15
  // characters, plus the two blanks of Padded.
  return Wrapped(Padded("  " + target, 17), writes, 17);
}

std::string OutputHelp() {
  const PlatformWords &words = Words();
  std::string help = "\nOUTPUTS (-o, as often as wanted; one rendering feeds them all)\n";
  if (words.webp) help += OutputRow("NAME.webp", "animated WebP at --fps, lossless unless --quality");
  help += OutputRow("NAME.png", "still of the last frame, or of frame --frame K (from 0)");
  help += OutputRow(NativePath("DIR/"), "PNG sequence " + NativePath("DIR/frame-0000.png") + ", " +
                                            NativePath("DIR/frame-0001.png") +
                                            ", ... (a folder name "
                                            "ending in " +
                                            FolderEndings() + ", or a folder that exists)");
  help += OutputRow("NAME-%04d.png", "PNG sequence with the frame number in place of %04d");
  // Typed by hand, exit status and hidden file names included: nothing here is derived from the
  // code that writes the files, so a change of behaviour there has to be repeated in this text.
  help += R"(  Each file appears only once the whole rendering has succeeded; a failed
  or interrupted run leaves nothing. A sequence replaces an older one of the
  same names whole, and says how many older frames it removed.
  Until then each file is written under a hidden name, .NAME.N-M.part, and
  the run holds a lock on a hidden file .flakefall-N.lock in each folder it
  writes into, while it writes there: the system drops the lock when the
  run ends, however it ends. Two runs never write one output at once: a run
  that finds another's unfinished file of the same output, its lock held,
  refuses (exit status 1); of two started together, one goes on. Runs
  writing other outputs into one folder do not stop each other. A run killed
  outright leaves its unfinished files, unlocked: the next run writing into
  that folder removes them, whichever process or system left them, but only
  files this program made; anything else of such a name stays, with a
  warning (shown under -q too).
)";
  // An empty platform text means there is nothing to say, and the paragraph is left out. It is
  // tested for its first character, so it must not be null.
  if (*words.percentInScripts != '\0') help += Wrapped("  ", words.percentInScripts, 2);
  if (words.webp) {
    help += R"(
  Lossless is the better choice for snow: small sharp flakes over a still
  background are what lossless WebP stores best, and the built-in scene
  comes out smaller lossless than at any --quality from 25 up, where the
  sky also turns blotchy and faint stars vanish. For other content, compare
  the sizes reported. The animation stores each frame as the pixels that
  changed: for a whole frame, write NAME.png with --frame K.
)";
  }
  return help;
}

std::string WindowHelp() {
  const PlatformWords &words = Words();
  // KeyHelp has to end its last line itself, since the literal after it starts straight with the
  // next sentence.
  std::string help = R"(
  Without -o the scene plays in a window. When its last line has run, the
  window fills the sky again if the scene left it stopping or empty, and
  keeps the snow falling until closed; the title says which. A frame larger
  than the desktop is shown scaled down to fit. The numbers panel over the
  snow (shown for the first seconds, then with Tab) lists the five numbers
  with what each layer gets of them, the s and i lines as c copies them (the
  i line names the .bmp files --save-flakes writes), the flake count and the
  keys; a small window shows fewer of its rows. It is never part of the
  frames written to files.

WINDOW KEYS
)" + KeyHelp() +
                     R"(  A change of the numbers re-sends s (which empties the field, as in a game)
  and then f. The title shows the live flake count and the s line in force;
  on closing, the s and i lines are printed so they can be pasted into a
  game script.
)";
  if (*words.linesOnClosing != '\0') help += Wrapped("  ", words.linesOnClosing, 2);
  return help;
}

std::string RandomnessHelp() {
  const PlatformWords &words = Words();
  // Kept as one unbroken text because the platform phrases differ in length. They are set into
  // running sentences that supply the punctuation after them, so a phrase must not end in a comma
  // or full stop of its own.
  const std::string text =
      std::string("The plug-in seeds its generator from the address of the host's FreeDIB, ") +
      words.seedMoves +
      ", so every run places the flakes differently. --seed N puts a jump to FreeDIB at the address that "
      "reads as N, so the plug-in takes seed N: one scene and one seed give the same frames " +
      words.seedSameFrames +
      ". A scene's seed line does the same; --seed wins over it, and -v prints "
      "the seed in force. The seed moves where the flakes start and how they sway, not how they look. Seeds "
      "are " +
      SeedRange() + ", " + words.seedRangeMeets + ": " + SeedRangeReason() +
      ". A seed whose address this program already uses is refused; another one works.";
  return "\nRANDOMNESS\n" + Wrapped("  ", text, 2);
}

std::string ExitStatusHelp() {
  // Padding to 7 matches the row for 0, typed as one digit and six blanks. stoppedStatus is added
  // as it stands, so its indent and line ends must be part of it.
  return "\nEXIT STATUS\n"
         "  0      the run succeeded\n"
         "  " +
         Padded(std::to_string(kExitInput), 7) +
         "an input could not be used: a file, a scene line, a picture\n"
         "  " +
         Padded(std::to_string(kExitUsage), 7) +
         "the command line is wrong: an option, a value, an output name\n" + Words().stoppedStatus;
}

// Both members are dereferenced without a null check, so an absent text is "", not a null pointer.
struct Example {
  const char *arguments;  // paths with '/'
  const char *does;       // empty: the line says enough
};

std::string ExampleHelp() {
  const PlatformWords &words = Words();
  std::vector<Example> examples = {
      {"", "play the built-in scene"},
      {"--preset list", "the presets and their s lines"},
      {"--preset blizzard", "play one of them"},
  };
  if (words.webp) {
    examples.push_back({"-o snow.webp -o snow.png --frame 150", ""});
  } else {
    examples.push_back({"-o snow.png --frame 150", "frame 150 as a picture"});
  }
  examples.push_back({"-o frames/", "every frame as a PNG file"});
  examples.push_back({"--write-default myscene/", "then edit its default.scene"});
  // A colour joined to its option with '=': a word that starts with # is a
  // comment in a POSIX shell and in PowerShell, and cmd passes quotes on.
  examples.push_back({"myscene/default.scene --background=#000000", ""});

  std::string help =
      std::string("\nEXAMPLES") + (*words.shell != '\0' ? " (" + std::string(words.shell) + ")" : "") + "\n";
  // Used for measuring and for printing alike, so the column is computed from exactly the text
  // shown, after NativePath.
  const auto command = [&](const Example &example) {
    std::string line = "  " + std::string(words.program);
    if (*example.arguments != '\0') line += " " + NativePath(example.arguments);
    return line;
  };
  // The explanations line up after the longest command that has one.
  size_t column = 0;
  // Commands without an explanation are not measured: the 42 characters of the --background
  // example would otherwise push the column far right, where the 24 of --write-default are enough.
  for (const Example &example : examples) {
    if (*example.does != '\0') column = std::max(column, command(example).size() + 2);
  }
  for (const Example &example : examples) {
    const std::string does = NativePath(example.does);
    // A command without an explanation is not padded, which avoids trailing blanks.
    help += (does.empty() ? command(example) : Padded(command(example), column) + does) + "\n";
  }
  return help;
}

}  // namespace

std::string HelpDescription() {
  return std::string(Words().program) +
         ": play a scene through the flakefall plug-in, into a live window or into image files.\n"
         "With no SCENE it plays the built-in one: three layers of snow over a night landscape.";
}

std::string OutputOptionHelp() {
  // The leading std::string makes each + a concatenation; two literals cannot be added.
  return std::string("write ") + (Words().webp ? "FILE.webp, " : "") + "FILE.png, " + NativePath("DIR/") +
         " or a NAME-%04d.png sequence (repeatable)";
}

std::string PluginOptionHelp() {
  return std::string("the plug-in to load (default: the tool's own ") + Words().plugin + ")";
}

std::string SeedOptionHelp() {
  // Takes the range from SeedRange, as RandomnessHelp does, so both places state the same one.
  return "play with this seed, " + SeedRange() + ", overriding the scene's seed line (see RANDOMNESS)";
}

std::string HelpFooter() {
  // Each section after the first opens with a newline, which gives the empty line between them. A
  // section moved to the front would start the footer with that empty line.
  return SceneHelp() + OutputHelp() + WindowHelp() + RandomnessHelp() + ExitStatusHelp() + ExampleHelp();
}

}  // namespace tools::desktop
