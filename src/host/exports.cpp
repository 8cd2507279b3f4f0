// The five exports a host calls, and the set-up that finds its services.
#define FLAKEFALL_API extern "C" FLAKEFALL_VISIBLE
#if defined(_WIN32)
#define FLAKEFALL_VISIBLE
#else
#define FLAKEFALL_VISIBLE __attribute__((visibility("default")))
#endif

#include "core/numeric.h"
#include "core/services.h"
#include "core/state.h"
#include "flakefall.h"
#include "host/commands.h"
#include "render/draw.h"
#include "sim/parameters.h"
#include "sim/tick.h"

namespace {

// A Finalize from inside a host service takes effect once the export that
// called the service is done with the blocks: only ever at the end of an
// outermost export, never from one called back inside a service.
void ReleaseIfFinalized() {
  if (g_state.inHostCall || !g_state.releasePending) return;
  g_state.releasePending = false;
  ReleaseAll();
}

}  // namespace

uint32_t FLAKEFALL_CALL Initialize(void) {
  if (g_state.inHostCall) return SeedFromAddress(g_state.freeDIB);
  // A repeated Initialize starts from no blocks: whatever the new screen
  // size, none is left that only "x" could release.
  ReleaseAll();
  const HostServices services = FindHostServices();
  if (services.getWindowSize != nullptr) CallGetWindowSize(services.getWindowSize);
  g_state.rowStride = static_cast<int32_t>(static_cast<uint32_t>(g_state.screenWidth) * 3u);
  g_state.allocDIB = services.allocDIB;
  g_state.freeDIB = services.freeDIB;
  BuildSineTable();
  DeriveSwayOffsets();  // the amplitudes may have come before the sines

  const uint32_t seed = SeedFromAddress(services.freeDIB);
  SeedRandom(seed);
  g_state.hostReady = services.getWindowSize != nullptr && services.allocDIB != nullptr &&
                      services.freeDIB != nullptr &&
                      UsableScreenSize(g_state.screenWidth, g_state.screenHeight);
  ReleaseIfFinalized();
  return seed;
}

void FLAKEFALL_CALL Finalize(void) {
  if (g_state.inHostCall) {
    g_state.releasePending = true;
    return;
  }
  ReleaseAll();
}

void FLAKEFALL_CALL Draw(uint8_t *frame, const DrawRect *rect) {
  if (g_state.inHostCall) return;
  // The host should keep the rectangle on the screen; one that strays is cut
  // to it instead of painting outside the frame. Rectangles on the screen
  // pass unchanged.
  DrawRect clipped = *rect;
  if (clipped.left < 0) clipped.left = 0;
  if (clipped.top < 0) clipped.top = 0;
  if (clipped.right > g_state.screenWidth) clipped.right = g_state.screenWidth;
  if (clipped.bottom > g_state.screenHeight) clipped.bottom = g_state.screenHeight;
  if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return;
  DrawFlakes(frame, &clipped);
}

void FLAKEFALL_CALL Message(char *text, int32_t *result) {
  // Inside a host service only "n" runs, since it only reads; every other
  // command may replace blocks that the waiting code holds.
  if (g_state.inHostCall && text[0] != 'n') return;
  RunCommand(text, result);
  ReleaseIfFinalized();
}

int32_t FLAKEFALL_CALL Timer(void) {
  if (g_state.inHostCall) return 1;
  return RunTick();
}
