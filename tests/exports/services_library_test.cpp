// libflakefall-host.so as a scripting host uses it, with callbacks missing
// or replaced: a missing service must act as a host without it would, and a
// replaced callback must never be called again, whatever replaces it. This
// program exports no services of its own: the plug-in finds only the
// library's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#define FLAKEFALL_LOADER_IMPLEMENTATION
#define FLAKEFALL_LOADER_STATIC
#include "flakefall.h"

namespace {

// The calls each of two hosts' callbacks received: the first host's set is
// replaced by the second's before the plug-in runs.
struct Calls {
  int size = 0;
  int alloc = 0;
  int free = 0;
};
std::array<Calls, 2> g_calls;

// Every picture is this one 4x4 white flake, bottom-left pixel (the key)
// black: nothing to free, so a host whose FreeDIB is missing loses nothing.
std::array<uint8_t, 4 * 4 * 3> g_flake;

template <int Host>
void Size(int32_t *width, int32_t *height) {
  ++g_calls[Host].size;
  *width = 320;
  *height = 200;
}
template <int Host>
void Alloc(DIBInfo *info, const char * /*name*/) {
  ++g_calls[Host].alloc;
  info->width = 4;
  info->height = 4;
  info->bits = g_flake.data();
}
template <int Host>
void Free(DIBInfo *info) {
  ++g_calls[Host].free;
  info->bits = nullptr;
}

using SetServicesFn = void (*)(VelmGetWindowSizeFn, AllocDIBFn, FreeDIBFn);

// The services library, loaded globally once as the host guide says.
SetServicesFn SetServices() {
  static void *const library = dlopen(FLAKEFALL_HOST_LIBRARY_PATH, RTLD_NOW | RTLD_GLOBAL);
  void *set = library != nullptr ? dlsym(library, "FlakefallHostSetServices") : nullptr;
  SetServicesFn function = nullptr;
  std::memcpy(&function, &set, sizeof function);
  return function;
}

void Send(const FlakefallPlugin &plugin, const char *command, int32_t *result) {
  std::string text = command;
  plugin.Message(text.data(), result);
}

// After Initialize: flakes of the one picture over the screen, then their
// count.
int32_t LiveFlakes(const FlakefallPlugin &plugin) {
  int32_t live = 0;
  Send(plugin, "s,2,2,0,1,5", &live);
  Send(plugin, "i,flake,flake,flake", &live);
  Send(plugin, "f", &live);
  plugin.Timer();
  Send(plugin, "n", &live);
  return live;
}

struct Case {
  const char *name;
  VelmGetWindowSizeFn size;  // the second host's, each maybe NULL
  AllocDIBFn alloc;
  FreeDIBFn free;
  bool snows;  // whether flakes fall at all
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ServicesLibraryTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    g_flake.fill(0xFF);
    std::memset(g_flake.data(), 0, 3);
    ASSERT_NE(SetServices(), nullptr) << FLAKEFALL_HOST_LIBRARY_PATH << ": " << dlerror();
    g_calls = {};
  }
};

// A fresh plug-in under the second set of callbacks: the first host's are
// never reached, a missing size leaves the plug-in inert (0 by 0), a
// missing AllocDIB leaves every layer without a picture, a missing FreeDIB
// frees nothing, and those given are used.
TEST_P(ServicesLibraryTest, OnlyTheCallbacksSetLastAreCalled) {
  const Case &c = GetParam();
  SetServices()(Size<0>, Alloc<0>, Free<0>);
  SetServices()(c.size, c.alloc, c.free);
  FlakefallPlugin plugin;
  ASSERT_TRUE(FlakefallLoad(&plugin, FLAKEFALL_LIBRARY_PATH)) << plugin.error;
  EXPECT_NE(plugin.Initialize(), 0u) << "the seed is the services library's FreeDIB";
  const int32_t live = LiveFlakes(plugin);
  plugin.Finalize();
  FlakefallUnload(&plugin);

  EXPECT_EQ(live > 0, c.snows) << live << " flakes";
  EXPECT_EQ(g_calls[0].size + g_calls[0].alloc + g_calls[0].free, 0)
      << "replaced callbacks were called: size " << g_calls[0].size << ", AllocDIB " << g_calls[0].alloc
      << ", FreeDIB " << g_calls[0].free;
  EXPECT_EQ(g_calls[1].size, c.size != nullptr ? 1 : 0);
  // Once the plug-in runs, each of the three layers' pictures is asked for
  // once and released once (also one that came back empty).
  EXPECT_EQ(g_calls[1].alloc, c.size != nullptr && c.alloc != nullptr ? 3 : 0);
  EXPECT_EQ(g_calls[1].free, c.size != nullptr && c.free != nullptr ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(SecondHost, ServicesLibraryTest,
                         ::testing::Values(Case{"AllThree", Size<1>, Alloc<1>, Free<1>, true},
                                           Case{"NoSize", nullptr, Alloc<1>, Free<1>, false},
                                           Case{"NoAllocDIB", Size<1>, nullptr, Free<1>, false},
                                           Case{"NoFreeDIB", Size<1>, Alloc<1>, nullptr, true},
                                           Case{"None", nullptr, nullptr, nullptr, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A script that restarts the plug-in after taking the size service away:
// the second Initialize finds none, so the plug-in is inert as on a fresh
// start, not left at the first host's 320x200.
TEST(ServicesLibrary, ARestartWithoutTheSizeServiceIsInert) {
  ASSERT_NE(SetServices(), nullptr) << FLAKEFALL_HOST_LIBRARY_PATH << ": " << dlerror();
  g_calls = {};
  SetServices()(Size<0>, Alloc<0>, Free<0>);
  FlakefallPlugin plugin;
  ASSERT_TRUE(FlakefallLoad(&plugin, FLAKEFALL_LIBRARY_PATH)) << plugin.error;
  plugin.Initialize();
  EXPECT_GT(LiveFlakes(plugin), 0);
  plugin.Finalize();
  SetServices()(nullptr, Alloc<1>, Free<1>);
  plugin.Initialize();
  EXPECT_EQ(LiveFlakes(plugin), 0);
  plugin.Finalize();
  FlakefallUnload(&plugin);
  EXPECT_EQ(g_calls[0].size, 1);
}

}  // namespace
