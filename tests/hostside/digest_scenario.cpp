#include "digest_scenario.h"

#include <cstdio>
#include <map>

#include "frame_digest.h"
#include "memory_host.h"

namespace hostside {
namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;
constexpr int kFrames = 48;

// Commands sent before a frame's tick: stop, refill, new parameters, clear,
// pause and resume, release and reload.
const std::map<int, std::vector<const char *>> &Events() {
  static const std::map<int, std::vector<const char *>> events = {
      {10, {"h"}},
      {18, {"f"}},
      {24, {"s,2,3,2,6,11"}},
      {30, {"e"}},
      {34, {"p"}},
      {37, {"r"}},
      {40, {"x"}},
      {41, {"i,near.bmp,middle.bmp,far.bmp", "f"}},
  };
  return events;
}

// A background in which every byte position differs from its neighbours, so
// a pixel written one byte off changes the digest.
std::vector<uint8_t> Background() {
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 600);
  return frame;
}

int32_t Send(const PluginApi &api, const char *text) { return hostside::Send(api.message, text, -1); }

std::string DrawDigest(const PluginApi &api, const DrawRect &rect) {
  std::vector<uint8_t> frame = Background();
  api.draw(frame.data(), &rect);
  return Hex64(Fnv1a64(frame.data(), frame.size()));
}

}  // namespace

std::vector<std::string> RunDigestScenario(const PluginApi &api,
                                           const std::function<uint32_t(uint32_t)> &chooseSeed) {
  ResetHost(kWidth, kHeight);
  // Widths 9, 7 and 5 give rows with 1, 3 and 1 fill bytes.
  AddPicture("near.bmp", RoundFlake(9, 9, 0x102030, 0xF8F4F0, 0xB0C8E0));
  AddPicture("middle.bmp", RoundFlake(7, 6, 0x102030, 0xE0E4E8, 0x90A0B8));
  AddPicture("far.bmp", RoundFlake(5, 5, 0x102030, 0xC0C0C8, 0x707888));

  std::vector<std::string> lines;
  const uint32_t seed = chooseSeed(api.initialize());
  lines.push_back("seed " + std::to_string(seed));

  Send(api, "s,3,2,-1,4,7");
  Send(api, "i,near.bmp,middle.bmp,far.bmp");
  Send(api, "f");
  for (int k = 0; k < kFrames; ++k) {
    const auto events = Events().find(k);
    if (events != Events().end()) {
      for (const char *text : events->second) Send(api, text);
    }
    api.timer();
    // A partial rectangle that wanders, and every eighth frame the corner.
    DrawRect part{10 + (k * 5) % 60, 5 + (k * 3) % 40, 0, 0};
    part.right = part.left + 90;
    part.bottom = part.top + 80;
    if (k % 8 == 7) part = {150, 100, kWidth, kHeight};
    const std::string full = DrawDigest(api, {0, 0, kWidth, kHeight});
    lines.push_back("frame " + std::to_string(k) + " live " + std::to_string(Send(api, "n")) + " full " +
                    full + " part " + DrawDigest(api, part));
  }
  api.finalize();
  return lines;
}

int PrintDigestScenario(const PluginApi &api, const std::function<uint32_t(uint32_t)> &chooseSeed) {
  for (const std::string &line : RunDigestScenario(api, chooseSeed)) std::printf("%s\n", line.c_str());
  const std::string problems = Problems();
  if (problems.empty()) return 0;
  std::fprintf(stderr, "host services: %s\n", problems.c_str());
  return 1;
}

}  // namespace hostside
