/*
 * Looks up a command by its letter in the kCommands table and spells out how it is written.
 */
#include "commands.h"

#include "parameters.h"

namespace tools {

// The result points into the constant table, so it stays valid and must not be freed.
const CommandInfo *FindCommand(char letter) {
  for (const CommandInfo &command : kCommands) {
    if (command.letter == letter) return &command;
  }
  return nullptr;
}

std::string CommandUsage(const CommandInfo &command) {
  std::string usage(1, command.letter);
  switch (command.arguments) {
    case Arguments::kNone:
      break;
    case Arguments::kParameters:
      // One label per entry of kParameters, each after a comma, so the usage follows that table.
      for (const ParameterInfo &parameter : kParameters) usage += std::string(",") + parameter.label;
      break;
    case Arguments::kPictures:
      usage += ",NEAR,MID,FAR";
      break;
  }
  return usage;
}

}  // namespace tools
