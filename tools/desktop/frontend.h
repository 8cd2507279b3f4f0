// What each front end adds to the shared core, besides the Plugin loading
// and the exported services that host.h lists: a window, whether progress
// may be drawn on stderr, the encoding of older text files, signals,
// process ids and where FreeDIB lies. ToolMain (app.h) calls these.
#ifndef FLAKEFALL_TOOLS_FRONTEND_H
#define FLAKEFALL_TOOLS_FRONTEND_H

#include <cstdint>
#include <optional>
#include <string>

#include "live.h"
#include "runner.h"

namespace preview {

// Plays the scene in a live window driven by a LiveSession; returns the "s"
// line in force when the window closed, empty if none was ever sent. Throws
// std::runtime_error if no window can be opened or a key name is unknown,
// SceneFailure if the scene fails.
std::string RunWindow(SceneRunner &runner, const WindowOptions &options);

// Whether stderr is a terminal, where a progress line may be redrawn.
bool StderrIsTerminal();

// Text that is not UTF-8 read in the platform's legacy encoding (the ANSI
// code page on Windows), as UTF-8, with the encoding's name for a message;
// nullopt where there is none to fall back on, or it does not fit either.
std::optional<std::string> FromLegacyEncoding(const std::string &text, std::string &encoding);
// Has handler called, instead of the process ending, on the signals that
// ask a program to stop: Ctrl-C, termination, the terminal closing.
void CatchStopSignals(void (*handler)(int));
// This process's id, and whether the process of an id is still running:
// the names of unfinished files carry it, so that a later run can tell
// which were left by a run that was killed.
int64_t ThisProcessId();
bool ProcessIsAlive(int64_t id);

// Makes the name FreeDIB, as the plug-in looks it up at Initialize, lead to
// a jump to the host's FreeDIB at the address whose low 32 bits are seed, so
// that the plug-in takes that seed. Empty when done (once per run, before the
// plug-in is initialised), else why that address cannot be had.
std::string PlaceFreeDIB(uint32_t seed);

}  // namespace preview

#endif
