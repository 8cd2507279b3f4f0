#include "text.h"

#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>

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
  wchar_t *text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string message = length > 0 ? Narrow(std::wstring(text, length)) : std::string();
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  // Some texts leave a place for the name they are about ("Bad EXE format
  // for %1"); a bare %1 in a message would read as a fault of the tool.
  const std::string insert = subject.empty() ? std::string("it") : subject;
  for (size_t at = 0; (at = message.find("%1", at)) != std::string::npos; at += insert.size()) {
    message.replace(at, 2, insert);
  }
  return message.empty() ? "Windows error " + std::to_string(code) : message;
}

}  // namespace win32
