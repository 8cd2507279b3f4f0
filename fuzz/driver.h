// Turns one fuzz input into calls on the five exports, the way a careless
// script and a sloppy host would: a screen size, the host services on offer,
// then a stream of operations (command texts, host pictures, ticks, draws,
// failing block obtains, a second Initialize, services that call back into
// any export, Finalize and Initialize included). The
// input format is in README.md; make_corpus.py writes the seeds.
//
// The same driver runs in three places: the libFuzzer targets (the plug-in
// linked in, its state checked after every operation), the native corpus
// replay and the Windows replay host (flakefall.dll under Wine). It checks
// what any host can see; a Target adds what only an in-process run can.
//
//   fuzzing::Target target = ...;
//   const uint64_t digest = fuzzing::RunInput(data, size, target);
#ifndef FLAKEFALL_FUZZ_DRIVER_H
#define FLAKEFALL_FUZZ_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "plugin_library.h"

namespace fuzzing {

// The host faults the plug-in must survive: a service that calls back into
// Message, Timer or Draw; rectangles that leave the screen; a repeated
// Initialize with an unusable screen or a missing service. Set to 0, those
// bytes decode to their harmless neighbours (a rectangle inside the screen, a
// usable size, a service that does not call back), for bisecting a finding.
// One switch for every build that decodes inputs (the fuzzers and both corpus
// replays), so that a corpus means the same everywhere.
#ifndef FLAKEFALL_FUZZ_HOST_FAULTS
#define FLAKEFALL_FUZZ_HOST_FAULTS 1
#endif
constexpr bool kHostFaultInputs = FLAKEFALL_FUZZ_HOST_FAULTS != 0;

// Work an operation is about to do, for the target to price.
struct Work {
  enum Kind {
    kOperation,  // the next operation of the input at all
    kFill,       // "f"
    kTick,       // one Timer
    kDraw,
    kInitialize,  // a second Initialize, with a fresh screen of this size
  } kind;
  DrawRect rect;  // kDraw: the rectangle clipped to the screen
  int32_t screenWidth;
  int32_t screenHeight;
};

// What the driver knows as the host, for the target's checks.
struct HostView {
  bool servicesOffered[3];     // VelmGetWindowSize, AllocDIB, FreeDIB
  bool usableScreen;           // the size reported last lies in 1 to 65535
  bool fieldBeyondLimit;       // a picture beyond the 16-bit field was handed out
  bool insideServiceCallback;  // the current call comes from a host service
  // A service called Finalize and the outermost export that called it has
  // returned: the plug-in must hold nothing now.
  bool releasedByService;
};

struct Target {
  // Called at the start of every input: a plug-in in its initial state (a
  // fresh state record, or the library loaded anew). Returns its exports.
  std::function<hostside::PluginApi()> reset;
  // Puts the services on offer for the next Initialize; null when the
  // target always offers all three (a program exports them).
  std::function<void(bool windowSize, bool allocDIB, bool freeDIB)> offerServices;
  // The seed Initialize returns when FreeDIB is on offer.
  uint32_t freeDIBSeed = 0;
  // The next `failures` obtains fail, obtains of more than `limit` bytes
  // fail (0: no limit; -1 for either: as it was); null when the target
  // cannot control its blocks.
  std::function<void(int failures, int64_t limit)> controlBlocks;
  // Whether this work may run (the input's budget); null: all may.
  std::function<bool(const Work &)> allow;
  // After Initialize returned (a replay may put another seed in place).
  std::function<void()> afterInitialize;
  // After every Message (text as sent, result cell), and around Timer and
  // Draw: checks of the plug-in's state.
  std::function<void(const std::string &text, int32_t cell, const HostView &)> afterMessage;
  std::function<void(bool isDraw, const HostView &)> beforeCall;
  std::function<void(bool wasDraw, const HostView &)> afterCall;
  // After every operation.
  std::function<void(const HostView &)> afterOperation;
};

// Runs one input; returns a digest of everything the host saw (every frame
// after Draw, every "n" result), for comparing targets.
// `digestFrames` false skips hashing the frames (the fuzzers need speed).
// Any broken expectation aborts with a message on stderr.
uint64_t RunInput(const uint8_t *data, size_t size, const Target &target, bool digestFrames);

}  // namespace fuzzing

#endif
