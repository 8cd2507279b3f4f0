// Decodes an animated WebP back into frames, for checking what was written.
#ifndef FLAKEFALL_PREVIEW_TEST_WEBP_READER_H
#define FLAKEFALL_PREVIEW_TEST_WEBP_READER_H

#include <webp/demux.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "preview_support.h"

namespace previewtest {

struct Animation {
  int width = 0;
  int height = 0;
  int loopCount = -1;
  std::vector<TestPicture> frames;
  std::vector<int> endTimes;  // milliseconds at which each frame ends
};

inline Animation ReadAnimation(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
  if (decoder == nullptr) throw std::runtime_error("not an animated WebP: " + path.string());
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  Animation animation;
  animation.width = static_cast<int>(info.canvas_width);
  animation.height = static_cast<int>(info.canvas_height);
  animation.loopCount = static_cast<int>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t *rgba = nullptr;
    int endTime = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &endTime)) break;
    TestPicture frame{animation.width, animation.height, {}};
    for (int i = 0; i < animation.width * animation.height; ++i) {
      const uint8_t *p = rgba + 4 * i;
      frame.pixels.push_back(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
    }
    animation.frames.push_back(std::move(frame));
    animation.endTimes.push_back(endTime);
  }
  WebPAnimDecoderDelete(decoder);
  return animation;
}

// The picture shown in each 1/fps slot of time. The encoder stores a run of
// identical frames as one longer frame; this undoes that.
inline std::vector<TestPicture> FramesAtRate(const Animation &animation, int fps) {
  std::vector<TestPicture> frames;
  if (animation.frames.empty()) return frames;
  const int64_t total = animation.endTimes.back();
  size_t shown = 0;
  for (int64_t k = 0; (2 * k + 1) * 1000 < 2 * total * fps; ++k) {
    const int64_t middle = (2 * k + 1) * 1000 / (2 * fps);  // the slot's middle, in ms
    while (shown + 1 < animation.frames.size() && animation.endTimes[shown] <= middle) ++shown;
    frames.push_back(animation.frames[shown]);
  }
  return frames;
}

}  // namespace previewtest

#endif
