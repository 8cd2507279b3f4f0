// The plug-in's side of the host's three services: finding them in the
// host's main program, and calling them behind the re-entry guard
// (inHostCall in the state record, which the exports read to refuse what a
// host must not do from inside a service). With them, the two rules that
// come from the host: the generator seed taken from FreeDIB's address, and
// the screen sizes the plug-in can use.
//
//   const HostServices services = FindHostServices();
//   if (services.getWindowSize != nullptr) CallGetWindowSize(services.getWindowSize);
//   ...
//   CallAllocDIB(&info, name);   // g_state.allocDIB, guarded
//   CallFreeDIB(&info);
#ifndef FLAKEFALL_SERVICES_H
#define FLAKEFALL_SERVICES_H

#include <stdint.h>

#include "core/state.h"
#include "flakefall.h"

struct HostServices {
  VelmGetWindowSizeFn getWindowSize;
  AllocDIBFn allocDIB;
  FreeDIBFn freeDIB;
};

// Each entry is null when the host does not export it.
HostServices FindHostServices();

// The host's services, called with inHostCall set (and put back as it was
// afterwards).
void CallGetWindowSize(VelmGetWindowSizeFn getWindowSize);
void CallAllocDIB(DIBInfo *info, const char *name);
void CallFreeDIB(DIBInfo *info);

// The generator seed from the FreeDIB address: its low 32 bits (all of them
// on 32-bit Windows).
inline uint32_t SeedFromAddress(FreeDIBFn freeDIB) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(freeDIB));
}

// Screens of 1 to 65535 pixels a side; flake positions are 16-bit.
inline bool UsableScreenSize(int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPosition && height <= kMaxPosition;
}

#endif
