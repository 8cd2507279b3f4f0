// The whole of flakefall-preview but its platform part: the command line,
// loading the scene, the plug-in's lifetime, rendering to files or playing
// in the window. A front end's main is one line:
//
//   int main(int argc, char **argv) { return preview::ToolMain(argc, argv); }
//
// It links with the front end's definitions of what frontend.h and host.h
// leave to the platform.
#ifndef FLAKEFALL_TOOLS_APP_H
#define FLAKEFALL_TOOLS_APP_H

namespace preview {

// Returns the exit status; reports every problem on stderr.
int ToolMain(int argc, char **argv);

}  // namespace preview

#endif
