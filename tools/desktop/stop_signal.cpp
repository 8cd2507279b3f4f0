/*
 * The handler only stores the signal number; normal code polls StopIfAsked, which turns it into a
 * thrown Failure.
 */
#include "stop_signal.h"

#include "app.h"
#include "failure.h"
#include "platform_words.h"

namespace tools::desktop {

volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int signal) { g_stopSignal = signal; }

void StopIfAsked() {
  if (g_stopSignal != 0) {
    // With stopStatus 0, signal 2 gives status 130.
    const int status = Words().stopStatus != 0 ? Words().stopStatus : 128 + g_stopSignal;
    throw Failure{kToolName, "interrupted; the unfinished outputs are removed", status};
  }
}

}  // namespace tools::desktop
