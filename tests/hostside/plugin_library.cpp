/*
 * Loads the plug-in at run time, looks up its five exports by name and unloads it again, with the
 * platform differences kept in a few small helpers. Load and Unload report failure as text, empty
 * on success, and the destructor closes whatever is still loaded.
 */
#include "plugin_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostside {
namespace {

#if defined(_WIN32)
void *OpenLibrary(const std::string &path) { return reinterpret_cast<void *>(LoadLibraryA(path.c_str())); }
void *FindExport(void *handle, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void CloseLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
bool StillLoaded(const std::string &path) { return GetModuleHandleA(path.c_str()) != nullptr; }
std::string LastError() { return "Windows error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
void *OpenLibrary(const std::string &path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }
void *FindExport(void *handle, const char *name) { return dlsym(handle, name); }
void CloseLibrary(void *handle) { dlclose(handle); }
bool StillLoaded(const std::string &path) {
  // RTLD_NOLOAD gives a handle only if the library is resident, and that handle counts as a
  // reference; without the dlclose below, the test itself would keep the library loaded.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}
std::string LastError() {
  const char *error = dlerror();
  return error != nullptr ? error : "unknown error";
}
#endif

template <typename Function>
bool Bind(void *handle, const char *name, Function *function, std::string *missing) {
  *function = reinterpret_cast<Function>(FindExport(handle, name));
  // Names gather as "Draw, Timer", so one Load reports all the absent exports together.
  if (*function == nullptr) *missing += std::string(missing->empty() ? "" : ", ") + name;
  return *function != nullptr;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) CloseLibrary(handle_);
}

std::string PluginLibrary::Load(const std::string &path) {
  if (handle_ != nullptr) return "library already loaded";
  handle_ = OpenLibrary(path);
  if (handle_ == nullptr) return "cannot load " + path + ": " + LastError();
  path_ = path;
  std::string missing;
  Bind(handle_, "Initialize", &api_.initialize, &missing);
  Bind(handle_, "Finalize", &api_.finalize, &missing);
  Bind(handle_, "Draw", &api_.draw, &missing);
  Bind(handle_, "Message", &api_.message, &missing);
  Bind(handle_, "Timer", &api_.timer, &missing);
  // The library stays open even when exports are missing, until Unload or the destructor.
  return missing.empty() ? std::string() : path + " lacks the export(s) " + missing;
}

std::string PluginLibrary::Unload() {
  if (handle_ == nullptr) return {};
  CloseLibrary(handle_);
  handle_ = nullptr;
  // The old function pointers would lead into unmapped code, so they go back to their defaults.
  api_ = PluginApi{};
  return StillLoaded(path_) ? path_ + " stayed loaded after unloading" : std::string();
}

}  // namespace hostside
