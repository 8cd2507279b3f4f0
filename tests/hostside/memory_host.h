// An in-memory host shared by the export tests of both targets: a screen
// size, pictures made by the test instead of files, and a log of every
// service call the plug-in made. Each AllocDIB gets a fresh pixel block that
// its FreeDIB releases, so unmatched or repeated releases show in the log.
#ifndef FLAKEFALL_HOSTSIDE_MEMORY_HOST_H
#define FLAKEFALL_HOSTSIDE_MEMORY_HOST_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flakefall.h"

namespace hostside {

// width * height pixels, lowest row first; the low three bytes of each value
// are the pixel's bytes in memory order.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  // Only claims its size: the record gets one pixel's block. Stands for a
  // picture too large for the plug-in's address space, which it must never
  // read (it cannot obtain a block to convert it into).
  bool claimOnly = false;
};

// A round flake on a `key` background: `core` inside half the radius, `rim`
// in the rest of the disc. From 2 pixels a side on, the bottom-left corner
// (the plug-in's colour key) lies outside the disc.
Picture RoundFlake(int32_t width, int32_t height, uint32_t key, uint32_t core, uint32_t rim);

struct HostLog {
  int windowSizeCalls = 0;
  std::vector<std::string> allocNames;
  std::vector<const DIBInfo *> allocRecords;
  std::vector<const DIBInfo *> freeRecords;
};

// Forgets pictures, log and open records; sets the screen size reported.
void ResetHost(int32_t screenWidth, int32_t screenHeight);
// AllocDIB of any other name leaves the record as the plug-in passed it, as a
// failed load would.
void AddPicture(const std::string &name, const Picture &picture);
const HostLog &Log();
// The size VelmGetWindowSize reports from now on, for a repeated Initialize.
void SetScreenSize(int32_t screenWidth, int32_t screenHeight);

// Runs inside every service call, for a host that calls back into the
// plug-in from there: after VelmGetWindowSize has written the size (info
// null), after AllocDIB has filled the record, before FreeDIB releases it.
// `service` is the name the plug-in looks up. Cleared by ResetHost.
using ServiceHook = std::function<void(const std::string &service, DIBInfo *info)>;
void SetServiceHook(ServiceHook hook);
// Empty when every AllocDIB record was released by exactly one FreeDIB of the
// same address and no other FreeDIB happened; otherwise what went wrong.
std::string UnbalancedRecords();

// The services themselves; host programs export them under the names the
// plug-in looks up.
void HostGetWindowSize(int32_t *width, int32_t *height);
void HostAllocDIB(DIBInfo *info, const char *name);
void HostFreeDIB(DIBInfo *info);

// The addresses a host program exports, for checks that need them
// (Initialize's seed comes from freeDIB). Null for a service left out.
struct ExportedServices {
  VelmGetWindowSizeFn getWindowSize = nullptr;
  AllocDIBFn allocDIB = nullptr;
  FreeDIBFn freeDIB = nullptr;
};

}  // namespace hostside

#endif
