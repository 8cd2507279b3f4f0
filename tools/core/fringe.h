// A flake keyed by colour (no transparency in the file) whose edges were
// smoothed against that colour: the blended pixels are not the key, so the
// plug-in draws them, as a fringe of the key's hue around every flake.
//
//   std::string why = NearKeyWarning(picture);  // picture keyed at bottom-left
//   if (!why.empty()) warn("picture 'x.png' " + why);
#ifndef FLAKEFALL_TOOLS_FRINGE_H
#define FLAKEFALL_TOOLS_FRINGE_H

#include <string>

#include "picture.h"

namespace tools {

// Empty unless many visible pixels are near the key colour (the bottom-left
// pixel's) without being it; then a warning that says how many and what to
// do.
std::string NearKeyWarning(const RgbPicture &picture);

}  // namespace tools

#endif
