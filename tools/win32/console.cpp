#include "console.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <streambuf>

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

// UTF-8 written to a console as UTF-16, a whole character at a time: the
// console's code page (CP_UTF8 included, on some systems) then does not
// matter.
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { Write(pending_.size()); }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending_ += traits_type::to_char_type(c);
    if (pending_.size() >= 4096) sync();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char *text, std::streamsize size) override {
    pending_.append(text, static_cast<size_t>(size));
    if (pending_.size() >= 4096) sync();
    return size;
  }
  int sync() override {
    Write(WholeCharacters());
    return 0;
  }

 private:
  // How much of the pending text ends on a whole UTF-8 character.
  size_t WholeCharacters() const {
    for (size_t back = 1; back <= 4 && back <= pending_.size(); ++back) {
      const auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? pending_.size() - back : pending_.size();
    }
    return pending_.size();
  }
  void Write(size_t bytes) {
    if (bytes == 0) return;
    const std::wstring wide = Widen(pending_.substr(0, bytes));
    DWORD written = 0;
    WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending_.erase(0, bytes);
  }

  HANDLE console_;
  std::string pending_;
};

}  // namespace

bool TextGoesToMessageBox() { return g_collecting; }

ConsoleOutput::ConsoleOutput() {
  const bool out = IsConsole(STD_OUTPUT_HANDLE);
  const bool err = IsConsole(STD_ERROR_HANDLE);
  if (!out && !err) return;  // both redirected: the caller reads them
  if (!AloneInConsoleWindow()) {
    const auto toConsole = [](Redirected &redirected, std::ostream &stream, DWORD which) {
      stream.flush();
      redirected.stream = &stream;
      redirected.console = std::make_unique<ConsoleBuffer>(GetStdHandle(which));
      redirected.before = stream.rdbuf(redirected.console.get());
    };
    if (out) toConsole(out_, std::cout, STD_OUTPUT_HANDLE);
    if (err) toConsole(err_, std::cerr, STD_ERROR_HANDLE);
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
  for (Redirected *redirected : {&out_, &err_}) {
    if (redirected->stream == nullptr) continue;
    redirected->stream->flush();
    redirected->stream->rdbuf(redirected->before);
  }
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
