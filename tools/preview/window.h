// The live SDL2 window: plays the scene, then keeps ticking, with keys that
// send commands and tune the five numbers of "s".
#ifndef FLAKEFALL_PREVIEW_WINDOW_H
#define FLAKEFALL_PREVIEW_WINDOW_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner.h"

namespace preview {

struct WindowOptions {
  int fps = 30;
  // Close by itself after this many frames (for scripts and tests).
  std::optional<int64_t> exitAfter;
  // SDL key names (like "Right" or "h") pressed once the scene has played.
  std::vector<std::string> keys;
};

// Returns the "s" line in force when the window closed, empty if none was
// ever sent. Throws std::runtime_error if no window can be opened or a key
// name is unknown, SceneFailure if the scene fails.
std::string RunWindow(SceneRunner &runner, const WindowOptions &options);

}  // namespace preview

#endif
