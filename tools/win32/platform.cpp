// The Windows part of the host: flakefall.dll loaded with LoadLibraryExW and
// its exports found by the header's loader, the DLL found beside the
// executable, and the three services exported from the executable
// (undecorated cdecl, see the .def file) for the plug-in to find with
// GetProcAddress.
#include <windows.h>
// windows.h first: io.h adds the C runtime's view of the same handles.
#include <io.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "frontend.h"
#include "host.h"
#include "text.h"
// The header's loader, compiled here.
#define FLAKEFALL_LOADER_IMPLEMENTATION
#include "flakefall.h"

namespace preview {

Plugin::Plugin(const std::filesystem::path &path) {
  // The altered search path lets a plug-in named by --plugin find what sits
  // beside it rather than beside this program. Opened here (the header's
  // FlakefallLoad takes no wide path); the header's loader finds the exports.
  const std::string name = path.u8string();
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, path.is_absolute() ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (module == nullptr) {
    throw std::runtime_error("cannot load plug-in " + name + ": " + win32::LastErrorText(name) +
                             " (--plugin takes the flakefall.dll of a bundle)");
  }
  if (!FlakefallFindExports(&plugin_, module, name.c_str())) {
    FreeLibrary(module);
    throw std::runtime_error(plugin_.error);
  }
}

std::filesystem::path DefaultPluginPath() {
  // Long paths: grow the buffer until the whole name fits.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return std::filesystem::path(L"flakefall.dll");
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / L"flakefall.dll";
}

bool StderrIsTerminal() {
  // A console has a mode; a file or pipe has none.
  const auto error = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  return error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) != 0;
}

std::optional<std::string> FromLegacyEncoding(const std::string &text, std::string &encoding) {
  // What Notepad saved as "ANSI" before it saved UTF-8.
  const UINT codePage = GetACP();
  if (codePage == CP_UTF8 || text.empty()) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  encoding = "the ANSI code page " + std::to_string(codePage);
  return win32::Narrow(wide);
}

void CatchStopSignals(void (*handler)(int)) {
  for (const int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, handler);
}

int64_t ThisProcessId() { return static_cast<int64_t>(GetCurrentProcessId()); }

bool ProcessIsAlive(int64_t id) {
  if (id <= 0 || id > UINT32_MAX) return false;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) != 0 && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace preview

extern "C" {
__declspec(dllexport) void __cdecl VelmGetWindowSize(int32_t *width, int32_t *height) {
  preview::HostWindowSize(width, height);
}
__declspec(dllexport) void __cdecl AllocDIB(DIBInfo *info, const char *name) {
  preview::HostAllocDIB(info, name);
}
__declspec(dllexport) void __cdecl FreeDIB(DIBInfo *info) { preview::HostFreeDIB(info); }
}
