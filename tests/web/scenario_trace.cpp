// Records the cross-target frame-digest scenario as a trace that another host
// can replay call for call: the native plug-in runs it (at a given seed) while
// every export call, every picture it was handed and every frame it painted
// is written down. The WebAssembly test replays the trace on the module and
// compares each result and frame byte for byte.
//
//   flakefall_scenario_trace --seed N OUTDIR
//
// writes OUTDIR/trace.json (the calls, the scenario's printed lines) and
// OUTDIR/trace.bin (the bytes: backgrounds, pictures, painted frames), which
// the JSON refers to as [offset, size].
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state.h"
#include "digest_scenario.h"
#include "fake_platform.h"
#include "flakefall.h"
#include "memory_host.h"
#include "seed_argument.h"

namespace {

using nlohmann::json;

// Filled by the recording host services and the Traced wrappers while the scenario runs, and read
// once at the end by main. The width and height are the last answer given to the plug-in, and
// TracedDraw sizes its frames by them.
struct Recorder {
  int32_t width = 0;
  int32_t height = 0;
  json calls = json::array();
  json pictures = json::object();
  std::vector<uint8_t> blob;
  // The [offset, size] of the background stored last, so that draws over the same background share
  // one copy in the blob.
  json lastBackground;
  std::vector<uint8_t> lastBackgroundBytes;
};
Recorder g_recorder;

// The blob only grows, so a reference handed out stays right: 100 bytes stored first give [0,
// 100], and 20 more give [100, 20].
json Store(const uint8_t *bytes, size_t size) {
  const size_t offset = g_recorder.blob.size();
  g_recorder.blob.insert(g_recorder.blob.end(), bytes, bytes + size);
  return json::array({offset, size});
}

void RecordGetWindowSize(int32_t *width, int32_t *height) {
  hostside::HostGetWindowSize(width, height);
  g_recorder.width = *width;
  g_recorder.height = *height;
}

// The picture is copied as soon as the host has filled it in, before the plug-in gets it. A
// picture that failed to load is not recorded, and a name already recorded keeps its first copy.
void RecordAllocDIB(DIBInfo *info, const char *name) {
  hostside::HostAllocDIB(info, name);
  if (info->bits == nullptr || info->width <= 0 || info->height <= 0 || g_recorder.pictures.contains(name))
    return;
  const size_t stride = FlakefallPictureStride(info->width);
  g_recorder.pictures[name] = {{"width", info->width},
                               {"height", info->height},
                               {"bits", Store(info->bits, stride * static_cast<size_t>(info->height))}};
}

// The seed returned here is left out of the call's record, because main's chooseSeed puts its own
// in place and writes that one at the top of the trace.
uint32_t TracedInitialize() {
  const uint32_t seed = Initialize();
  g_recorder.calls.push_back({{"call", "Initialize"}});
  return seed;
}

void TracedFinalize() {
  Finalize();
  g_recorder.calls.push_back({{"call", "Finalize"}});
}

int32_t TracedTimer() {
  const int32_t result = Timer();
  g_recorder.calls.push_back({{"call", "Timer"}, {"result", result}});
  return result;
}

// The result pointer is read after the call, so it must point at a real integer.
void TracedMessage(char *text, int32_t *result) {
  const std::string sent(text);  // "i" splits its text in place
  Message(text, result);
  g_recorder.calls.push_back({{"call", "Message"}, {"text", sent}, {"result", *result}});
}

// Draw paints over the background in the same buffer, so the background has to be saved before the
// call and the painted frame after it. At three bytes a pixel, a 640x480 screen takes 921600 bytes
// each time.
void TracedDraw(uint8_t *frame, const DrawRect *rect) {
  const size_t size = static_cast<size_t>(g_recorder.width) * static_cast<size_t>(g_recorder.height) * 3;
  // Comparing the sizes first keeps memcmp within the saved copy, which is empty before the first
  // draw.
  if (g_recorder.lastBackgroundBytes.size() != size ||
      std::memcmp(g_recorder.lastBackgroundBytes.data(), frame, size) != 0) {
    g_recorder.lastBackgroundBytes.assign(frame, frame + size);
    g_recorder.lastBackground = Store(frame, size);
  }
  Draw(frame, rect);
  g_recorder.calls.push_back({{"call", "Draw"},
                              {"rect", {rect->left, rect->top, rect->right, rect->bottom}},
                              {"background", g_recorder.lastBackground},
                              {"painted", Store(frame, size)}});
}

// The bytes go to a .partial name first and get the final name by a rename. The inner block ends
// before that, so the stream is closed by then.
bool WriteFile(const std::filesystem::path &path, const void *data, size_t size) {
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 || std::strcmp(argv[1], "--seed") != 0) {
    std::fprintf(stderr, "usage: %s --seed N OUTDIR\n", argv[0]);
    return 2;
  }
  uint32_t seed = 0;
  if (!hostside::ParseSeed(argv[2], seed)) {
    std::fprintf(stderr, "bad seed: %s\n", argv[2]);
    return 2;
  }
  const std::filesystem::path outdir = argv[3];

  // The recording services are registered before the scenario starts, since only calls that go
  // through them reach the trace.
  fake::ResetPlatform();
  fake::RegisterHostFunction("VelmGetWindowSize", reinterpret_cast<void *>(&RecordGetWindowSize));
  fake::RegisterHostFunction("AllocDIB", reinterpret_cast<void *>(&RecordAllocDIB));
  fake::RegisterHostFunction("FreeDIB", reinterpret_cast<void *>(&hostside::HostFreeDIB));

  hostside::PluginApi api;
  api.initialize = &TracedInitialize;
  api.finalize = &TracedFinalize;
  api.draw = &TracedDraw;
  api.message = &TracedMessage;
  api.timer = &TracedTimer;
  // Ignores the seed it is offered and sets the plug-in's generator directly, so that the run
  // depends on --seed alone.
  const auto chooseSeed = [&](uint32_t) {
    g_state.randomState = seed;
    return seed;
  };
  const std::vector<std::string> lines = hostside::RunDigestScenario(api, chooseSeed);

  const json trace = {{"seed", seed},
                      {"screen", {g_recorder.width, g_recorder.height}},
                      {"lines", lines},
                      {"pictures", g_recorder.pictures},
                      {"calls", g_recorder.calls}};
  const std::string text = trace.dump(1);
  std::error_code error;
  // An error here is not looked at: if the folder is missing, the first WriteFile fails and is
  // reported.
  std::filesystem::create_directories(outdir, error);
  // The bytes are written first, and a failure there skips the JSON that refers to them.
  if (!WriteFile(outdir / "trace.bin", g_recorder.blob.data(), g_recorder.blob.size()) ||
      !WriteFile(outdir / "trace.json", text.data(), text.size())) {
    std::fprintf(stderr, "flakefall_scenario_trace: cannot write the trace into %s\n", outdir.c_str());
    return 1;
  }
  return 0;
}
