// The plug-in's command letters as the tools present them: what each takes
// and one line on what it does. The scene checker, --help and the generated
// tables for the web page read kCommands, in the order the help lists them.
#ifndef FLAKEFALL_TOOLS_COMMANDS_H
#define FLAKEFALL_TOOLS_COMMANDS_H

#include <array>
#include <string>

namespace tools {

enum class Arguments {
  kNone,        // the letter alone
  kParameters,  // the five numbers of kParameters
  kPictures,    // three picture names: near, middle, far
};

struct CommandInfo {
  char letter;
  Arguments arguments;
  const char *explanation;
};

constexpr std::array<CommandInfo, 9> kCommands = {{
    {'s', Arguments::kParameters,
     "parameters of the near layer; the middle and far layers get a fraction of them, so they fall slower, "
     "start more often and sway less"},
    {'i', Arguments::kPictures,
     "the three layers' pictures (PNG, BMP, JPEG, GIF, TGA); each picture's bottom-left pixel is its "
     "transparent colour"},
    {'f', Arguments::kNone, "fill: run every layer forward until the screen is full"},
    {'h', Arguments::kNone, "stop gradually: no new flakes, each leaves at the bottom"},
    {'e', Arguments::kNone, "empty at once"},
    {'p', Arguments::kNone, "pause the motion (drawing goes on)"},
    {'r', Arguments::kNone, "resume the motion"},
    {'n', Arguments::kNone, "ask for the number of live flakes (shown with --verbose)"},
    {'x', Arguments::kNone, "release the pictures and every flake"},
}};

// The entry for a letter, or nullptr.
const CommandInfo *FindCommand(char letter);
// How a command is written: "s,I,S,W,A,T", "i,NEAR,MID,FAR", "f".
std::string CommandUsage(const CommandInfo &command);

}  // namespace tools

#endif
