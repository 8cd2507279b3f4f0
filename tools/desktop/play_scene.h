// The run itself: the plug-in loaded, the scene played through it into the
// outputs or the window, the plug-in finalised.
#ifndef FLAKEFALL_TOOLS_PLAY_SCENE_H
#define FLAKEFALL_TOOLS_PLAY_SCENE_H

#include <filesystem>

#include "load_scene.h"
#include "runner.h"
#include "settings.h"

namespace tools::desktop {

// Loads the plug-in and plays the scene through it into the outputs or the
// window; the plug-in is always finalised, and must give every picture back.
// Returns the exit status.
int PlayScene(const Settings &settings, const LoadedScene &loaded, const RunnerOptions &runnerOptions,
              const std::filesystem::path &pluginPath);

}  // namespace tools::desktop

#endif
