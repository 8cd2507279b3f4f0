// The fuzz driver's target when the plug-in is linked into the program: the
// fake platform supplies the services and the blocks (which inputs may make
// fail), every operation is followed by the state invariants, "n" must give
// the live count, Draw and a paused Timer must change nothing, and a work
// budget keeps each input within a few milliseconds. Used by the fuzzers and
// the native corpus replay.
#ifndef FLAKEFALL_FUZZ_IN_PROCESS_H
#define FLAKEFALL_FUZZ_IN_PROCESS_H

#include <cstdint>

#include "driver.h"

namespace fuzzing {

struct InProcessOptions {
  bool controlBlocks = true;  // inputs may make block obtains fail
  bool replaceSeed = false;   // put `seed` into the generator after Initialize
  uint32_t seed = 0;
};

// Flake updates, pixels and bytes one input may cost before its remaining
// work is skipped.
constexpr int64_t kWorkBudget = 300'000;

Target InProcessTarget(const InProcessOptions &options);

}  // namespace fuzzing

#endif
