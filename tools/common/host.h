// The host side of the binary contract: loading the plug-in library, and the
// three services its Initialize looks up in this executable.
#ifndef FLAKEFALL_PREVIEW_HOST_H
#define FLAKEFALL_PREVIEW_HOST_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "files.h"
#include "flakefall.h"
#include "scene.h"

namespace preview {

// One loaded copy of the plug-in. Loading the same path twice gives the same
// copy (and the same state); a copy of the file at another path gives a new one.
class Plugin {
 public:
  // Throws std::runtime_error naming the path when it cannot be loaded.
  explicit Plugin(const std::filesystem::path &path);
  ~Plugin();
  Plugin(const Plugin &) = delete;
  Plugin &operator=(const Plugin &) = delete;

  // Set the screen size first (SetHostScreen): the plug-in reads it here,
  // once.
  uint32_t Initialize() { return initialize_(); }
  void Finalize() { finalize_(); }
  void Draw(uint8_t *frame, const DrawRect &rect) { draw_(frame, &rect); }
  // Sends a writable copy of text; returns the result cell (0 unless "n").
  int32_t Message(const std::string &text);
  int32_t Timer() { return timer_(); }

 private:
  void *handle_ = nullptr;
  InitializeFn initialize_ = nullptr;
  FinalizeFn finalize_ = nullptr;
  DrawFn draw_ = nullptr;
  MessageFn message_ = nullptr;
  TimerFn timer_ = nullptr;
};

// The plug-in beside this executable (found from /proc/self/exe), or where
// the build puts it relative to the tool; if neither exists, the first.
std::filesystem::path DefaultPluginPath();

// What VelmGetWindowSize reports.
void SetHostScreen(Size screen);
// Where AllocDIB looks names up; the source must outlive the plug-in's use.
void SetPictureSource(const FileSource *source);
// The first picture that AllocDIB could not load since the last call, as a
// message naming the file; empty if all loaded.
std::string TakePictureError();
// Pictures handed out by AllocDIB and not yet released by FreeDIB.
int OpenPictureCount();

}  // namespace preview

// Exported from the executable (it is linked with -rdynamic) for the plug-in
// to find by name.
extern "C" {
__attribute__((visibility("default"))) void VelmGetWindowSize(int32_t *width, int32_t *height);
__attribute__((visibility("default"))) void AllocDIB(DIBInfo *info, const char *name);
__attribute__((visibility("default"))) void FreeDIB(DIBInfo *info);
}

#endif
