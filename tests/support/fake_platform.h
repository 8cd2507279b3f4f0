// A platform layer for tests: blocks come from calloc (so the sanitizers see
// every overrun), every obtain and release is counted and logged in order,
// obtaining can be made to fail, and host functions are whatever the test
// registers.
#ifndef FLAKEFALL_TEST_FAKE_PLATFORM_H
#define FLAKEFALL_TEST_FAKE_PLATFORM_H

#include <cstddef>
#include <string>
#include <vector>

namespace fake {

struct BlockCounts {
  int obtained = 0;
  int released = 0;
  int failed = 0;
  // Releases of a block not held, or with another size than it was obtained
  // with (munmap needs the right one).
  int badReleases = 0;
  size_t lastSize = 0;
};

// One successful obtain or one release, in the order they happened.
struct BlockEvent {
  enum Kind { kObtain, kRelease } kind;
  size_t size;  // as obtained, or as the release passed it
  const void *block;
};

// Forgets counts, the event log, failure settings and registered functions.
void ResetPlatform();
const BlockCounts &Blocks();
const std::vector<BlockEvent> &BlockEvents();
// Blocks currently held by the plug-in, and the most it held at once.
int LiveBlocks();
int PeakLiveBlocks();
// The next `count` obtains fail (as if the page allocator said no).
void FailNextObtains(int count);
// Obtains of more than `bytes` fail; 0 lifts the limit.
void LimitBlockSize(size_t bytes);
void RegisterHostFunction(const std::string &name, void *function);

}  // namespace fake

#endif
