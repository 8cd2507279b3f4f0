// A platform layer for tests: blocks come from calloc (so the sanitizers see
// every overrun), every obtain and release is counted, obtaining can be made
// to fail, and host functions are whatever the test registers.
#ifndef FLAKEFALL_TEST_FAKE_PLATFORM_H
#define FLAKEFALL_TEST_FAKE_PLATFORM_H

#include <cstddef>
#include <string>

namespace fake {

struct BlockCounts {
  int obtained = 0;
  int released = 0;
  int failed = 0;
  size_t lastSize = 0;
};

// Forgets counts, failure settings and registered functions.
void ResetPlatform();
const BlockCounts &Blocks();
// Blocks currently held by the plug-in.
int LiveBlocks();
// The next `count` obtains fail (as if the page allocator said no).
void FailNextObtains(int count);
// Obtains of more than `bytes` fail; 0 lifts the limit.
void LimitBlockSize(size_t bytes);
void RegisterHostFunction(const std::string &name, void *function);

}  // namespace fake

#endif
