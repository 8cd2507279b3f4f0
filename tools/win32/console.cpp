#include "console.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "text.h"

namespace win32 {
namespace {

bool g_collecting = false;

// A console the user looks at, rather than a file or a pipe.
bool IsConsole(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Nobody else on this console and a window to show it in: Windows opened it
// for this program alone, which is what a double-click or a drop on the exe
// does (a terminal under Wine gives no window).
bool AloneInConsoleWindow() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 && GetConsoleWindow() != nullptr;
}

}  // namespace

bool TextGoesToMessageBox() { return g_collecting; }

ConsoleOutput::ConsoleOutput() {
  const bool out = IsConsole(STD_OUTPUT_HANDLE);
  const bool err = IsConsole(STD_ERROR_HANDLE);
  if (!out && !err) return;  // both redirected: the caller reads them
  if (!AloneInConsoleWindow()) {
    // The text is UTF-8; a console shows it right only in that code page.
    consoleCodePage_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    return;
  }
  // An empty console window beside the preview's would only puzzle.
  if (const HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
  wchar_t folder[MAX_PATH];
  wchar_t name[MAX_PATH];
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"ffp", 0, name) == 0) return;
  collectPath_ = name;
  // Both streams append to one file, unbuffered, so the box shows the text
  // in the order it was written.
  if (out && _wfreopen(name, L"a", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (err && _wfreopen(name, L"a", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
  g_collecting = true;
}

ConsoleOutput::~ConsoleOutput() {
  // The console is the user's: leave it in the code page it had.
  if (consoleCodePage_ != 0) SetConsoleOutputCP(consoleCodePage_);
  if (!collectPath_.empty()) DeleteFileW(collectPath_.c_str());
  g_collecting = false;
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
    MessageBoxW(nullptr, Widen(text).c_str(), L"flakefall-preview", MB_OK | icon | MB_SETFOREGROUND);
  }
  return status;
}

}  // namespace win32
