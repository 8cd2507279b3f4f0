/* check_host.c - the smallest complete flakefall host, and a check of the
   mistakes that leave the plug-in silently inert.

       flakefall-check-host [PLUGIN]

   loads the plug-in (default: flakefall.dll or libflakefall.so, found beside
   this program), runs a short script and says what Initialize found: which of
   the three services it reached, the seed, whether "i" asked for pictures,
   how many flakes "f" made and how many pixels one Draw painted. Exit status
   0 when the plug-in works with this host, 1 when it does not (with the
   likely cause), 2 when the plug-in cannot be loaded.

   To host the plug-in, copy the shape of this file:
   - Export the three services from the main program. Windows: from the .exe
     itself (not from a DLL), __declspec(dllexport) and cdecl, which keeps the
     names undecorated; or list them in a .def file. Linux: link with
     -rdynamic, or put them in a shared object loaded with RTLD_GLOBAL (one
     loaded RTLD_LOCAL hides them). Build with -DHOST_EXPORT= to see what
     happens when they are not exported.
   - Pass Message writable text, never a string literal: "i" writes into it.
   - Repaint the frame before every Draw: Draw paints flakes over whatever is
     in the buffer, it never clears it.
   - Call the exports from one thread, one at a time; each Timer call is one
     animation step. */
#include <stdio.h>
#include <string.h>

#include "flakefall.h"

#if defined(_WIN32)
#include <windows.h>
#define DEFAULT_PLUGIN "flakefall.dll"
#else
#include <dlfcn.h>
#define DEFAULT_PLUGIN "libflakefall.so"
#endif

#if defined(_WIN32)
#define EXPORT_HINT "Export them from the .exe: __declspec(dllexport), cdecl, or a .def file."
#else
#define EXPORT_HINT "Link the program with -rdynamic, or load the object that holds them RTLD_GLOBAL."
#endif

#ifndef HOST_EXPORT
#if defined(_WIN32)
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT __attribute__((visibility("default")))
#endif
#endif

enum { kWidth = 320, kHeight = 200, kPicture = 4 };

/* What the plug-in asked of this host. */
static struct { int sizeCalls, allocCalls, freeCalls; } g_asked;

/* One 4x4 white flake; the bottom-left pixel (the first in memory) is the
   transparent colour, black. Rows of 12 bytes are already a multiple of 4. */
static uint8_t g_flake[kPicture * kPicture * 3];
static uint8_t g_frame[kWidth * kHeight * 3];

HOST_EXPORT void FLAKEFALL_CALL VelmGetWindowSize(int32_t *width, int32_t *height) {
  g_asked.sizeCalls++;
  *width = kWidth;
  *height = kHeight;
}

HOST_EXPORT void FLAKEFALL_CALL AllocDIB(DIBInfo *info, const char *name) {
  (void)name; /* a real host loads the picture file of that name */
  g_asked.allocCalls++;
  memset(g_flake, 255, sizeof g_flake);
  memset(g_flake, 0, 3);
  info->width = kPicture;
  info->height = kPicture;
  info->hostWord = 0; /* for the host's own bookkeeping; never read */
  info->bits = g_flake;
}

HOST_EXPORT void FLAKEFALL_CALL FreeDIB(DIBInfo *info) {
  g_asked.freeCalls++;
  info->bits = NULL;
}

/* An export as a function pointer of no particular type; cast it to the
   type from flakefall.h. */
typedef void (*AnyFunction)(void);
static AnyFunction Find(void *library, const char *name) {
#if defined(_WIN32)
  return (AnyFunction)GetProcAddress((HMODULE)library, name);
#else
  void *address = dlsym(library, name);
  AnyFunction function;
  memcpy(&function, &address, sizeof function);
  return function;
#endif
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : DEFAULT_PLUGIN;
#if defined(_WIN32)
  void *library = (void *)LoadLibraryA(path);
#else
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
  InitializeFn initialize = NULL;
  MessageFn message = NULL;
  TimerFn timer = NULL;
  DrawFn draw = NULL;
  FinalizeFn finalize = NULL;
  if (library != NULL) {
    initialize = (InitializeFn)Find(library, "Initialize");
    message = (MessageFn)Find(library, "Message");
    timer = (TimerFn)Find(library, "Timer");
    draw = (DrawFn)Find(library, "Draw");
    finalize = (FinalizeFn)Find(library, "Finalize");
  }
  if (library == NULL) {
#if defined(_WIN32)
    fprintf(stderr, "check-host: cannot load %s (Windows error %lu)\n", path, (unsigned long)GetLastError());
#else
    fprintf(stderr, "check-host: cannot load %s (%s)\n", path, dlerror());
#endif
    return 2;
  }
  if (!initialize || !message || !timer || !draw || !finalize) {
    fprintf(stderr, "check-host: %s lacks some of the five flakefall exports\n", path);
    return 2;
  }

  const uint32_t seed = initialize();
  /* The seed is FreeDIB's address as the plug-in found it: 0 when not found. */
  const int freeFound = seed != 0 && seed == (uint32_t)(uintptr_t)&FreeDIB;

  /* Writable copies: "i" splits its text at the commas. */
  char settings[] = "s,2,2,0,1,5";
  char pictures[] = "i,flake,flake,flake";
  char fill[] = "f";
  char count[] = "n";
  int32_t live = 0;
  message(settings, &live);
  message(pictures, &live);
  message(fill, &live);
  message(count, &live);

  memset(g_frame, 0x40, sizeof g_frame); /* the host's own scene */
  timer();
  draw(g_frame, &(DrawRect){0, 0, kWidth, kHeight});
  long painted = 0;
  for (size_t i = 0; i < sizeof g_frame; i += 3) painted += g_frame[i] != 0x40;
  finalize();

  printf("check-host: %s\n", path);
  printf("  VelmGetWindowSize  %s\n", g_asked.sizeCalls ? "found (called by Initialize)" : "NOT found");
  printf("  FreeDIB            %s (seed 0x%08lx)\n", freeFound ? "found" : "NOT found", (unsigned long)seed);
  printf("  AllocDIB           %s (called %d times by \"i\", FreeDIB %d times)\n",
         g_asked.allocCalls ? "found" : "not called", g_asked.allocCalls, g_asked.freeCalls);
  printf("  flakes after \"f\"   %ld; one Draw painted %ld pixels\n", (long)live, painted);

  if (g_asked.allocCalls == 3 && live > 0 && painted > 0) {
    printf("check-host: the plug-in works with this host\n");
    return 0;
  }
  if (!g_asked.sizeCalls && !freeFound) {
    printf("check-host: the plug-in found none of the services, so it stays inert.\n  " EXPORT_HINT "\n");
  } else {
    printf("check-host: the plug-in found some services but not all three, so it stays inert.\n");
  }
  return 1;
}
