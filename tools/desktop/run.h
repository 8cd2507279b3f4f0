// One run of the tool, from the settings the command line gave to its exit
// status: the steps it takes are Run's lines.
#ifndef FLAKEFALL_TOOLS_RUN_H
#define FLAKEFALL_TOOLS_RUN_H

#include "settings.h"

namespace tools::desktop {

// Returns the exit status; throws a Failure for a problem that ends the run
// before the plug-in is loaded.
int Run(const Settings &settings);

}  // namespace tools::desktop

#endif
