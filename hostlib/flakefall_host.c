/* libflakefall-host.so - the three host services for a program that cannot
   export them itself: a Python (ctypes) or Lua (LuaJIT FFI) game, or any
   host whose callbacks have no names. Linux only; no compiler needed to use
   it.

   The plug-in looks up VelmGetWindowSize, AllocDIB and FreeDIB by name among
   the process's global symbols when its Initialize runs. This library
   defines those three names and forwards each call to a function the script
   hands it:

       load this library with RTLD_GLOBAL, so that its names are global
         (ctypes: CDLL(path, mode=ctypes.RTLD_GLOBAL); LuaJIT: ffi.load(path, true))
       FlakefallHostSetServices(getWindowSize, allocDIB, freeDIB);
       load the plug-in, call its Initialize, send the script's commands ...
       call the plug-in's Finalize, and only then let go of this library
       and of the three callbacks.

   The plug-in keeps the addresses it found until Finalize and calls them on
   every "i": a callback freed or this library unloaded before then is a
   crash in "i". The seed Initialize returns is this library's FreeDIB
   address.

   Set the services before Initialize, from the thread that calls the
   plug-in: nothing here is locked.

   A service given as NULL (or before FlakefallHostSetServices) does what a
   host without it would get: the screen size is 0 by 0, so the plug-in
   stays inert; AllocDIB leaves the record empty, so that layer has no
   picture; FreeDIB does nothing. */
#include "flakefall.h"

#if defined(__GNUC__)
#define FLAKEFALL_HOST_EXPORT __attribute__((visibility("default")))
#else
#define FLAKEFALL_HOST_EXPORT
#endif

/* Where each service goes; all NULL until the script sets them. */
static struct {
  VelmGetWindowSizeFn getWindowSize;
  AllocDIBFn allocDIB;
  FreeDIBFn freeDIB;
} g_services;

/* Replaces all three at once: a script that forgets one sees it NULL, never
   a callback left from before. */
FLAKEFALL_HOST_EXPORT void FlakefallHostSetServices(VelmGetWindowSizeFn getWindowSize, AllocDIBFn allocDIB,
                                                    FreeDIBFn freeDIB) {
  g_services.getWindowSize = getWindowSize;
  g_services.allocDIB = allocDIB;
  g_services.freeDIB = freeDIB;
}

void VelmGetWindowSize(int32_t *width, int32_t *height) {
  /* 0 by 0 first: the cells may hold the size of an earlier Initialize. */
  *width = 0;
  *height = 0;
  if (g_services.getWindowSize != NULL) g_services.getWindowSize(width, height);
}

void AllocDIB(DIBInfo *info, const char *name) {
  if (g_services.allocDIB != NULL) g_services.allocDIB(info, name);
}

void FreeDIB(DIBInfo *info) {
  if (g_services.freeDIB != NULL) g_services.freeDIB(info);
}
