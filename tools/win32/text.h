// UTF-8 on the inside, UTF-16 at the Windows API: the preview's options,
// scene lines and messages are UTF-8 strings on every platform, so the
// Windows front end converts at the edges and nowhere else.
//
//   std::vector<std::string> args = win32::Utf8Arguments();  // argv, UTF-8
//   SetWindowTextW(window, win32::Widen(title).c_str());
#ifndef FLAKEFALL_WIN32_TEXT_H
#define FLAKEFALL_WIN32_TEXT_H

#include <string>
#include <vector>

namespace win32 {

std::wstring Widen(const std::string &utf8);
std::string Narrow(const std::wstring &utf16);

// The program's arguments, argv[0] included, from GetCommandLineW: the
// narrow argv the C runtime offers is in the ANSI code page and loses every
// character outside it.
std::vector<std::string> Utf8Arguments();

// The last Windows error as a sentence, for messages; subject is what it is
// about, put where the system's text leaves a place for a name (%1).
std::string LastErrorText(const std::string &subject = {});

}  // namespace win32

#endif
