#include "render.h"

#include "picture.h"

namespace tools::desktop {

int64_t RenderScene(SceneRunner &runner, const std::vector<std::unique_ptr<FrameSink>> &sinks,
                    const Progress &progress) {
  std::vector<uint8_t> rgb;
  int64_t frames = 0;
  while (runner.NextFrame()) {
    FrameToRgb(runner.Frame(), runner.Screen(), rgb);
    for (const auto &sink : sinks) sink->Add(rgb, frames);
    ++frames;
    if (progress) progress(frames);
  }
  for (const auto &sink : sinks) sink->Finish(frames);
  // Only once every output is complete does any of them appear.
  for (const auto &sink : sinks) sink->Commit();
  return frames;
}

}  // namespace tools::desktop
