// Native replay of the frame-digest scenario: the plug-in's code linked
// statically with the test platform layer, so that the generator can be put
// on the seed another target's run printed.
//
//   flakefall_digest_replay [--seed N]
//
// Without --seed the run keeps Initialize's own seed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "digest_scenario.h"
#include "fake_platform.h"
#include "linked_plugin.h"
#include "memory_host.h"
#include "seed_argument.h"

int main(int argc, char **argv) {
  bool haveSeed = false;
  uint32_t seed = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      if (!hostside::ParseSeed(argv[++i], seed)) {
        std::fprintf(stderr, "bad seed: %s\n", argv[i]);
        return 2;
      }
      haveSeed = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seed N]\n", argv[0]);
      return 2;
    }
  }

  fake::ResetPlatform();
  fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&hostside::HostGetWindowSize));
  fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&hostside::HostAllocDIB));
  fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&hostside::HostFreeDIB));

  const hostside::PluginApi api = LinkedPluginApi();
  const auto chooseSeed = [&](uint32_t initialized) {
    if (!haveSeed) return initialized;
    g_state.randomState = seed;
    return seed;
  };
  return hostside::PrintDigestScenario(api, chooseSeed);
}
