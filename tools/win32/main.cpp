// flakefall-preview.exe: the preview on Windows, a console program that
// loads flakefall.dll from its own folder. The tool lives in tools/desktop;
// this folder holds its Windows part: the window, the plug-in loading, and
// the start-up below, which gives the shared core UTF-8 arguments and a
// place for its text (console.h).
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "console.h"
#include "platform_words.h"
#include "text.h"

int main() {
  // A missing or broken DLL is reported by the tool, not by a system dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // One frame pixel to one screen pixel on scaled displays, not a blurred
  // enlargement.
  SetProcessDPIAware();
  win32::ConsoleOutput output;
  tools::desktop::UsePlatformWords(tools::desktop::kWindowsWords);
  std::vector<std::string> arguments = win32::Utf8Arguments();
  // The usage line names the program, not the folder it was started from.
  if (arguments.empty()) arguments.emplace_back();
  arguments[0] = win32::Narrow(std::filesystem::path(win32::Widen(arguments[0])).filename().wstring());
  if (arguments[0].empty()) arguments[0] = "flakefall-preview.exe";
  // What every Windows program answers with its usage.
  for (size_t k = 1; k < arguments.size(); ++k) {
    if (arguments[k] == "/?") arguments[k] = "--help";
  }
  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return output.Finish(tools::desktop::ToolMain(static_cast<int>(arguments.size()), argv.data()));
}
