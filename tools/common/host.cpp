#include "host.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "fringe.h"
#include "picture.h"

namespace preview {
namespace {

Size g_screen = kDefaultScreen;
const FileSource *g_source = nullptr;
std::string g_pictureError;
PictureRemarks g_remarks;
// Every block handed out, by its address, until FreeDIB returns it.
std::map<const uint8_t *, std::vector<uint8_t>> g_openPictures;
// Written into each record's host word; FreeDIB checks it.
constexpr uint32_t kHostWord = 0x464C4B46u;

void AllocPicture(DIBInfo *info, const char *name) {
  // The plug-in uses whatever is left in the record: on failure leave it
  // empty, which it treats as a missing picture.
  *info = DIBInfo{};
  std::vector<uint8_t> file;
  RgbPicture picture;
  std::string message = "cannot load picture '" + ShownName(name) + "' (no scene folder to look it up in)";
  if (g_source == nullptr || !LoadFlakePicture(*g_source, name, file, picture, message)) {
    if (g_pictureError.empty()) g_pictureError = message;
    return;
  }
  const bool keyedByColour = picture.alpha.empty();
  FlakeReport report = PrepareFlake(file, picture);
  if (keyedByColour) {
    if (std::string fringe = NearKeyWarning(picture); !fringe.empty()) report.warnings.push_back(fringe);
  }
  const std::string shown = "picture '" + ShownName(name) + "'";
  for (const std::string &warning : report.warnings) g_remarks.warnings.push_back(shown + " " + warning);
  if (!report.note.empty()) g_remarks.notes.push_back(shown + ": " + report.note);
  DibPicture dib = ToDib(picture);
  info->width = dib.width;
  info->height = dib.height;
  info->hostWord = kHostWord;
  info->bits = dib.bits.data();
  g_openPictures.emplace(info->bits, std::move(dib.bits));
}

}  // namespace

ReadLimit PictureReadLimit(const PictureLimit &limit) {
  const uint64_t side = static_cast<uint64_t>(limit.maxSide);
  return {side * side * 4 / 8 * 9 + (uint64_t{1} << 20), limit.what};
}

bool LoadFlakePicture(const FileSource &source, const std::string &name, std::vector<uint8_t> &file,
                      RgbPicture &picture, std::string &message) {
  std::string why;
  try {
    if (source.Read(name, file, why, PictureReadLimit(kFlakePictureLimit)) &&
        DecodePicture(file, picture, why)) {
      return true;
    }
  } catch (const std::bad_alloc &) {
    why = "not enough memory to decode it";
  }
  // The name as written, and the path it stands for when that says more.
  const std::string path = source.Describe(name);
  message = "cannot load picture '" + ShownName(name) + "' (" + (path == ShownName(name) ? "" : path + ": ") +
            why + ")";
  return false;
}

int32_t Plugin::Message(const std::string &text) {
  // "i" splits its names in place, so the plug-in gets its own copy.
  std::vector<char> writable(text.begin(), text.end());
  writable.push_back('\0');
  int32_t result = 0;
  message_(writable.data(), &result);
  return result;
}

void SetHostScreen(Size screen) { g_screen = screen; }
void SetPictureSource(const FileSource *source) { g_source = source; }

std::string TakePictureError() { return std::exchange(g_pictureError, std::string()); }
PictureRemarks TakePictureRemarks() { return std::exchange(g_remarks, PictureRemarks{}); }

int OpenPictureCount() { return static_cast<int>(g_openPictures.size()); }

void HostWindowSize(int32_t *width, int32_t *height) {
  *width = g_screen.width;
  *height = g_screen.height;
}

void HostAllocDIB(DIBInfo *info, const char *name) {
  // Nothing may unwind into the plug-in.
  try {
    AllocPicture(info, name);
  } catch (const std::bad_alloc &) {
    *info = DIBInfo{};
    if (g_pictureError.empty())
      g_pictureError = "cannot load picture '" + ShownName(name) + "': not enough memory";
  } catch (const std::exception &e) {
    *info = DIBInfo{};
    if (g_pictureError.empty()) g_pictureError = std::string("cannot load picture: ") + e.what();
  }
}

void HostFreeDIB(DIBInfo *info) {
  if (info->hostWord != kHostWord) return;  // a record this host left empty
  g_openPictures.erase(info->bits);
}

}  // namespace preview
