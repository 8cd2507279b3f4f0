// What must hold of the plug-in's state between any two export calls,
// whatever came before: checked by the robustness tests after each step and
// by the fuzzer after every operation.
//
//   const std::string broken = BrokenInvariant();
//   if (!broken.empty()) ... report it ...
#ifndef FLAKEFALL_TEST_STATE_INVARIANTS_H
#define FLAKEFALL_TEST_STATE_INVARIANTS_H

#include <string>

struct InvariantOptions {
  // A picture beyond the 16-bit field was loaded: the extents may exceed
  // 65535 (the motion is meaningless then, but memory must stay safe).
  bool fieldMayExceedLimit = false;
};

// Empty when every invariant holds; otherwise the first broken one, as the
// condition that failed. Reads g_state and the fake platform's block log.
std::string BrokenInvariant(const InvariantOptions &options = InvariantOptions{});

#endif
