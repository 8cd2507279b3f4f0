/*
 * Runs the tool from command line to exit status and turns anything thrown on the way into one
 * line on stderr. A Failure brings its own status; other exceptions end in kExitInput.
 */
#include "app.h"

#include <new>
#include <stdexcept>

#include "command_line.h"
#include "failure.h"
#include "run.h"

namespace tools::desktop {

int ToolMain(int argc, char **argv) {
  try {
    Settings settings;
    if (std::optional<int> status = ReadCommandLine(argc, argv, settings)) return *status;
    return Run(settings);
  } catch (const Failure &failure) {
    Report(failure.where, failure.message);
    return failure.status;
  } catch (const std::bad_alloc &) {
    // std::bad_alloc is a std::exception too, so its handler has to come before the general one
    // for this advice to appear.
    Report(kToolName, "out of memory (a smaller --size, or smaller pictures, may fit)");
  } catch (const std::exception &e) {
    Report(kToolName, e.what());
  } catch (...) {
    Report(kToolName, "unexpected failure");
  }
  return kExitInput;
}

}  // namespace tools::desktop
