// Ctrl-C and its kin during a run that writes files: the signal only asks
// to stop; rendering stops at the next frame and the window closes, so that
// the unfinished outputs are removed rather than left under their temporary
// names.
#ifndef FLAKEFALL_TOOLS_STOP_SIGNAL_H
#define FLAKEFALL_TOOLS_STOP_SIGNAL_H

#include <csignal>

namespace tools::desktop {

// The signal that asked the program to stop, 0 until one did.
extern volatile std::sig_atomic_t g_stopSignal;
// The handler CatchStopSignals (frontend.h) is given.
extern "C" void OnStopSignal(int signal);
// Throws the Failure that ends the run once a signal asked it to stop.
void StopIfAsked();

}  // namespace tools::desktop

#endif
