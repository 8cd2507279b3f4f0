// The live SDL2 window: the Linux face of LiveSession (live.h), which plays
// the scene and does what the keys say; this file opens the window, keeps
// the frame rate and maps SDL's key codes to the neutral key names.
#ifndef FLAKEFALL_PREVIEW_WINDOW_H
#define FLAKEFALL_PREVIEW_WINDOW_H

#include <SDL_keycode.h>

#include <optional>
#include <string>

namespace tools::desktop {

// The neutral name (keys.h) of an SDL key, if it has one.
std::optional<std::string> KeyName(SDL_Keycode key);

}  // namespace tools::desktop

#endif
