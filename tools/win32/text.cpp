#include "text.h"

#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>

#include "flakefall.h"

namespace win32 {

std::wstring Widen(const std::string &utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring &utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

namespace {

// cmd and .bat files pass a quoted folder as "out dir\", and the usual
// rules read its \" as a quote inside the name: `out dir"` and whatever
// follows. No Windows name holds a quote, so a \" that ends a quoted
// argument (space or end of line next) is read as the folder's backslash
// and the closing quote, as it was meant.
std::wstring WithFolderQuotesMended(const wchar_t *line) {
  std::wstring mended;
  bool quoted = false;
  size_t backslashes = 0;
  for (const wchar_t *at = line; *at != L'\0'; ++at) {
    if (*at == L'"') {
      const wchar_t next = at[1];
      if (backslashes % 2 == 1 && quoted && (next == L'\0' || next == L' ' || next == L'\t')) {
        mended += L'\\';
        quoted = false;
      } else if (backslashes % 2 == 0) {
        quoted = !quoted;
      }
    }
    backslashes = *at == L'\\' ? backslashes + 1 : 0;
    mended += *at;
  }
  return mended;
}

}  // namespace

std::vector<std::string> Utf8Arguments() {
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(WithFolderQuotesMended(GetCommandLineW()).c_str(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int k = 0; k < count; ++k) arguments.push_back(Narrow(wide[k]));
  LocalFree(wide);
  return arguments;
}

std::string LastErrorText(const std::string &subject) {
  const DWORD code = GetLastError();
  char text[1024];
  // Some texts leave a place for the name they are about ("Bad EXE format
  // for %1").
  const size_t length =
      FlakefallErrorText(code, CP_UTF8, subject.empty() ? "it" : subject.c_str(), text, sizeof text);
  return length > 0 ? std::string(text, length) : "Windows error " + std::to_string(code);
}

}  // namespace win32
