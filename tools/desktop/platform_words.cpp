#include "platform_words.h"

#include <algorithm>

#include "app.h"

namespace tools::desktop {

const PlatformWords kLinuxWords = {
    kToolName,
    "libflakefall.so",
    '/',
    true,
    "",
    "which moves from run to run",
    "",
    "",
    0,
    "  128+N  stopped by signal N (Ctrl-C, the terminal closing); nothing is left\n",
    "here, in the other preview and on the page",
    "where both previews, the page and 32- and 64-bit hosts can all meet",
    "Give it a scene",
    "",
    true,
};

// Ctrl-C and Ctrl-Break come as the C library's SIGINT (2) and SIGBREAK (21);
// the run then ends with STATUS_CONTROL_C_EXIT, as a Windows program that
// Ctrl-C ends does. Closing the console lets the program no time to clean up.
const PlatformWords kWindowsWords = {
    "flakefall-preview.exe",
    "flakefall.dll",
    '\\',
    false,
    "at the cmd or PowerShell prompt",
    "which Windows moves from run to run",
    "In a .bat file cmd reads every % itself: write each one twice there, as in -o snow-%%04d.png "
    "(typed at the prompt, snow-%04d.png).",
    "Without a console (started with a double-click) they are also left on the clipboard and shown "
    "in the closing message.",
    static_cast<int>(0xC000013AU),
    "  -1073741510\n"
    "         stopped by Ctrl-C or Ctrl-Break (0xC000013A, STATUS_CONTROL_C_EXIT,\n"
    "         as cmd's %errorlevel% shows it); nothing is left. Closing the console\n"
    "         window ends the program at once; the next run in that folder\n"
    "         removes the unfinished files it leaves.\n",
    "on every run, with the 32-bit and the 64-bit DLL alike",
    "where 32- and 64-bit hosts can all meet",
    "Drop a scene file on flakefall-preview.exe instead, or name one at the prompt",
    "this Windows build writes no animated WebP (libwebp is not part of it); write a .png still or a PNG "
    "sequence such as frames\\snow-%04d.png, which any tool can turn into an animation",
    false,
};

namespace {
const PlatformWords *g_words = &kLinuxWords;
}  // namespace

// Keeps the address, not a copy, so words must outlive every later call to Words; a temporary
// would leave it dangling.
void UsePlatformWords(const PlatformWords &words) { g_words = &words; }
const PlatformWords &Words() { return *g_words; }

// Expects '/' in path: under the Windows words "frames/a.png" becomes "frames\a.png", under the
// Linux words it stays the same.
std::string NativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', Words().separator);
  return native;
}

std::string ErrorWords(const std::error_code &error) {
  if (Words().libraryErrorTexts) return error.message();
  // A Windows error code that has no POSIX meaning: the system's own text.
  const std::error_condition condition = error.default_error_condition();
  // Filesystem calls give system codes and errno gives generic ones; the default condition brings
  // both to the same POSIX values where a mapping exists, so one switch serves both.
  if (condition.category() != std::generic_category()) return error.message();
  switch (static_cast<std::errc>(condition.value())) {
    case std::errc::no_such_file_or_directory:
      return "no such file or folder";
    case std::errc::not_a_directory:
      return "a part of the path is a file, not a folder";
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
      return "access is denied";
    case std::errc::file_exists:
      return "a file of that name is there already";
    case std::errc::is_a_directory:
      return "it is a folder";
    case std::errc::no_space_on_device:
      return "the disk is full";
    case std::errc::read_only_file_system:
      return "the drive is read-only";
    case std::errc::filename_too_long:
      return "the name is too long";
    case std::errc::device_or_resource_busy:
    case std::errc::text_file_busy:
      return "it is in use by another program";
    case std::errc::directory_not_empty:
      return "the folder is not empty";
    case std::errc::invalid_argument:
      return "the name is not one Windows takes";
    case std::errc::too_many_files_open:
      return "too many files are open";
    case std::errc::io_error:
      return "the drive could not be read or written";
    default:
      return "error " + std::to_string(condition.value()) + " from the C library";
  }
}

// A generic code is its own condition, so an errno value always gets past the category test to the
// switch when the library's texts are not used.
std::string ErrnoWords(int error) { return ErrorWords(std::error_code(error, std::generic_category())); }

std::string FolderEndings() {
  // Both separators are named where they differ, matching what IsFolderTarget accepts.
  return Words().separator == '/' ? std::string("/") : std::string(1, Words().separator) + " or /";
}

}  // namespace tools::desktop
