// What differs between the Linux and the Windows preview, in one record: the
// program's and the plug-in's names, the folder separator, what the shell
// does to %, and which outputs the build has (animated WebP or not). The
// outputs, their messages and --help all read Words().
//
//   UsePlatformWords(kWindowsWords);  // once, before the command line is read
//   if (Words().webp) ...             // offer NAME.webp
//   NativePath("frames/snow.png")     // "frames\snow.png" on Windows
#ifndef FLAKEFALL_TOOLS_PLATFORM_WORDS_H
#define FLAKEFALL_TOOLS_PLATFORM_WORDS_H

#include <string>
#include <string_view>
#include <system_error>

namespace tools::desktop {

struct PlatformWords {
  const char *program;  // as typed at the prompt
  const char *plugin;   // the plug-in's file name
  char separator;       // between folders, as the platform writes it
  bool webp;            // animated WebP output and --quality exist
  const char *shell;    // where the examples are typed
  // How the platform moves the host's FreeDIB, which seeds the plug-in.
  const char *seedMoves;
  // What a batch file does to %, if the platform has them.
  const char *percentInScripts;
  // Where the lines in force go on closing, besides the output.
  const char *linesOnClosing;
  // The exit status of a run stopped by Ctrl-C and the like, as the
  // platform's own programs report it; 0: 128 and the signal's number.
  int stopStatus;
  // What that status says, as the help's rows.
  const char *stoppedStatus;
  // Where one scene and one seed give the same frames, and where the range
  // of seeds is one that all can give (for --help).
  const char *seedSameFrames;
  const char *seedRangeMeets;
  // What the tool wants instead of a picture given as the scene.
  const char *sceneWanted;
  // What a build without WebP writes instead.
  const char *withoutWebP;
  // Whether the C library's error texts ("No such file or directory") are
  // the platform's own; on Windows they are not, and the tool says its own.
  bool libraryErrorTexts;
};

extern const PlatformWords kLinuxWords;
extern const PlatformWords kWindowsWords;

// The words in use; kLinuxWords until told otherwise.
void UsePlatformWords(const PlatformWords &words);
const PlatformWords &Words();

// A path written with '/' in the platform's own separator.
std::string NativePath(std::string_view path);
// Why a file operation failed, as the platform says it: the C library's
// text on Linux; on Windows the system's own (FormatMessage, for a Windows
// error code) or the tool's, never a POSIX text.
std::string ErrorWords(const std::error_code &error);
// The same for an errno value.
std::string ErrnoWords(int error);

// The characters a folder name given to -o may end in, for messages: "/",
// or "\ or /".
std::string FolderEndings();

}  // namespace tools::desktop

#endif
