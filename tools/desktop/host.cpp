#include "host.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "file_names.h"
#include "flake.h"
#include "picture.h"
#include "shown_text.h"

namespace tools::desktop {
namespace {

Size g_screen = kDefaultScreen;
const FileSource *g_source = nullptr;
std::string g_pictureError;
PictureRemarks g_remarks;
// Every block handed out, by its address, until FreeDIB returns it.
std::map<const uint8_t *, std::vector<uint8_t>> g_openPictures;
// Written into each record's host word; FreeDIB checks it.
constexpr uint32_t kHostWord = 0x464C4B46u;

// Each picture file is decoded once a run, however many lines name it: kept
// by the file it resolves to, its size and time (a changed file is decoded
// anew), and the name it is given by (which its messages say), up to a
// budget of decoded bytes.
std::map<std::string, PreparedFlake> g_decoded;
std::map<std::string, std::shared_ptr<const LoadedBackground>> g_backgrounds;
size_t g_decodedBytes = 0;
constexpr size_t kDecodedBudget = size_t{256} << 20;

// Empty when the file cannot be told apart (it is missing, say): then it is
// read and decoded each time, and says why it fails.
std::string DecodedKey(const FileSource &source, const std::string &name) {
  const std::filesystem::path path = source.PathOf(name);
  const std::string named = "\n" + name + "\n" + source.Describe(name);
  if (path.empty()) return "built-in" + named;
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (error || !std::filesystem::is_regular_file(file, error)) return {};
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return {};
  const auto time = std::filesystem::last_write_time(file, error);
  if (error) return {};
  return Utf8Name(file) + "\n" + std::to_string(size) + "\n" +
         std::to_string(time.time_since_epoch().count()) + named;
}

void AllocPicture(DIBInfo *info, const char *name) {
  // The plug-in uses whatever is left in the record: on failure leave it
  // empty, which it treats as a missing picture.
  *info = DIBInfo{};
  if (g_source == nullptr) {
    if (g_pictureError.empty()) {
      g_pictureError = "cannot load picture '" + ShownName(name) + "' (no scene folder to look it up in)";
    }
    return;
  }
  PreparedFlake flake = LoadPreparedFlake(*g_source, name);
  if (!flake.error.empty()) {
    if (g_pictureError.empty()) g_pictureError = flake.error;
    return;
  }
  for (std::string &warning : flake.warnings) g_remarks.warnings.push_back(std::move(warning));
  if (!flake.note.empty()) g_remarks.notes.push_back(std::move(flake.note));
  info->width = flake.dib.width;
  info->height = flake.dib.height;
  info->hostWord = kHostWord;
  info->bits = flake.dib.bits.data();
  g_openPictures.emplace(info->bits, std::move(flake.dib.bits));
}

}  // namespace

ReadLimit PictureReadLimit(const PictureLimit &limit) {
  const uint64_t side = static_cast<uint64_t>(limit.maxSide);
  return {side * side * 4 / 8 * 9 + (uint64_t{1} << 20), limit.what};
}

PreparedFlake LoadPreparedFlake(const FileSource &source, const std::string &name) {
  const std::string key = DecodedKey(source, name);
  if (const auto found = g_decoded.find(key); !key.empty() && found != g_decoded.end()) return found->second;
  std::vector<uint8_t> file;
  std::string why;
  PreparedFlake flake;
  try {
    if (source.Read(name, file, why, PictureReadLimit(kFlakePictureLimit))) {
      flake = PrepareFlakeFile(file, name);
      why = flake.error;
    }
  } catch (const std::bad_alloc &) {
    flake = {};
    why = "not enough memory to decode it";
  }
  if (!why.empty()) flake.error = CannotLoadPicture(name, source.Describe(name), why);
  if (!key.empty() && g_decodedBytes + flake.dib.bits.size() <= kDecodedBudget) {
    g_decodedBytes += flake.dib.bits.size();
    g_decoded.emplace(key, flake);
  }
  return flake;
}

std::shared_ptr<const LoadedBackground> LoadBackground(const FileSource &source, const std::string &name) {
  const std::string key = DecodedKey(source, name);
  if (const auto found = g_backgrounds.find(key); !key.empty() && found != g_backgrounds.end()) {
    return found->second;
  }
  auto loaded = std::make_shared<LoadedBackground>();
  std::vector<uint8_t> file;
  std::string why;
  try {
    if (source.Read(name, file, why, PictureReadLimit(kBackgroundLimit))) {
      DecodePicture(file, loaded->picture, why, kBackgroundLimit);
    }
  } catch (const std::bad_alloc &) {
    loaded->picture = {};
    why = "not enough memory to decode it";
  }
  if (!why.empty()) loaded->error = CannotLoadBackground(name, source.Describe(name), why);
  loaded->picture.alpha = {};
  const size_t bytes = loaded->picture.pixels.size();
  if (!key.empty() && g_decodedBytes + bytes <= kDecodedBudget) {
    g_decodedBytes += bytes;
    g_backgrounds.emplace(key, loaded);
  }
  return loaded;
}

int32_t Plugin::Message(const std::string &text) {
  // "i" splits its names in place, so the plug-in gets its own copy.
  std::vector<char> writable(text.begin(), text.end());
  writable.push_back('\0');
  int32_t result = 0;
  plugin_.Message(writable.data(), &result);
  return result;
}

void SetHostScreen(Size screen) { g_screen = screen; }
void SetPictureSource(const FileSource *source) {
  g_source = source;
  if (source == nullptr) ForgetDecodedPictures();
}

void ForgetDecodedPictures() {
  g_decoded.clear();
  g_backgrounds.clear();
  g_decodedBytes = 0;
}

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
    if (g_pictureError.empty()) {
      g_pictureError = "cannot load picture '" + ShownName(name) + "': not enough memory";
    }
  } catch (const std::exception &e) {
    *info = DIBInfo{};
    if (g_pictureError.empty()) g_pictureError = std::string("cannot load picture: ") + e.what();
  }
}

void HostFreeDIB(DIBInfo *info) {
  if (info->hostWord != kHostWord) return;  // a record this host left empty
  g_openPictures.erase(info->bits);
}

}  // namespace tools::desktop
