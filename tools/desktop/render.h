// Renders a scene into its outputs as fast as the plug-in and the encoders go.
#ifndef FLAKEFALL_TOOLS_RENDER_H
#define FLAKEFALL_TOOLS_RENDER_H

#include <functional>
#include <memory>
#include <vector>

#include "outputs.h"
#include "runner.h"

namespace tools::desktop {

// Called after every frame with the frames done so far.
using Progress = std::function<void(int64_t framesDone)>;

// Plays the whole scene into every sink, finishes them and, when all are
// complete, commits them; returns the number of frames. Throws SceneFailure
// or std::runtime_error, leaving the sinks uncommitted.
int64_t RenderScene(SceneRunner &runner, const std::vector<std::unique_ptr<FrameSink>> &sinks,
                    const Progress &progress = {});

}  // namespace tools::desktop

#endif
