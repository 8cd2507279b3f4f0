#include "host.h"

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "picture.h"

namespace preview {
namespace {

Size g_screen{640, 480};
const FileSource *g_source = nullptr;
std::string g_pictureError;
// Every block handed out, by its address, until FreeDIB returns it.
std::map<const uint8_t *, std::vector<uint8_t>> g_openPictures;
// Written into each record's host word; FreeDIB checks it.
constexpr uint32_t kHostWord = 0x464C4B46u;

template <typename Function>
Function Find(void *handle, const char *name, const std::filesystem::path &path) {
  void *address = dlsym(handle, name);
  if (address == nullptr) throw std::runtime_error(path.string() + " has no export " + name);
  return reinterpret_cast<Function>(address);
}

void AllocPicture(DIBInfo *info, const char *name) {
  // The plug-in uses whatever is left in the record: on failure leave it
  // empty, which it treats as a missing picture.
  *info = DIBInfo{};
  auto fail = [&](const std::string &why) {
    if (g_pictureError.empty()) {
      g_pictureError = "cannot load picture '" + std::string(name) + "' (" + why + ")";
    }
  };
  if (g_source == nullptr) return fail("no scene folder to look it up in");

  std::vector<uint8_t> file;
  std::string why;
  RgbPicture picture;
  if (!g_source->Read(name, file, why) || !DecodePicture(file, picture, why)) {
    return fail(g_source->Describe(name) + ": " + why);
  }
  DibPicture dib = ToDib(picture);
  info->width = dib.width;
  info->height = dib.height;
  info->hostWord = kHostWord;
  info->bits = dib.bits.data();
  g_openPictures.emplace(info->bits, std::move(dib.bits));
}

}  // namespace

Plugin::Plugin(const std::filesystem::path &path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error("cannot load plug-in " + path.string() + ": " + dlerror());
  try {
    initialize_ = Find<InitializeFn>(handle_, "Initialize", path);
    finalize_ = Find<FinalizeFn>(handle_, "Finalize", path);
    draw_ = Find<DrawFn>(handle_, "Draw", path);
    message_ = Find<MessageFn>(handle_, "Message", path);
    timer_ = Find<TimerFn>(handle_, "Timer", path);
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

Plugin::~Plugin() { dlclose(handle_); }

int32_t Plugin::Message(const std::string &text) {
  // "i" splits its names in place, so the plug-in gets its own copy.
  std::vector<char> writable(text.begin(), text.end());
  writable.push_back('\0');
  int32_t result = 0;
  message_(writable.data(), &result);
  return result;
}

std::filesystem::path DefaultPluginPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  for (const char *relative : {"libflakefall.so", FLAKEFALL_PLUGIN_FROM_TOOL}) {
    std::filesystem::path candidate = (folder / relative).lexically_normal();
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return folder / "libflakefall.so";
}

void SetHostScreen(Size screen) { g_screen = screen; }
void SetPictureSource(const FileSource *source) { g_source = source; }

std::string TakePictureError() { return std::exchange(g_pictureError, std::string()); }

int OpenPictureCount() { return static_cast<int>(g_openPictures.size()); }

}  // namespace preview

extern "C" void VelmGetWindowSize(int32_t *width, int32_t *height) {
  *width = preview::g_screen.width;
  *height = preview::g_screen.height;
}

extern "C" void AllocDIB(DIBInfo *info, const char *name) {
  // Nothing may unwind into the plug-in.
  try {
    preview::AllocPicture(info, name);
  } catch (const std::exception &e) {
    *info = DIBInfo{};
    if (preview::g_pictureError.empty()) {
      preview::g_pictureError = std::string("cannot load picture: ") + e.what();
    }
  }
}

extern "C" void FreeDIB(DIBInfo *info) {
  if (info->hostWord != preview::kHostWord) return;  // a record this host left empty
  preview::g_openPictures.erase(info->bits);
}
