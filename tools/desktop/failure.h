// How the tool says what went wrong: one line on stderr named by where it
// was found, and a Failure, thrown, that ends the run with its exit status.
#ifndef FLAKEFALL_TOOLS_FAILURE_H
#define FLAKEFALL_TOOLS_FAILURE_H

#include <string>

#include "app.h"

namespace tools::desktop {

void Report(const std::string &where, const std::string &message);
void Warn(const std::string &where, const std::string &message);

// A problem worth one line on stderr, named by where it was found, and the
// exit status it ends the run with.
struct Failure {
  std::string where;
  std::string message;
  int status = kExitInput;
};
Failure UsageError(const std::string &where, const std::string &message);

}  // namespace tools::desktop

#endif
