// flakefall_seeded_preview: flakefall-preview's whole shared core with the
// plug-in's code linked in, its generator put on a given seed. The seed is
// the address of the host's FreeDIB, which differs between builds, so this
// is how a render by another build (the Windows preview under Wine, which
// prints its seed with -v) is repeated here to compare pixels.
//
//   flakefall_seeded_preview --seed 0x0041ca10 scene.scene -o frames/%04d.png
//
// Everything after the seed is flakefall-preview's command line; there is no
// window.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app.h"
#include "core/state.h"
#include "fake_platform.h"
#include "flakefall.h"
#include "frontend.h"
#include "host.h"
#include "seed_argument.h"
// The loader's FlakefallUnload, which finds no library to close here.
#define FLAKEFALL_LOADER_IMPLEMENTATION
#include "flakefall.h"

namespace {

uint32_t g_seed = 0;

uint32_t SeededInitialize() {
  ::Initialize();
  g_state.randomState = g_seed;
  return g_seed;
}

}  // namespace

namespace preview {

Plugin::Plugin(const std::filesystem::path & /*linked in*/) {
  plugin_.Initialize = &SeededInitialize;
  plugin_.Finalize = &::Finalize;
  plugin_.Draw = &::Draw;
  plugin_.Message = &::Message;
  plugin_.Timer = &::Timer;
}

// This executable holds the plug-in; the tool only checks that it exists.
std::filesystem::path DefaultPluginPath() { return "/proc/self/exe"; }

bool StderrIsTerminal() { return false; }

std::optional<std::string> FromLegacyEncoding(const std::string & /*text*/, std::string & /*encoding*/) {
  return std::nullopt;
}

void CatchStopSignals(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

// Its unfinished files never outlive it: a killed run is the real tools'.
int64_t ThisProcessId() { return 0; }
bool ProcessIsAlive(int64_t /*id*/) { return true; }

std::string RunWindow(SceneRunner & /*runner*/, const WindowOptions & /*options*/) {
  throw std::runtime_error("this build has no window; write files with -o");
}

}  // namespace preview

int main(int argc, char **argv) {
  if (argc < 3 || std::strcmp(argv[1], "--seed") != 0) {
    std::fprintf(stderr, "usage: %s --seed N [flakefall-preview options]\n", argv[0]);
    return 2;
  }
  if (!hostside::ParseSeed(argv[2], g_seed)) {
    std::fprintf(stderr, "bad seed: %s (0 to 4294967295, decimal or 0x hexadecimal)\n", argv[2]);
    return 2;
  }
  fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&preview::HostWindowSize));
  fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&preview::HostAllocDIB));
  fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&preview::HostFreeDIB));

  std::vector<char *> rest{argv[0]};
  rest.insert(rest.end(), argv + 3, argv + argc + 1);  // with argv's closing null
  return preview::ToolMain(argc - 2, rest.data());
}
