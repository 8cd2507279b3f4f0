// Where a Windows GUI program's text goes. It has no console of its own, so
// at start:
//   - standard output and error already lead somewhere (redirected to a file
//     or pipe, or inherited from Wine's terminal): they are kept;
//   - else the program was started from a console (cmd.exe, PowerShell): it
//     writes there;
//   - else it was double-clicked: everything written is collected, and shown
//     in a message box when the program ends.
//
//   win32::ConsoleOutput output;     // first thing in main
//   ... std::cout / std::cerr / printf as anywhere ...
//   return output.Finish(status);    // shows the box if text was collected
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

  // True when text is collected for a message box rather than printed.
  bool Collecting() const { return !collectPath_.empty(); }
  // Shows what was collected, as an error if status is not 0; returns status.
  int Finish(int status);

 private:
  std::wstring collectPath_;
  unsigned consoleCodePage_ = 0;
};

}  // namespace win32

#endif
