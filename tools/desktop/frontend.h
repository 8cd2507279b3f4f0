// What each front end adds to the shared core, besides the Plugin loading
// and the exported services that host.h lists: a window, whether progress
// may be drawn on stderr, the encoding of older text files, signals,
// file locks, roots, and where FreeDIB lies. ToolMain (app.h) calls these.
#ifndef FLAKEFALL_TOOLS_FRONTEND_H
#define FLAKEFALL_TOOLS_FRONTEND_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "live.h"
#include "runner.h"

namespace tools::desktop {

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
// Locks on a file that every other run sees, whatever its process space or
// system (the Linux and the Windows preview on one folder, a container):
// they tell a live run's unfinished files from those a killed run left
// (unfinished_files.h). A handle is the open file, kNoLock for none; the
// locks go with the handle, and with the process.
using LockHandle = intptr_t;
constexpr LockHandle kNoLock = -1;
// Makes path as a new file (never one that is there, nor through a link)
// and holds exclusive locks on its bytes 0 and 1 (each its own), waiting
// while another run holds a lock on them. kNoLock when it cannot be made,
// with why in error (clash set when a file of that name is there).
LockHandle CreateLockFile(const std::filesystem::path &path, std::string &error, bool &clash);
// Lets go of one of the two bytes' locks.
void UnlockByte(LockHandle file, int byte);
void CloseLockFile(LockHandle file);
// Whether path still names the file open as handle.
bool LockFileIsAt(LockHandle file, const std::filesystem::path &path);
// Byte `byte` of the file at path: held by another (or the file cannot be
// read or locked, which counts the same), free, or no such file. When it is
// free and holding is given, a shared lock on it is taken and kept open in
// *holding, so that no run can make it its own meanwhile.
enum class LockProbe { kMissing, kHeld, kFree };
LockProbe ProbeLock(const std::filesystem::path &path, int byte, LockHandle *holding);

// The unfinished files' plain writes (pending_file.h). CreateNewFile makes
// path as a new file, open for writing: never one that is there, be it a
// file or a link planted at the name; -1 and errno when it cannot.
// WriteToFile is one write of at most 1 GiB, its count or -1 and errno.
int CreateNewFile(const std::filesystem::path &path);
std::ptrdiff_t WriteToFile(int file, const uint8_t *bytes, size_t size);
int CloseFile(int file);
// Marks a file unfinished where the system shows names that start with a
// dot (hidden, on Windows), or takes the mark off; elsewhere nothing.
void MarkUnfinished(const std::filesystem::path &path, bool unfinished);

// A folder that cannot be made because it is a root (a drive, a share, /):
// whether folder is one, and then why it is not there ("the drive Q: is
// not there", or the system's reason it cannot be reached).
bool IsFolderRoot(const std::filesystem::path &folder);
std::string MissingRootProblem(const std::filesystem::path &root);

// Makes the name FreeDIB, as the plug-in looks it up at Initialize, lead to
// a jump to the host's FreeDIB at the address whose low 32 bits are seed, so
// that the plug-in takes that seed. Empty when done (once per run, before the
// plug-in is initialised), else why that address cannot be had.
std::string PlaceFreeDIB(uint32_t seed);

}  // namespace tools::desktop

#endif
