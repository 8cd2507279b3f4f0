/*
 * Looks up the host's services by name and calls them with inHostCall set, so that re-entered
 * exports refuse or postpone work.
 */
#include "host/services.h"

#include "platform/platform.h"

HostServices FindHostServices() {
  HostServices services;
  services.getWindowSize = reinterpret_cast<VelmGetWindowSizeFn>(FindHostFunction("VelmGetWindowSize"));
  services.allocDIB = reinterpret_cast<AllocDIBFn>(FindHostFunction("AllocDIB"));
  services.freeDIB = reinterpret_cast<FreeDIBFn>(FindHostFunction("FreeDIB"));
  return services;
}

// Takes the pointer as an argument, since g_state keeps none for this service.
void CallGetWindowSize(VelmGetWindowSizeFn getWindowSize) {
  g_state.inHostCall = true;
  getWindowSize(&g_state.screenWidth, &g_state.screenHeight);
  g_state.inHostCall = false;
}

// Needs g_state.allocDIB non-null, which hostReady implies.
void CallAllocDIB(DIBInfo *info, const char *name) {
  g_state.inHostCall = true;
  g_state.allocDIB(info, name);
  g_state.inHostCall = false;
}

void CallFreeDIB(DIBInfo *info) {
  g_state.inHostCall = true;
  g_state.freeDIB(info);
  g_state.inHostCall = false;
}
