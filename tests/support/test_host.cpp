/*
 * Puts the plug-in, the fake platform and the in-memory host back to a fresh start, and remembers
 * that start's options so that MakeFrame can size its frame by them.
 */
#include "test_host.h"

#include <cstring>

#include "core/state.h"
#include "fake_platform.h"

namespace testhost {
namespace {

Options g_options;

}  // namespace

uint32_t StartPlugin(const Options &options) {
  // Must come before the memset, which wipes the pointers to the blocks still held.
  ReleaseAll();
  std::memset(static_cast<void *>(&g_state), 0, sizeof g_state);
  fake::ResetPlatform();
  hostside::ResetHost(options.screenWidth, options.screenHeight);
  g_options = options;
  if (options.withWindowSize) {
    fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&hostside::HostGetWindowSize));
  }
  if (options.withAllocDIB) {
    fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&hostside::HostAllocDIB));
  }
  if (options.withFreeDIB) {
    fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&hostside::HostFreeDIB));
  }
  // The services must be registered by now, since Initialize looks them up.
  return Initialize();
}

int32_t Send(const std::string &text, int32_t cell, std::string *after) {
  return hostside::Send(&Message, text, cell, after);
}

std::vector<uint8_t> MakeFrame(uint8_t fill) {
  return std::vector<uint8_t>(
      static_cast<size_t>(g_options.screenWidth) * static_cast<size_t>(g_options.screenHeight) * 3, fill);
}

}  // namespace testhost
