#include "host/services.h"

#include "platform/platform.h"

HostServices FindHostServices() {
  HostServices services;
  services.getWindowSize = reinterpret_cast<VelmGetWindowSizeFn>(FindHostFunction("VelmGetWindowSize"));
  services.allocDIB = reinterpret_cast<AllocDIBFn>(FindHostFunction("AllocDIB"));
  services.freeDIB = reinterpret_cast<FreeDIBFn>(FindHostFunction("FreeDIB"));
  return services;
}
