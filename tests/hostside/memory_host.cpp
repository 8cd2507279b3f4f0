#include "memory_host.h"

#include <map>
#include <memory>
#include <utility>

#include "host_block.h"

namespace hostside {
namespace {

struct OpenRecord {
  std::unique_ptr<uint8_t[]> block;
};

struct Host {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  std::map<std::string, Picture> pictures;
  std::map<const DIBInfo *, OpenRecord> open;
  HostLog log;
  int strayFrees = 0;
  ServiceHook hook;
};

Host &TheHost() {
  static Host host;
  return host;
}

void RunHook(const char *service, DIBInfo *info) {
  // A copy: the hook may replace itself.
  const ServiceHook hook = TheHost().hook;
  if (hook) hook(service, info);
}

std::unique_ptr<uint8_t[]> MakeBlock(const Picture &picture) {
  if (picture.claimOnly) return std::unique_ptr<uint8_t[]>(new uint8_t[3]());
  std::unique_ptr<uint8_t[]> block(new uint8_t[HostBlockSize(picture.width, picture.height)]);
  WriteHostBlock(block.get(), picture.width, picture.height, picture.pixels.data());
  return block;
}

}  // namespace

Picture RoundFlake(int32_t width, int32_t height, uint32_t key, uint32_t core, uint32_t rim) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), key);
  // Integer geometry in doubled units so odd sizes have an exact centre.
  const int64_t radius = (width < height ? width : height) - 1;  // doubled, reaches the edge midpoints
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const int64_t dx = 2 * c - (width - 1);
      const int64_t dy = 2 * r - (height - 1);
      const int64_t d2 = dx * dx + dy * dy;
      if (d2 > radius * radius) continue;
      picture.pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)] =
          4 * d2 <= radius * radius ? core : rim;
    }
  }
  return picture;
}

void ResetHost(int32_t screenWidth, int32_t screenHeight) {
  Host &host = TheHost();
  host = Host{};
  host.screenWidth = screenWidth;
  host.screenHeight = screenHeight;
}

void AddPicture(const std::string &name, const Picture &picture) { TheHost().pictures[name] = picture; }

const HostLog &Log() { return TheHost().log; }

void SetScreenSize(int32_t screenWidth, int32_t screenHeight) {
  TheHost().screenWidth = screenWidth;
  TheHost().screenHeight = screenHeight;
}

void SetServiceHook(ServiceHook hook) { TheHost().hook = std::move(hook); }

std::string UnbalancedRecords() {
  const Host &host = TheHost();
  std::string problems;
  if (!host.open.empty()) {
    problems += std::to_string(host.open.size()) + " AllocDIB record(s) never released; ";
  }
  if (host.strayFrees != 0) {
    problems += std::to_string(host.strayFrees) + " FreeDIB call(s) of a record not open; ";
  }
  if (host.log.allocRecords.size() != host.log.freeRecords.size()) {
    problems += std::to_string(host.log.allocRecords.size()) + " AllocDIB but " +
                std::to_string(host.log.freeRecords.size()) + " FreeDIB; ";
  }
  return problems;
}

void HostGetWindowSize(int32_t *width, int32_t *height) {
  Host &host = TheHost();
  ++host.log.windowSizeCalls;
  *width = host.screenWidth;
  *height = host.screenHeight;
  RunHook("VelmGetWindowSize", nullptr);
}

void HostAllocDIB(DIBInfo *info, const char *name) {
  Host &host = TheHost();
  host.log.allocNames.emplace_back(name);
  host.log.allocRecords.push_back(info);
  OpenRecord &record = host.open[info];  // a second AllocDIB of an open record replaces its block
  const auto found = host.pictures.find(name);
  if (found != host.pictures.end()) {
    record.block = MakeBlock(found->second);
    info->width = found->second.width;
    info->height = found->second.height;
    info->hostWord = 0xC0FFEEu;
    info->bits = record.block.get();
  }
  RunHook("AllocDIB", info);
}

void HostFreeDIB(DIBInfo *info) {
  RunHook("FreeDIB", info);
  Host &host = TheHost();
  host.log.freeRecords.push_back(info);
  const auto found = host.open.find(info);
  if (found == host.open.end()) {
    ++host.strayFrees;
    return;
  }
  host.open.erase(found);  // the pixels go now: a later read is a use after free
}

}  // namespace hostside
