// Loads the plug-in the way a host does (dlopen / LoadLibraryA) and finds its
// five exports by name.
#ifndef FLAKEFALL_HOSTSIDE_PLUGIN_LIBRARY_H
#define FLAKEFALL_HOSTSIDE_PLUGIN_LIBRARY_H

#include <string>

#include "flakefall.h"

namespace hostside {

struct PluginApi {
  InitializeFn initialize = nullptr;
  FinalizeFn finalize = nullptr;
  DrawFn draw = nullptr;
  MessageFn message = nullptr;
  TimerFn timer = nullptr;
};

class PluginLibrary {
 public:
  PluginLibrary() = default;
  PluginLibrary(const PluginLibrary &) = delete;
  PluginLibrary &operator=(const PluginLibrary &) = delete;
  ~PluginLibrary();

  // Empty on success, else why the library or an export could not be had.
  std::string Load(const std::string &path);
  // Unloads and confirms that the library left the process, so that the next
  // Load starts from a zero state. Empty on success.
  std::string Unload();
  const PluginApi &Api() const { return api_; }

 private:
  void *handle_ = nullptr;
  std::string path_;
  PluginApi api_;
};

}  // namespace hostside

#endif
