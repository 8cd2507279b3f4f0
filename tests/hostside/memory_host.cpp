/*
 * Plays the host in memory: one Host object holds the screen, the pictures, the records handed out
 * and the log that the services share. Send marks a text as in progress, and AllocDIB and FreeDIB
 * are checked against that text and the open records. Misuse is collected as text instead of
 * stopping the run, and Problems adds whatever is still unbalanced when it is called. Nothing here
 * locks, so one thread must do it all.
 */
#include "memory_host.h"

#include <cstring>
#include <map>
#include <utility>

#include "host_block.h"

namespace hostside {
namespace {

struct OpenRecord {
  std::unique_ptr<uint8_t[]> block;
  DIBInfo asLeft;  // the record as AllocDIB filled it
};

struct Text {
  const char *start;
  size_t length;
};

struct Host {
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  std::map<std::string, std::shared_ptr<const PreparedPicture>> pictures;
  // Keyed by the record's address, so a FreeDIB of a copy of the record counts as not open.
  std::map<const DIBInfo *, OpenRecord> open;
  std::vector<Text> texts;  // the Messages in progress, innermost last
  HostLog log;
  std::string problems;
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

void Report(const std::string &problem) {
  Host &host = TheHost();
  // The limit is tested before appending, so a plug-in that misbehaves endlessly cannot grow the
  // text without bound, and the first problems are the ones kept.
  if (host.problems.size() < 2000) host.problems += problem + "; ";
}

// Inside the innermost text, from byte 2 (the first name) to its end.
void CheckCalledFromMessage(const char *service, const char *name) {
  const Host &host = TheHost();
  if (host.texts.empty()) {
    Report(std::string(service) + " called outside Message");
    return;
  }
  const Text &text = host.texts.back();
  // The end is inclusive: an empty last name points at the terminating zero and still passes.
  if (name != nullptr && (name < text.start + 2 || name > text.start + text.length)) {
    Report(std::string("AllocDIB name outside the Message text: \"") + name + "\"");
  }
}

}  // namespace

Picture MakePicture(int32_t width, int32_t height, uint32_t key,
                    const std::vector<std::vector<uint32_t>> &others) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  if (width > 0 && height > 0) {
    picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), key);
  }
  for (const auto &other : others) {
    // Each entry needs three values, with column and row inside the picture; the index is not
    // checked.
    picture.pixels[other[1] * static_cast<size_t>(width) + other[0]] = other[2];
  }
  return picture;
}

