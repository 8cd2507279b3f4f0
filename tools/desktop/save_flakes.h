// --save-flakes DIR: the flake pictures a scene loads, written as the engine
// will load them (flake.h's BmpFile) under the layers' names, so that a
// picture drawn with transparency becomes the keyed BMP a game ships. The
// pictures are those of the scene's last "i" line, or the built-in ones when
// it sends none; all are prepared before any is written.
//
//   const SavedFlakes saved = SaveFlakes(scene, files, "out", false);
//   for (const SceneError &e : saved.errors) report; // nothing was written
//   if (!saved.kept.empty()) ...  // near.bmp was there: nothing was written
#ifndef FLAKEFALL_TOOLS_SAVE_FLAKES_H
#define FLAKEFALL_TOOLS_SAVE_FLAKES_H

#include <string>
#include <vector>

#include "file_source.h"
#include "scene.h"

namespace tools::desktop {

struct SavedFlakes {
  std::vector<SceneError> errors;    // by the "i" line's number (0: the built-in scene)
  std::vector<SceneError> warnings;  // likewise
  std::vector<std::string> written;  // the files, in layer order
  std::vector<std::string> kept;     // there already, and not to be replaced
};

// Files there already are replaced only if replace is set: a near.bmp may
// be a person's own art. Throws std::runtime_error when a file cannot be
// written.
SavedFlakes SaveFlakes(const Scene &scene, const FileSource &files, const std::string &folder, bool replace);

// Why files a person may have made are kept, for every writer that keeps
// them (--write-default, --save-flakes): the first `named` of them by name,
// how many more, and that --force replaces them.
std::string KeptFilesProblem(const std::vector<std::string> &there, size_t named);

}  // namespace tools::desktop

#endif
