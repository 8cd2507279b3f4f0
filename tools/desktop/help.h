// What --help teaches: the text after the options (the scene format, the
// plug-in's commands, the outputs, the window's keys, examples) and the
// option descriptions that name files, in the words of the platform the
// tool runs on. One text for both platforms; PlatformWords
// (platform_words.h) holds what differs.
//
//   app.footer(HelpFooter());
#ifndef FLAKEFALL_TOOLS_HELP_H
#define FLAKEFALL_TOOLS_HELP_H

#include <string>
#include <string_view>

namespace tools::desktop {

// The one-paragraph description above the options.
std::string HelpDescription();
// The descriptions of -o and --plugin.
std::string OutputOptionHelp();
std::string PluginOptionHelp();
// The description of --seed, with its range.
std::string SeedOptionHelp();
// The text after the options.
std::string HelpFooter();

}  // namespace tools::desktop

#endif
