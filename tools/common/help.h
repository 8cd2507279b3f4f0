// The text --help prints after the options: the scene format, the plug-in's
// commands, the window's keys, examples.
#ifndef FLAKEFALL_TOOLS_HELP_H
#define FLAKEFALL_TOOLS_HELP_H

#include <string>

namespace preview {

std::string HelpFooter();

}  // namespace preview

#endif
