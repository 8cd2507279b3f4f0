/*
 * Exports the host services under plain C names, each passing straight on to the in-memory host,
 * and gives their addresses to checks that compare against them.
 */
#include "exported_services.h"

#if defined(_WIN32)
#define FLAKEFALL_HOST_EXPORT __declspec(dllexport)
#else
#define FLAKEFALL_HOST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

FLAKEFALL_HOST_EXPORT void FLAKEFALL_CALL VelmGetWindowSize(int32_t *width, int32_t *height) {
  hostside::HostGetWindowSize(width, height);
}

#if !defined(FLAKEFALL_HOST_WITHOUT_ALLOCDIB)
FLAKEFALL_HOST_EXPORT void FLAKEFALL_CALL AllocDIB(DIBInfo *info, const char *name) {
  hostside::HostAllocDIB(info, name);
}
#endif

FLAKEFALL_HOST_EXPORT void FLAKEFALL_CALL FreeDIB(DIBInfo *info) { hostside::HostFreeDIB(info); }

}  // extern "C"

namespace hostside {

ExportedServices ProgramServices() {
  // With AllocDIB compiled out, allocDIB keeps its null default, so the table agrees with what is
  // exported.
  ExportedServices services;
  services.getWindowSize = &VelmGetWindowSize;
#if !defined(FLAKEFALL_HOST_WITHOUT_ALLOCDIB)
  services.allocDIB = &AllocDIB;
#endif
  services.freeDIB = &FreeDIB;
  return services;
}

}  // namespace hostside
