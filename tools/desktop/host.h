// The host side of the binary contract: the loaded plug-in, and the three
// services its Initialize looks up in the executable. Loading a library and
// exporting names are the platform's part: each front end defines Plugin's
// constructor and destructor and DefaultPluginPath, and exports
// VelmGetWindowSize, AllocDIB and FreeDIB forwarding to the Host* functions.
#ifndef FLAKEFALL_TOOLS_HOST_H
#define FLAKEFALL_TOOLS_HOST_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_source.h"
#include "flake.h"
#include "flakefall.h"
#include "picture.h"
#include "types.h"

namespace tools::desktop {

// One loaded copy of the plug-in. Loading the same path twice gives the same
// copy (and the same state); a copy of the file at another path gives a new one.
class Plugin {
 public:
  // Throws std::runtime_error naming the path when it cannot be loaded
  // (each front end loads it its own way, with the header's loader).
  explicit Plugin(const std::filesystem::path &path);
  ~Plugin() { FlakefallUnload(&plugin_); }
  Plugin(const Plugin &) = delete;
  Plugin &operator=(const Plugin &) = delete;

  // Set the screen size first (SetHostScreen): the plug-in reads it here,
  // once.
  uint32_t Initialize() { return plugin_.Initialize(); }
  void Finalize() { plugin_.Finalize(); }
  void Draw(uint8_t *frame, const DrawRect &rect) { plugin_.Draw(frame, &rect); }
  // Sends a writable copy of text; returns the result cell (0 unless "n").
  int32_t Message(const std::string &text);
  int32_t Timer() { return plugin_.Timer(); }

 private:
  FlakefallPlugin plugin_{};
};

// The plug-in beside this executable, or where the build or `make install`
// puts it relative to the tool; if none exists, the first.
std::filesystem::path DefaultPluginPath();

// What VelmGetWindowSize reports.
void SetHostScreen(Size screen);
// Where AllocDIB looks names up; the source must outlive the plug-in's use.
void SetPictureSource(const FileSource *source);
// The first picture that AllocDIB could not load since the last call, as a
// message naming the file; empty if all loaded.
std::string TakePictureError();
// The most bytes a picture file may have: what its largest allowed size
// takes uncompressed at 4 bytes a pixel, and room for the file's own parts.
ReadLimit PictureReadLimit(const PictureLimit &limit);

// Reads a flake picture and makes it ready as AllocDIB does; its error is
// the whole message AllocDIB would give ("cannot load picture 'x.png' (...)").
// A file is decoded once until ForgetDecodedPictures (or the end of the run,
// SetPictureSource(nullptr)), however often it is named.
PreparedFlake LoadPreparedFlake(const FileSource &source, const std::string &name);
// A background picture file decoded (without its alpha, which a background
// does not use), or the whole message that says why not ("cannot load
// background 'sky.png' (...)"); kept the same way, so that checking a
// scene's backgrounds and then showing them decodes each file once.
struct LoadedBackground {
  RgbPicture picture;
  std::string error;
};
std::shared_ptr<const LoadedBackground> LoadBackground(const FileSource &source, const std::string &name);
void ForgetDecodedPictures();

// What is worth saying about the pictures AllocDIB loaded since the last
// call: warnings (a picture that will not look as meant) and notes (what the
// host did to one, for --verbose), each naming the picture.
struct PictureRemarks {
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};
PictureRemarks TakePictureRemarks();
// Pictures handed out by AllocDIB and not yet released by FreeDIB.
int OpenPictureCount();

// The services, for the platform's exports to call. Nothing unwinds out of
// them.
void HostWindowSize(int32_t *width, int32_t *height);
void HostAllocDIB(DIBInfo *info, const char *name);
void HostFreeDIB(DIBInfo *info);

}  // namespace tools::desktop

#endif
