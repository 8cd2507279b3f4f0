// flakefall-preview: a host for the native plug-in that plays a scene into
// image files or a live window. See --help. The tool lives in tools/desktop;
// this folder holds its Linux part (platform.cpp, window.cpp).
#include "app.h"

int main(int argc, char **argv) { return tools::desktop::ToolMain(argc, argv); }
