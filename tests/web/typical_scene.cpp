// The benchmark's typical scene for the WebAssembly timing: loads it into the
// native plug-in exactly as the benchmark does, times the native Draw over the
// whole screen, and writes what another host needs to load the same scene
// (screen, pictures, commands) and the frame it must paint.
//
//   flakefall_typical_scene OUTDIR     writes OUTDIR/scene.json, scene.bin
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state.h"
#include "flakefall.h"
#include "scene.h"
#include "test_host.h"

namespace {

using nlohmann::json;

// The sprite block's pixels back as the 24-bit picture record they came from:
// the conversion keeps every byte.
std::vector<uint8_t> PictureBits(int layer) {
  const int32_t w = g_state.spriteWidth[layer];
  const int32_t h = g_state.spriteHeight[layer];
  const size_t stride = FlakefallPictureStride(w);
  std::vector<uint8_t> bits(stride * static_cast<size_t>(h), 0);
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const uint32_t pixel =
          g_state
              .spritePixels[layer][static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)];
      uint8_t *to = &bits[static_cast<size_t>(r) * stride + 3 * static_cast<size_t>(c)];
      to[0] = static_cast<uint8_t>(pixel);
      to[1] = static_cast<uint8_t>(pixel >> 8);
      to[2] = static_cast<uint8_t>(pixel >> 16);
    }
  }
  return bits;
}

// Nanoseconds of one full-screen Draw in the fastest of a few batches: on a
// shared machine other work only ever adds time.
double BestDrawNanoseconds(std::vector<uint8_t> &frame, const DrawRect &rect) {
  constexpr int kBatches = 25;
  constexpr int kDrawsPerBatch = 200;
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDrawsPerBatch; ++i) Draw(frame.data(), &rect);
    const auto end = std::chrono::steady_clock::now();
    batches.push_back(std::chrono::duration<double, std::nano>(end - start).count() / kDrawsPerBatch);
  }
  return *std::min_element(batches.begin(), batches.end());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const bench::SceneConfig &config = bench::Configs().front();
  bench::LoadPlugin(config);

  const std::vector<std::string> &names = testhost::Log().allocNames;
  if (names.size() != 3) {
    std::fprintf(stderr, "flakefall_typical_scene: the scene loaded %zu pictures, not 3\n", names.size());
    return 1;
  }
  std::vector<uint8_t> blob;
  json pictures = json::object();
  for (int layer = 0; layer < 3; ++layer) {
    const std::vector<uint8_t> bits = PictureBits(layer);
    pictures[names[static_cast<size_t>(layer)]] = {{"width", g_state.spriteWidth[layer]},
                                                   {"height", g_state.spriteHeight[layer]},
                                                   {"bits", {blob.size(), bits.size()}}};
    blob.insert(blob.end(), bits.begin(), bits.end());
  }

  std::vector<uint8_t> frame(static_cast<size_t>(config.width) * static_cast<size_t>(config.height) * 3, 0);
  const DrawRect rect{0, 0, config.width, config.height};
  Draw(frame.data(), &rect);
  const json painted = {blob.size(), frame.size()};
  blob.insert(blob.end(), frame.begin(), frame.end());
  const double nanoseconds = BestDrawNanoseconds(frame, rect);

  // The commands as LoadPlugin sends them, after Initialize.
  const json scene = {
      {"name", config.name},
      {"screen", {config.width, config.height}},
      {"commands", {config.parameters, "i," + names[0] + "," + names[1] + "," + names[2], "f"}},
      {"pictures", pictures},
      {"live", g_state.liveCount},
      {"painted", painted},
      {"nativeDrawNanoseconds", nanoseconds}};
  const std::filesystem::path outdir = argv[1];
  std::filesystem::create_directories(outdir);
  std::ofstream(outdir / "scene.bin", std::ios::binary)
      .write(reinterpret_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.size()));
  std::ofstream(outdir / "scene.json") << scene.dump(1);
  return 0;
}
