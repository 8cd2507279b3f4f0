// What --help teaches: the text after the options (the scene format, the
// plug-in's commands, the outputs, the window's keys, examples) and the
// option descriptions that name files, in the words of the platform the
// tool runs on. One text for both platforms; PlatformWords holds what
// differs (the program's name, the folder separator, what the shell does to
// % and #, the outputs the build has).
//
//   UsePlatformWords(kWindowsWords);  // once, before the command line is read
//   app.footer(HelpFooter());
#ifndef FLAKEFALL_TOOLS_HELP_H
#define FLAKEFALL_TOOLS_HELP_H

#include <string>
#include <string_view>

namespace preview {

struct PlatformWords {
  const char *program;  // as typed at the prompt
  const char *plugin;   // the plug-in's file name
  char separator;       // between folders, as the platform writes it
  bool webp;            // animated WebP output and --quality exist
  const char *shell;    // where the examples are typed
  // How the platform moves the host's FreeDIB, which seeds the plug-in, and
  // how to hold it still (empty if there is no way).
  const char *seedMoves;
  const char *seedHeld;
  // What a batch file does to %, if the platform has them.
  const char *percentInScripts;
  // Where the lines in force go on closing, besides the output.
  const char *linesOnClosing;
};

extern const PlatformWords kLinuxWords;
extern const PlatformWords kWindowsWords;

// The words in use; kLinuxWords until told otherwise.
void UsePlatformWords(const PlatformWords &words);
const PlatformWords &Words();

// A path written with '/' in the platform's own separator.
std::string NativePath(std::string_view path);
// The characters a folder name given to -o may end in, for messages: "/",
// or "\ or /".
std::string FolderEndings();

// The one-paragraph description above the options.
std::string HelpDescription();
// The descriptions of -o and --plugin.
std::string OutputOptionHelp();
std::string PluginOptionHelp();
// The text after the options.
std::string HelpFooter();

}  // namespace preview

#endif
