// The Linux part of the host: the plug-in loaded with the header's loader
// (dlopen) and found beside the executable through /proc/self/exe, and the
// three services exported from the executable (linked with -rdynamic) for
// the plug-in to find by name.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "frontend.h"
#include "host.h"
// The header's loader, compiled here.
#define FLAKEFALL_LOADER_IMPLEMENTATION
#include "flakefall.h"

namespace preview {

Plugin::Plugin(const std::filesystem::path &path) {
  if (!FlakefallLoad(&plugin_, path.c_str())) throw std::runtime_error(plugin_.error);
}

std::filesystem::path DefaultPluginPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  for (const char *relative : {"libflakefall.so", FLAKEFALL_PLUGIN_FROM_TOOL, FLAKEFALL_PLUGIN_INSTALLED}) {
    std::filesystem::path candidate = (folder / relative).lexically_normal();
    if (std::filesystem::exists(candidate)) return candidate;
  }
  return folder / "libflakefall.so";
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// File names here are bytes, mostly UTF-8: no other encoding to guess at.
std::optional<std::string> FromLegacyEncoding(const std::string & /*text*/, std::string & /*encoding*/) {
  return std::nullopt;
}

void CatchStopSignals(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, handler);
}

int64_t ThisProcessId() { return getpid(); }

bool ProcessIsAlive(int64_t id) {
  // EPERM: it runs, as another user.
  return id > 0 && id <= INT32_MAX && (kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

}  // namespace preview

extern "C" {
__attribute__((visibility("default"))) void VelmGetWindowSize(int32_t *width, int32_t *height) {
  preview::HostWindowSize(width, height);
}
__attribute__((visibility("default"))) void AllocDIB(DIBInfo *info, const char *name) {
  preview::HostAllocDIB(info, name);
}
__attribute__((visibility("default"))) void FreeDIB(DIBInfo *info) { preview::HostFreeDIB(info); }
}
