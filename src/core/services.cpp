#include "core/services.h"

#include "platform/platform.h"

HostServices FindHostServices() {
  HostServices services;
  services.getWindowSize = reinterpret_cast<VelmGetWindowSizeFn>(FindHostFunction("VelmGetWindowSize"));
  services.allocDIB = reinterpret_cast<AllocDIBFn>(FindHostFunction("AllocDIB"));
  services.freeDIB = reinterpret_cast<FreeDIBFn>(FindHostFunction("FreeDIB"));
  return services;
}

// Each call restores the guard rather than clearing it, so that it would
// still hold for the rest of an outer service call.
void CallGetWindowSize(VelmGetWindowSizeFn getWindowSize) {
  const bool outer = g_state.inHostCall;
  g_state.inHostCall = true;
  getWindowSize(&g_state.screenWidth, &g_state.screenHeight);
  g_state.inHostCall = outer;
}

void CallAllocDIB(DIBInfo *info, const char *name) {
  const bool outer = g_state.inHostCall;
  g_state.inHostCall = true;
  g_state.allocDIB(info, name);
  g_state.inHostCall = outer;
}

void CallFreeDIB(DIBInfo *info) {
  const bool outer = g_state.inHostCall;
  g_state.inHostCall = true;
  g_state.freeDIB(info);
  g_state.inHostCall = outer;
}
