// The five exports of the plug-in linked into this program, as the table a
// host gets from loading the library, for code that drives either.
#ifndef FLAKEFALL_TEST_LINKED_PLUGIN_H
#define FLAKEFALL_TEST_LINKED_PLUGIN_H

#include "flakefall.h"
#include "plugin_library.h"

inline hostside::PluginApi LinkedPluginApi() {
  hostside::PluginApi api;
  api.initialize = &Initialize;
  api.finalize = &Finalize;
  api.draw = &Draw;
  api.message = &Message;
  api.timer = &Timer;
  return api;
}

#endif
