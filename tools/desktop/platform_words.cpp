#include "platform_words.h"

#include <algorithm>

#include "app.h"

namespace preview {

const PlatformWords kLinuxWords = {
    kToolName,
    "libflakefall.so",
    '/',
    true,
    "",
    "which moves from run to run",
    "run the tool with address randomisation off: setarch -R flakefall-preview ...",
    "",
    "",
    "  128+N  stopped by signal N (Ctrl-C, the terminal closing); nothing is left\n",
};

// Ctrl-C and Ctrl-Break come as the C library's SIGINT (2) and SIGBREAK (21);
// closing the console lets the program no time to clean up.
const PlatformWords kWindowsWords = {
    "flakefall-preview.exe",
    "flakefall.dll",
    '\\',
    false,
    "at the cmd or PowerShell prompt",
    "which Windows moves from run to run",
    "",
    "In a .bat file cmd reads every % itself: write each one twice there, as in -o snow-%%04d.png "
    "(typed at the prompt, snow-%04d.png).",
    "Without a console (started with a double-click) they are also left on the clipboard and shown "
    "in the closing message.",
    "  130    stopped by Ctrl-C (149: by Ctrl-Break); nothing is left\n"
    "         Closing the console window ends the program at once; the next run in\n"
    "         that folder removes the unfinished files it leaves.\n",
};

namespace {
const PlatformWords *g_words = &kLinuxWords;
}  // namespace

void UsePlatformWords(const PlatformWords &words) { g_words = &words; }
const PlatformWords &Words() { return *g_words; }

std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', Words().separator);
  return native;
}

std::string FolderEndings() {
  return Words().separator == '/' ? std::string("/") : std::string(1, Words().separator) + " or /";
}

}  // namespace preview
