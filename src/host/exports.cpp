// The five exports a host calls, and the set-up that finds its services.
#define FLAKEFALL_API extern "C" FLAKEFALL_VISIBLE
#if defined(_WIN32)
#define FLAKEFALL_VISIBLE
#else
#define FLAKEFALL_VISIBLE __attribute__((visibility("default")))
#endif

#include "core/numeric.h"
#include "core/state.h"
#include "flakefall.h"
#include "host/commands.h"
#include "host/services.h"
#include "render/draw.h"
#include "sim/tick.h"

uint32_t FLAKEFALL_CALL Initialize(void) {
  const HostServices services = FindHostServices();
  if (services.getWindowSize != nullptr) {
    services.getWindowSize(&g_state.screenWidth, &g_state.screenHeight);
  }
  g_state.rowStride = static_cast<int32_t>(static_cast<uint32_t>(g_state.screenWidth) * 3u);
  g_state.allocDIB = services.allocDIB;
  g_state.freeDIB = services.freeDIB;
  BuildSineTable();

  const uint32_t seed = SeedFromAddress(services.freeDIB);
  SeedRandom(seed);
  g_state.hostReady = services.getWindowSize != nullptr && services.allocDIB != nullptr &&
                      services.freeDIB != nullptr &&
                      UsableScreenSize(g_state.screenWidth, g_state.screenHeight);
  return seed;
}

void FLAKEFALL_CALL Finalize(void) { ReleaseAll(); }

void FLAKEFALL_CALL Draw(uint8_t *frame, const DrawRect *rect) { DrawFlakes(frame, rect); }

void FLAKEFALL_CALL Message(char *text, int32_t *result) { RunCommand(text, result); }

int32_t FLAKEFALL_CALL Timer(void) { return RunTick(); }