Picture RoundFlake(int32_t width, int32_t height, uint32_t key, uint32_t core, uint32_t rim) {
  // For 16 x 16 the doubled radius is 15. The corner pixel has dx = dy = -15, so d2 = 450 exceeds
  // 225 and it stays key; column 7, row 7 gives d2 = 2 and becomes core.
  Picture picture = MakePicture(width, height, key);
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

// Only kPixels with both sides at least 1 and kOnePixel get bytes. The other cases leave the block
// empty, and HostAllocDIB later tells kNone from kEmpty by the picture's block kind.
std::shared_ptr<const PreparedPicture> Prepare(Picture picture) {
  auto prepared = std::make_shared<PreparedPicture>();
  const bool hasPixels = picture.block == PixelBlock::kPixels && picture.width >= 1 && picture.height >= 1;
  if (hasPixels) {
    prepared->block.resize(HostBlockSize(picture.width, picture.height));
    WriteHostBlock(prepared->block.data(), picture.width, picture.height, picture.pixels.data());
  } else if (picture.block == PixelBlock::kOnePixel) {
    prepared->block.assign(3, 0);
  }
  prepared->picture = std::move(picture);
  prepared->picture.pixels = {};
  return prepared;
}

void ResetHost(int32_t screenWidth, int32_t screenHeight) {
  Host &host = TheHost();
  // Also frees the blocks of records still open. Must not run from inside a Send, which pops its
  // entry from texts afterwards.
  host = Host{};
  host.screenWidth = screenWidth;
  host.screenHeight = screenHeight;
}

void SetScreenSize(int32_t screenWidth, int32_t screenHeight) {
  TheHost().screenWidth = screenWidth;
  TheHost().screenHeight = screenHeight;
}

void AddPicture(const std::string &name, const Picture &picture) {
  TheHost().pictures[name] = Prepare(picture);
}

void AddPicture(const std::string &name, std::shared_ptr<const PreparedPicture> picture) {
  TheHost().pictures[name] = std::move(picture);
}

// A reference to the live log: later calls add to it and ResetHost empties it, so copy what must
// outlast that.
const HostLog &Log() { return TheHost().log; }

std::string Problems() {
  const Host &host = TheHost();
  std::string problems = host.problems;
  if (!host.open.empty()) {
    problems += std::to_string(host.open.size()) + " AllocDIB record(s) never released; ";
  }
  // Catches what the open map cannot: a record allocated twice and freed once leaves nothing open,
  // yet the counts are 2 and 1.
  if (host.log.allocRecords.size() != host.log.freeRecords.size()) {
    problems += std::to_string(host.log.allocRecords.size()) + " AllocDIB but " +
                std::to_string(host.log.freeRecords.size()) + " FreeDIB; ";
  }
  return problems;
}

bool RecordsOpen() { return !TheHost().open.empty(); }

int32_t Send(MessageFn message, const std::string &text, int32_t cell, std::string *after) {
  std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
  std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
  Host &host = TheHost();
  // The length stops at the first zero byte, so a name beyond it is reported although the buffer
  // goes on.
  host.texts.push_back(Text{buffer.get(), std::strlen(buffer.get())});
  message(buffer.get(), &cell);
  // Popped only after Message returns, so a nested Send hands the checks back to the outer text.
  host.texts.pop_back();
  if (after != nullptr) after->assign(buffer.get(), text.size());
  return cell;
}

void SetServiceHook(ServiceHook hook) { TheHost().hook = std::move(hook); }

void HostGetWindowSize(int32_t *width, int32_t *height) {
  Host &host = TheHost();
  ++host.log.windowSizeCalls;
  *width = host.screenWidth;
  *height = host.screenHeight;
  RunHook("VelmGetWindowSize", nullptr);
}

void HostAllocDIB(DIBInfo *info, const char *name) {
  Host &host = TheHost();
  CheckCalledFromMessage("AllocDIB", name);
  // Stored as a copy, because the name points into a buffer that Send frees on return.
  host.log.allocNames.emplace_back(name);
  host.log.allocRecords.push_back(info);
  if (host.open.count(info) != 0) Report("AllocDIB of a record still open");
  // The entry is made even when the name is unknown, so a failed load needs its FreeDIB too.
  OpenRecord &record = host.open[info];
  record.block.reset();
  const auto found = host.pictures.find(name);
  if (found != host.pictures.end() && found->second != nullptr) {
    const PreparedPicture &prepared = *found->second;
    const size_t size = prepared.block.size();
    record.block.reset(new uint8_t[size]);
    // An empty vector may give a null pointer, which memcpy must not receive even for 0 bytes.
    if (size != 0) std::memcpy(record.block.get(), prepared.block.data(), size);
    host.log.bytesIssued += static_cast<int64_t>(size);
    info->width = prepared.picture.width;
    info->height = prepared.picture.height;
    info->hostWord = 0xC0FFEEu;
    info->bits = prepared.picture.block == PixelBlock::kNone ? nullptr : record.block.get();
  }
  // Taken before the hook runs, so a change made by the hook is caught at FreeDIB as well. The
  // hook comes last because it may call back in and release this very record.
  record.asLeft = *info;
  RunHook("AllocDIB", info);
}

void HostFreeDIB(DIBInfo *info) {
  // Runs first, while the pixels still exist; the record is looked up only afterwards, since the
  // hook may change the open map.
  RunHook("FreeDIB", info);
  Host &host = TheHost();
  CheckCalledFromMessage("FreeDIB", nullptr);
  host.log.freeRecords.push_back(info);
  const auto found = host.open.find(info);
  if (found == host.open.end()) {
    Report("FreeDIB of a record not open");
    return;
  }
  const DIBInfo &left = found->second.asLeft;
  if (info->width != left.width || info->height != left.height || info->bits != left.bits ||
      info->hostWord != left.hostWord) {
    Report("FreeDIB of a record the plug-in altered");
  }
  host.open.erase(found);  // the pixels go now: a later read is a use after free
}

}  // namespace hostside
