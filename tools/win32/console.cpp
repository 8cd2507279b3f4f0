#include "console.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "text.h"

namespace win32 {
namespace {

bool Leads(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

ConsoleOutput::ConsoleOutput() {
  const bool out = Leads(STD_OUTPUT_HANDLE);
  const bool err = Leads(STD_ERROR_HANDLE);
  // The text is UTF-8; a console shows it right only in that code page.
  consoleCodePage_ = GetConsoleOutputCP();
  if (consoleCodePage_ != 0) SetConsoleOutputCP(CP_UTF8);
  if (out && err) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    consoleCodePage_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
    return;
  }
  wchar_t folder[MAX_PATH];
  wchar_t name[MAX_PATH];
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"ffp", 0, name) == 0) return;
  collectPath_ = name;
  // Both streams append to one file, unbuffered, so the box shows the text
  // in the order it was written.
  if (!out && _wfreopen(name, L"a", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!err && _wfreopen(name, L"a", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

ConsoleOutput::~ConsoleOutput() {
  // The console is the user's: leave it in the code page it had.
  if (consoleCodePage_ != 0) SetConsoleOutputCP(consoleCodePage_);
  if (!collectPath_.empty()) DeleteFileW(collectPath_.c_str());
}

int ConsoleOutput::Finish(int status) {
  if (collectPath_.empty()) return status;
  std::fflush(stdout);
  std::fflush(stderr);
  std::ifstream in(collectPath_.c_str(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) {
    const UINT icon = status == 0 ? MB_ICONINFORMATION : MB_ICONERROR;
    MessageBoxW(nullptr, Widen(text).c_str(), L"flakefall-preview", MB_OK | icon);
  }
  return status;
}

}  // namespace win32
