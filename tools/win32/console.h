// Where the Windows preview's text goes. It is a console program, so that
// cmd.exe waits for it and %errorlevel% is its exit status; at start:
//   - standard output or error redirected to a file or pipe: kept as is;
//   - started from a console that others share (cmd.exe, PowerShell): the
//     text is printed there, in UTF-8;
//   - alone on a console of its own (a double-click, a file dropped on the
//     exe): that console is hidden at once, everything written is collected,
//     and shown in a message box when the program ends.
//
//   win32::ConsoleOutput output;          // first thing in main
//   ... std::cout / std::cerr / printf as anywhere ...
//   if (win32::TextGoesToMessageBox()) ...  // no console to read it in
//   return output.Finish(status);         // shows the box if text was collected
#ifndef FLAKEFALL_WIN32_CONSOLE_H
#define FLAKEFALL_WIN32_CONSOLE_H

#include <string>

namespace win32 {

class ConsoleOutput {
 public:
  ConsoleOutput();
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput &) = delete;
  ConsoleOutput &operator=(const ConsoleOutput &) = delete;

  // Shows what was collected, as an error if status is not 0; returns status.
  int Finish(int status);

 private:
  std::wstring collectPath_;
  unsigned consoleCodePage_ = 0;
};

// True while a ConsoleOutput collects the text for a message box: nobody
// reads a console, so what the user must keep needs another way out.
bool TextGoesToMessageBox();

}  // namespace win32

#endif
