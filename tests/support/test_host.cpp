#include "test_host.h"

#include <cstring>
#include <map>
#include <memory>

#include "core/state.h"
#include "fake_platform.h"
#include "host_block.h"

namespace testhost {
namespace {

struct HostPicture {
  Picture picture;
  std::vector<uint8_t> block;
};

std::map<std::string, HostPicture> g_pictures;
Calls g_calls;
Options g_options;

void GetWindowSize(int32_t *width, int32_t *height) {
  *width = g_options.screenWidth;
  *height = g_options.screenHeight;
}

void AllocDIBImpl(DIBInfo *info, const char *name) {
  ++g_calls.allocs;
  g_calls.allocNames.emplace_back(name);
  auto found = g_pictures.find(name);
  if (found == g_pictures.end()) return;
  HostPicture &host = found->second;
  info->width = host.picture.width;
  info->height = host.picture.height;
  info->hostWord = 0xC0FFEEu;
  info->bits = host.picture.withoutBits || host.block.empty() ? nullptr : host.block.data();
}

void FreeDIBImpl(DIBInfo *info) {
  ++g_calls.frees;
  g_calls.freedRecords.push_back(info);
}

std::vector<uint8_t> MakeBlock(const Picture &picture) {
  if (picture.width < 1 || picture.height < 1) return {};
  std::vector<uint8_t> block(hostside::HostBlockSize(picture.width, picture.height));
  hostside::WriteHostBlock(block.data(), picture.width, picture.height, picture.pixels.data());
  return block;
}

}  // namespace

Picture MakePicture(int32_t width, int32_t height, uint32_t key,
                    const std::vector<std::vector<uint32_t>> &others) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  if (width > 0 && height > 0)
    picture.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), key);
  for (const auto &other : others) {
    picture.pixels[other[1] * static_cast<size_t>(width) + other[0]] = other[2];
  }
  return picture;
}

void AddPicture(const std::string &name, const Picture &picture) {
  HostPicture &host = g_pictures[name];
  host.picture = picture;
  host.block = MakeBlock(picture);
}

const Calls &HostCalls() { return g_calls; }

uint32_t StartPlugin(const Options &options) {
  ReleaseAll();
  std::memset(static_cast<void *>(&g_state), 0, sizeof g_state);
  fake::ResetPlatform();
  g_pictures.clear();
  g_calls = Calls{};
  g_options = options;
  if (options.withWindowSize)
    fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&GetWindowSize));
  if (options.withAllocDIB) fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&AllocDIBImpl));
  if (options.withFreeDIB) fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&FreeDIBImpl));
  return Initialize();
}

int32_t Send(const std::string &text, int32_t cell) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  Message(buffer.data(), &cell);
  return cell;
}

std::vector<uint8_t> MakeFrame(uint8_t fill) {
  return std::vector<uint8_t>(
      static_cast<size_t>(g_options.screenWidth) * static_cast<size_t>(g_options.screenHeight) * 3, fill);
}

}  // namespace testhost
