// A scene to play: read from its file, a preset or the built-in scene,
// parsed, and its bad lines reported.
//
//   LoadedScene loaded = LoadScene("snow.scene", "");  // throws a Failure
//   Warn(PlaceOf(loaded, 4), "...");                   // "snow.scene:4: warning: ..."
#ifndef FLAKEFALL_TOOLS_LOAD_SCENE_H
#define FLAKEFALL_TOOLS_LOAD_SCENE_H

#include <string>

#include "file_source.h"
#include "scene.h"

namespace tools::desktop {

struct LoadedScene {
  std::string name;  // for messages
  FileSource files;  // where its picture names are looked up
  Scene scene;
};

// Reads and parses the scene file, the preset, or the built-in scene without
// either. The first bad lines are reported; then a Failure is thrown.
LoadedScene LoadScene(const std::string &path, const std::string &presetName);

// Where a message about a line of the scene points: "NAME:LINE", or the
// scene's name for line 0.
std::string PlaceOf(const LoadedScene &loaded, int line);

}  // namespace tools::desktop

#endif
