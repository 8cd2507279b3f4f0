// The command line into Settings: every option defined once (--help is made
// from the same definitions), each value read with the code the scene files'
// values go through and refused in the tool's words.
#ifndef FLAKEFALL_TOOLS_COMMAND_LINE_H
#define FLAKEFALL_TOOLS_COMMAND_LINE_H

#include <optional>

#include "settings.h"

namespace tools::desktop {

// Fills settings from the command line. An exit status when the run ends
// there (--help, --version, said on stdout); throws a Failure for a command
// line that is wrong.
std::optional<int> ReadCommandLine(int argc, char **argv, Settings &settings);

}  // namespace tools::desktop

#endif
