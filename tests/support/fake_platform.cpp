/*
 * Serves blocks and host functions to the code under test and records how it uses them.
 * ObtainBlock and ReleaseBlock update one shared set of counts, an event log and a table of held
 * blocks, which the accessors in fake read. Failure settings steer later obtains until used up,
 * changed or reset.
 */
#include "fake_platform.h"

#include <cstdlib>
#include <map>

#include "platform/platform.h"

namespace fake {
namespace {

BlockCounts g_counts;
std::vector<BlockEvent> g_events;
std::map<const void *, size_t> g_held;  // live blocks and their sizes
int g_peak = 0;
int g_failures = 0;
size_t g_sizeLimit = 0;
// Built on first use, so a static initialiser in another file can register functions whatever the
// initialisation order.
std::map<std::string, void *> &Functions() {
  static std::map<std::string, void *> functions;
  return functions;
}

}  // namespace

void ResetPlatform() {
  g_counts = BlockCounts{};
  g_events.clear();
  // Blocks still held are forgotten, not freed: release them before a reset, or the later release
  // counts as bad.
  g_held.clear();
  g_peak = 0;
  g_failures = 0;
  g_sizeLimit = 0;
  Functions().clear();
}

const BlockCounts &Blocks() { return g_counts; }
const std::vector<BlockEvent> &BlockEvents() { return g_events; }
int LiveBlocks() { return g_counts.obtained - g_counts.released; }
int PeakLiveBlocks() { return g_peak; }
void FailNextObtains(int count) { g_failures = count; }
void LimitBlockSize(size_t bytes) { g_sizeLimit = bytes; }
void RegisterHostFunction(const std::string &name, void *function) { Functions()[name] = function; }

}  // namespace fake

void *FindHostFunction(const char *name) {
  auto found = fake::Functions().find(name);
  return found == fake::Functions().end() ? nullptr : found->second;
}

void *ObtainBlock(size_t size) {
  if (size == 0 || fake::g_failures > 0 || (fake::g_sizeLimit != 0 && size > fake::g_sizeLimit)) {
    // A zero or oversized request also uses up a pending failure: with two pending, it leaves one.
    if (fake::g_failures > 0) --fake::g_failures;
    ++fake::g_counts.failed;
    return nullptr;
  }
  void *block = std::calloc(1, size);
  if (block == nullptr) {
    ++fake::g_counts.failed;
    return nullptr;
  }
  ++fake::g_counts.obtained;
  fake::g_counts.lastSize = size;
  fake::g_events.push_back({fake::BlockEvent::kObtain, size, block});
  fake::g_held[block] = size;
  if (fake::LiveBlocks() > fake::g_peak) fake::g_peak = fake::LiveBlocks();
  return block;
}

void ReleaseBlock(void *block, size_t size) {
  if (block == nullptr) return;
  ++fake::g_counts.released;
  fake::g_events.push_back({fake::BlockEvent::kRelease, size, block});
  const auto held = fake::g_held.find(block);
  if (held == fake::g_held.end()) {
    ++fake::g_counts.badReleases;
    return;  // not ours to free
  }
  // A wrong size is only counted; free needs no size.
  if (held->second != size) ++fake::g_counts.badReleases;
  fake::g_held.erase(held);
  std::free(block);
}
