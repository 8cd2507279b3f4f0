// Where the Windows preview's text goes. It is a console program, so that
// cmd.exe waits for it and %errorlevel% is its exit status; at start:
//   - standard output or error redirected to a file or pipe: kept as is;
//   - started from a console that others share (cmd.exe, PowerShell): the
//     text std::cout and std::cerr get (UTF-8) is written to it as UTF-16
//     with WriteConsoleW, which shows every character in any code page;
//   - alone on a console of its own (a double-click, a file dropped on the
//     exe): that console is hidden at once, everything written is collected,
//     and shown in a message box when the program ends.
//
//   win32::ConsoleOutput output;          // first thing in main
//   ... std::cout / std::cerr as anywhere ...
//   if (win32::TextGoesToMessageBox()) ...  // no console to read it in
//   return output.Finish(status);         // shows the box if text was collected
#ifndef FLAKEFALL_WIN32_CONSOLE_H
#define FLAKEFALL_WIN32_CONSOLE_H

#include <iosfwd>
#include <memory>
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
  // Each stream that goes to a console, and what it wrote to before.
  struct Redirected {
    std::ostream *stream;
    std::streambuf *before;
    std::unique_ptr<std::streambuf> console;
  };
  Redirected out_{};
  Redirected err_{};
};

// True while a ConsoleOutput collects the text for a message box: nobody
// reads a console, so what the user must keep needs another way out.
bool TextGoesToMessageBox();

}  // namespace win32

#endif
