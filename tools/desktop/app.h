// The whole of flakefall-preview but its platform part: the command line,
// loading the scene, the plug-in's lifetime, rendering to files or playing
// in the window, each in a file named by its job (command_line, load_scene,
// output_checks, leftovers, play_scene; run.cpp lists the steps in their
// order). A front end's main is one line:
//
//   int main(int argc, char **argv) { return tools::desktop::ToolMain(argc, argv); }
//
// It links with the front end's definitions of what frontend.h and host.h
// leave to the platform.
#ifndef FLAKEFALL_TOOLS_APP_H
#define FLAKEFALL_TOOLS_APP_H

namespace tools::desktop {

// How messages, the window's title and --version name the tool.
constexpr const char *kToolName = "flakefall-preview";

// The exit statuses, as --help lists them: 0 when all went well; a run
// stopped by Ctrl-C gives what the platform's programs give
// (PlatformWords::stopStatus).
constexpr int kExitInput = 1;  // a file, a scene or a picture cannot be used
constexpr int kExitUsage = 2;  // the command line is wrong

// Returns the exit status; reports every problem on stderr.
int ToolMain(int argc, char **argv);

}  // namespace tools::desktop

#endif
