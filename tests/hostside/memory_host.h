// The one in-memory host of every test, the fuzzer and the benchmarks, on
// both targets: a screen size, pictures made by the test instead of files,
// and a log of every service call the plug-in made. Each AllocDIB gets a
// fresh pixel block of exactly the size the layout needs (so a sanitizer sees
// any read past it) that its FreeDIB releases (so a later read is a use after
// free). Send runs Message on an exactly sized copy of its text and tells the
// host which text is in progress. Every check is always on: Problems() says
// what the plug-in did wrong.
//
//   hostside::ResetHost(640, 480);
//   hostside::AddPicture("near", hostside::RoundFlake(16, 16, key, core, rim));
//   ... register the three services, Initialize ...
//   hostside::Send(&Message, "i,near,near,near");
//   assert(hostside::Problems().empty());
#ifndef FLAKEFALL_HOSTSIDE_MEMORY_HOST_H
#define FLAKEFALL_HOSTSIDE_MEMORY_HOST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flakefall.h"

namespace hostside {

// What AllocDIB puts into the record's bits.
enum class PixelBlock {
  kPixels,    // the picture's pixels in host layout
  kNone,      // a null pointer
  kEmpty,     // a block of 0 bytes: any read of it is an overrun
  kOnePixel,  // 3 bytes, whatever the size claims: stands for a picture too
              // large for the plug-in's address space, which it must never
              // read (it cannot obtain a block to convert it into)
};

// width * height pixels, lowest row first; the low three bytes of each value
// are the pixel's bytes in memory order. The sides are put into the record
// as they are, also when below 1; then there are no pixels.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  PixelBlock block = PixelBlock::kPixels;
};

// A picture with every pixel `key` except those listed as (column, row, value).
Picture MakePicture(int32_t width, int32_t height, uint32_t key,
                    const std::vector<std::vector<uint32_t>> &others = {});

// A round flake on a `key` background: `core` inside half the radius, `rim`
// in the rest of the disc. From 2 pixels a side on, the bottom-left corner
// (the plug-in's colour key) lies outside the disc.
Picture RoundFlake(int32_t width, int32_t height, uint32_t key, uint32_t core, uint32_t rim);

// A picture with its host-layout pixel block made once, to be handed out to
// many hosts (the fuzzer keeps them between inputs).
struct PreparedPicture {
  Picture picture;             // its pixels dropped: the block holds them
  std::vector<uint8_t> block;  // cut right after the final pixel's third byte
};
std::shared_ptr<const PreparedPicture> Prepare(Picture picture);

struct HostLog {
  int windowSizeCalls = 0;
  std::vector<std::string> allocNames;
  std::vector<const DIBInfo *> allocRecords;
  std::vector<const DIBInfo *> freeRecords;
  int64_t bytesIssued = 0;  // pixel bytes copied into AllocDIB blocks
};

// Forgets pictures, log, open records, problems and the service hook; sets
// the screen size reported (any value, also unusable ones).
void ResetHost(int32_t screenWidth, int32_t screenHeight);
// The size the next VelmGetWindowSize reports, for a second Initialize.
void SetScreenSize(int32_t screenWidth, int32_t screenHeight);
// AllocDIB of any other name (or one added as null) leaves the record as the
// plug-in passed it, as a failed load would.
void AddPicture(const std::string &name, const Picture &picture);
void AddPicture(const std::string &name, std::shared_ptr<const PreparedPicture> picture);
const HostLog &Log();

// Empty when the plug-in used the services correctly: every AllocDIB record
// released by exactly one FreeDIB of the same, unaltered record; no FreeDIB of
// a record not open; no AllocDIB of a record still open; AllocDIB and FreeDIB
// only inside a Message sent with Send, and every name inside that text.
// Otherwise what went wrong, first problem first.
std::string Problems();
// True while some AllocDIB record still awaits its FreeDIB.
bool RecordsOpen();

// Message through `message` on an exactly sized, writable copy of `text`
// (the plug-in sees it up to its first zero byte). Returns the result cell,
// which starts at `cell`; `after`, when given, receives the text as the
// plug-in left it. Sends may nest (a service that calls back).
int32_t Send(MessageFn message, const std::string &text, int32_t cell, std::string *after = nullptr);

// Runs inside every service call, for a host that calls back into the
// plug-in from there: after VelmGetWindowSize has written the size (info
// null), after AllocDIB has filled the record, before FreeDIB releases it.
// `service` is the name the plug-in looks up. Cleared by ResetHost.
using ServiceHook = std::function<void(const std::string &service, DIBInfo *info)>;
void SetServiceHook(ServiceHook hook);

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
