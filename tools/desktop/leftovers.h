// The unfinished files that killed runs left: removed from the folders this
// run writes to, and said.
#ifndef FLAKEFALL_TOOLS_LEFTOVERS_H
#define FLAKEFALL_TOOLS_LEFTOVERS_H

#include <string>

#include "settings.h"
#include "unfinished_files.h"

namespace tools::desktop {

// What was removed is news (not under -q); a file kept that looks like an
// unfinished one is a warning, once for all such files, even under -q: it
// stays in the user's folder, and may be theirs.
void SayLeftovers(const std::string &where, const Leftovers &found, bool quiet);

// Any unfinished file is a leftover once its run is dead, whatever it was
// to become.
bool AnyOutput(const std::string &name);

// Unfinished files that killed runs left in the folders the outputs go to.
void RemoveLeftovers(const Settings &settings);

}  // namespace tools::desktop

#endif
