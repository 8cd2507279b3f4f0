/*
 * Prints problems as single "where: message" lines on stderr and builds the Failure for a wrong
 * command line.
 */
#include "failure.h"

#include <iostream>

namespace tools::desktop {

void Report(const std::string &where, const std::string &message) {
  std::cerr << where << ": " << message << "\n";
}
void Warn(const std::string &where, const std::string &message) { Report(where, "warning: " + message); }

// Only builds the Failure, with status kExitUsage; the caller has to throw it.
Failure UsageError(const std::string &where, const std::string &message) {
  return {where, message, kExitUsage};
}

}  // namespace tools::desktop
