/* flakefall.h - the binary contract between a host and the flakefall plug-in,
   and a loader for it.

   A host whose own functions are called Draw, Timer, Message, Initialize or
   Finalize defines FLAKEFALL_LOADER_ONLY before including this header: the
   five exports are then not declared at file scope, and the host reaches
   them only through a FlakefallPlugin (below). The types, the records, the
   three services and the loader stay.

   The plug-in is a shared library with five C exports: flakefall.dll for
   32-bit Windows programs (cdecl), x64/flakefall.dll for 64-bit Windows
   programs, libflakefall.so for Linux x86-64. A host's life with it
   (examples/check_host.c is this, complete):

       uint32_t seed = plugin.Initialize();  once, before anything else
       char settings[] = "s,4,4,1,3,5";      writable text, see below
       char pictures[] = "i,near.bmp,mid.bmp,far.bmp";
       char fill[] = "f";
       int32_t result = 0;
       plugin.Message(settings, &result);    script commands
       plugin.Message(pictures, &result);
       plugin.Message(fill, &result);
       every timer tick:
         plugin.Timer();                     one animation step, returns 1
         repaint the frame (the host's own scene), then
         plugin.Draw(frame, &rect);          paint the flakes over it
       plugin.Finalize();                    before unloading

   Message's text must be writable: "i" splits its names in place at the
   commas. Never pass a string literal: a C compiler accepts it without a
   warning, and the host crashes when "i" writes into read-only memory.

   Draw only paints flakes over what the frame holds; it never clears or
   restores it, so the host repaints its scene before every Draw. Call the
   exports from one thread, one at a time. Each Timer call is one step of
   the animation, so the timer's rate is its speed: typically 30 to 60
   calls a second.

   The host's main program defines and exports three services, declared
   below, which Initialize looks up by name: VelmGetWindowSize, AllocDIB,
   FreeDIB. Including this header gives them C linkage, so a C++ host's
   definitions keep these names.
   Windows: export them from the .exe itself (not from one of its DLLs):
   #define FLAKEFALL_EXPORT_SERVICES before including this header in the
   file that defines them, or list them in the .exe's .def file.
   Linux: link the executable with -rdynamic, or define them in a shared
   object loaded with RTLD_GLOBAL; one loaded with RTLD_LOCAL hides them.
   If any is not found the plug-in stays inert: "n" writes 0, the other
   commands do nothing, Timer returns 1 and nothing is drawn. Initialize
   returns 0 when FreeDIB was not found. (The contract leaves a host
   without its services open; staying inert is this plug-in's choice.)

   Loading: in one C or C++ file of the host,

       #define FLAKEFALL_LOADER_IMPLEMENTATION
       #include "flakefall.h"

   then FlakefallLoad (below) opens the plug-in by path and gets its five
   exports into a FlakefallPlugin, naming what is missing when it fails.
   Define FLAKEFALL_LOADER_STATIC as well to keep the loader private to
   that file. On Linux link with -ldl (needed before glibc 2.34).

   Pictures and the frame buffer are 24-bit, bottom-up (the first row in
   memory is the lowest on screen). Picture rows are padded to a multiple of
   4 bytes (FlakefallPictureStride); frame-buffer rows are exactly width * 3
   bytes apart. The plug-in copies pixel bytes without interpreting them. */
#ifndef FLAKEFALL_H
#define FLAKEFALL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define FLAKEFALL_CALL __cdecl
#else
#define FLAKEFALL_CALL
#endif

/* Filled by the host's AllocDIB, released by its FreeDIB. */
typedef struct DIBInfo {
  int32_t width;     /* pixels per row */
  int32_t height;    /* rows in the block */
  uint32_t hostWord; /* the host's own, for anything; never read */
  uint8_t *bits;     /* lowest row first, rows padded to 4 bytes */
} DIBInfo;

/* Bytes from one picture row to the next: 3 a pixel, padded to a multiple
   of 4. The plug-in reads nothing past the final pixel's third byte, so a
   block may end there. */
static inline size_t FlakefallPictureStride(int32_t width) { return (3 * (size_t)width + 3) & ~(size_t)3; }

/* The part of the screen Draw may paint; right and bottom are exclusive,
   (0, 0) is the top-left corner. The host keeps it within the screen. */
typedef struct DrawRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} DrawRect;

typedef void(FLAKEFALL_CALL *VelmGetWindowSizeFn)(int32_t *width, int32_t *height);
typedef void(FLAKEFALL_CALL *AllocDIBFn)(DIBInfo *info, const char *name);
typedef void(FLAKEFALL_CALL *FreeDIBFn)(DIBInfo *info);

typedef uint32_t(FLAKEFALL_CALL *InitializeFn)(void);
typedef void(FLAKEFALL_CALL *FinalizeFn)(void);
typedef void(FLAKEFALL_CALL *DrawFn)(uint8_t *frame, const DrawRect *rect);
typedef void(FLAKEFALL_CALL *MessageFn)(char *text, int32_t *result);
typedef int32_t(FLAKEFALL_CALL *TimerFn)(void);

/* The three services, defined by the host. A host may define
   FLAKEFALL_SERVICE itself (check_host.c hides them that way). */
#if defined(FLAKEFALL_SERVICE)
#elif defined(_WIN32) && defined(FLAKEFALL_EXPORT_SERVICES)
#define FLAKEFALL_SERVICE __declspec(dllexport)
#elif defined(__GNUC__) && !defined(_WIN32)
#define FLAKEFALL_SERVICE __attribute__((visibility("default")))
#else
#define FLAKEFALL_SERVICE
#endif

/* Both cells receive the screen size in pixels; it must not change
   afterwards. Called once, by Initialize. This plug-in takes 1 to 65535 on
   each side (its own bound: positions are 16-bit) and stays inert outside
   it. */
FLAKEFALL_SERVICE void FLAKEFALL_CALL VelmGetWindowSize(int32_t *width, int32_t *height);
/* Loads the picture of that name into the record: width, height and a
   block of 24-bit bottom-up rows (hostWord is the host's own). The record
   arrives zeroed (this plug-in's choice, so that a host that leaves it
   reads as no picture). When it cannot be loaded, leave the record as it came (or
   width or height 0, or bits NULL): that layer then has no picture. */
FLAKEFALL_SERVICE void FLAKEFALL_CALL AllocDIB(DIBInfo *info, const char *name);
/* Releases what AllocDIB put in the record; called once for every AllocDIB,
   also for one that failed. */
FLAKEFALL_SERVICE void FLAKEFALL_CALL FreeDIB(DIBInfo *info);

#ifndef FLAKEFALL_API
#define FLAKEFALL_API
#endif

#ifndef FLAKEFALL_LOADER_ONLY
/* The five exports, as the plug-in defines them. A host that loads the
   plug-in at run time calls them through a FlakefallPlugin instead. */

/* Returns the random seed: the address of the host's FreeDIB, its low 32 bits
   on 64-bit targets; 0 when FreeDIB was not found (the plug-in is inert). */
FLAKEFALL_API uint32_t FLAKEFALL_CALL Initialize(void);
/* Releases every block the plug-in holds; safe at any time. */
FLAKEFALL_API void FLAKEFALL_CALL Finalize(void);
/* Paints every live flake over the frame as it is, far layer first, clipped
   to rect; the host repaints its scene before each call. */
FLAKEFALL_API void FLAKEFALL_CALL Draw(uint8_t *frame, const DrawRect *rect);
/* Runs one command; text must be writable (never a string literal). Only
   "n" writes *result (the count of live flakes). */
FLAKEFALL_API void FLAKEFALL_CALL Message(char *text, int32_t *result);
/* One animation tick; always returns 1. */
FLAKEFALL_API int32_t FLAKEFALL_CALL Timer(void);
#endif /* FLAKEFALL_LOADER_ONLY */

/* One loaded copy of the plug-in: its five exports, ready to call. */
typedef struct FlakefallPlugin {
  InitializeFn Initialize;
  FinalizeFn Finalize;
  DrawFn Draw;
  MessageFn Message;
  TimerFn Timer;
  void *library;       /* the dlopen handle, or the HMODULE */
  const char *missing; /* after a failed load, the first export not found */
  char error[400];     /* after a failed load, why, naming the file */
} FlakefallPlugin;

#ifndef FLAKEFALL_LOADER_DEF
#ifdef FLAKEFALL_LOADER_STATIC
#if defined(__GNUC__)
#define FLAKEFALL_LOADER_DEF static __attribute__((unused))
#else
#define FLAKEFALL_LOADER_DEF static
#endif
#else
#define FLAKEFALL_LOADER_DEF extern
#endif
#endif

/* Opens the plug-in at path (LoadLibraryA, or dlopen with RTLD_NOW |
   RTLD_LOCAL) and finds the five exports. Returns 1 on success; else 0, with
   the library closed again, every pointer NULL and error saying why. */
FLAKEFALL_LOADER_DEF int FlakefallLoad(FlakefallPlugin *plugin, const char *path);
/* The same for a library the host opened itself (another flag or a wide
   path); path only names it in error. On failure the library stays open. */
FLAKEFALL_LOADER_DEF int FlakefallFindExports(FlakefallPlugin *plugin, void *library, const char *path);
/* Closes the library and clears the record. Call Finalize first. */
FLAKEFALL_LOADER_DEF void FlakefallUnload(FlakefallPlugin *plugin);
#if defined(_WIN32)
/* The system's text for a Windows error code, for a message: in codePage
   (CP_ACP as the A functions speak, or CP_UTF8), without its closing full
   stop and line break, each "%1" (where the text leaves a place for a name)
   replaced by subject. Returns its length; 0, and text empty, when the
   system has no text for the code. */
FLAKEFALL_LOADER_DEF size_t FlakefallErrorText(unsigned long code, unsigned codePage, const char *subject,
                                               char *text, size_t size);
#endif

#ifdef __cplusplus
}
#endif

#endif /* FLAKEFALL_H */

/* The loader, in the one file that defines FLAKEFALL_LOADER_IMPLEMENTATION
   (outside the include guard, so that the header may come in before). */
#if defined(FLAKEFALL_LOADER_IMPLEMENTATION) && !defined(FLAKEFALL_LOADER_IMPLEMENTED)
#define FLAKEFALL_LOADER_IMPLEMENTED

#include <stdio.h>
#include <string.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An address from the system copied into a typed pointer: no cast between
   object and function pointers (which -Wpedantic refuses in C) nor between
   function types (which -Wcast-function-type flags). */
static int FlakefallFindExport(FlakefallPlugin *plugin, const char *name, void *slot, size_t size) {
#if defined(_WIN32)
  FARPROC address = GetProcAddress((HMODULE)plugin->library, name);
#else
  void *address = dlsym(plugin->library, name);
#endif
  if (address == NULL || size != sizeof address) {
    if (plugin->missing == NULL) plugin->missing = name;
    return 0;
  }
  memcpy(slot, &address, size);
  return 1;
}

FLAKEFALL_LOADER_DEF int FlakefallFindExports(FlakefallPlugin *plugin, void *library, const char *path) {
  int found = 1;
  memset(plugin, 0, sizeof *plugin);
  plugin->library = library;
  found &= FlakefallFindExport(plugin, "Initialize", &plugin->Initialize, sizeof plugin->Initialize);
  found &= FlakefallFindExport(plugin, "Finalize", &plugin->Finalize, sizeof plugin->Finalize);
  found &= FlakefallFindExport(plugin, "Draw", &plugin->Draw, sizeof plugin->Draw);
  found &= FlakefallFindExport(plugin, "Message", &plugin->Message, sizeof plugin->Message);
  found &= FlakefallFindExport(plugin, "Timer", &plugin->Timer, sizeof plugin->Timer);
  if (found) return 1;
  {
    const char *missing = plugin->missing;
    memset(plugin, 0, sizeof *plugin);
    plugin->missing = missing;
    snprintf(plugin->error, sizeof plugin->error,
             "%s has no export %s: it is not a flakefall plug-in, or a damaged copy", path, missing);
  }
  return 0;
}

#if defined(_WIN32)
/* The width of the Windows DLL in the file: 32 or 64 for an x86 or x64
   image, 0 for anything else (a text file, a picture, another machine). */
static int FlakefallImageWidth(const char *path) {
  unsigned char head[1024];
  size_t size;
  size_t at;
  FILE *file = fopen(path, "rb");
  if (file == NULL) return 0;
  size = fread(head, 1, sizeof head, file);
  fclose(file);
  if (size < 64 || head[0] != 'M' || head[1] != 'Z') return 0;
  at = (size_t)head[60] | (size_t)head[61] << 8 | (size_t)head[62] << 16 | (size_t)head[63] << 24;
  if (at > size - 6 || memcmp(head + at, "PE\0\0", 4) != 0) return 0;
  switch (head[at + 4] | head[at + 5] << 8) {
    case 0x014c:
      return 32;
    case 0x8664:
      return 64;
    default:
      return 0;
  }
}

FLAKEFALL_LOADER_DEF size_t FlakefallErrorText(unsigned long code, unsigned codePage, const char *subject,
                                               char *text, size_t size) {
  wchar_t wide[512];
  char found[1024];
  const DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                     (DWORD)code, 0, wide, (DWORD)(sizeof wide / sizeof wide[0]), NULL);
  int bytes = units > 0
                  ? WideCharToMultiByte(codePage, 0, wide, (int)units, found, (int)sizeof found, NULL, NULL)
                  : 0;
  size_t used = 0;
  int at = 0;
  if (size == 0) return 0;
  if (subject == NULL) subject = "";
  while (bytes > 0 && (found[bytes - 1] == '\r' || found[bytes - 1] == '\n' || found[bytes - 1] == '.'))
    --bytes;
  /* A bare %1 in a message would read as a fault of the program. */
  while (at < bytes && used + 1 < size) {
    if (found[at] == '%' && at + 1 < bytes && found[at + 1] == '1') {
      const char *name = subject;
      while (*name != '\0' && used + 1 < size) text[used++] = *name++;
      at += 2;
    } else {
      text[used++] = found[at++];
    }
  }
  text[used] = '\0';
  return used;
}
#endif

FLAKEFALL_LOADER_DEF int FlakefallLoad(FlakefallPlugin *plugin, const char *path) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA(path);
  if (library == NULL) {
    const DWORD code = GetLastError();
    char why[256];
    const size_t length = FlakefallErrorText(code, CP_ACP, "the file", why, sizeof why);
    memset(plugin, 0, sizeof *plugin);
    snprintf(plugin->error, sizeof plugin->error, "cannot load plug-in %s: Windows error %lu%s%s%s", path,
             (unsigned long)code, length > 0 ? " (" : "", why, length > 0 ? ")" : "");
    /* A DLL built for the other width is the usual mistake; anything else
       that is no DLL at all gets no advice about widths. */
    if (code == ERROR_BAD_EXE_FORMAT && FlakefallImageWidth(path) == (sizeof(void *) == 8 ? 32 : 64)) {
      const size_t used = strlen(plugin->error);
      snprintf(plugin->error + used, sizeof plugin->error - used, "; %s",
               sizeof(void *) == 8
                   ? "this 64-bit program takes x64\\flakefall.dll"
                   : "this 32-bit program takes the 32-bit flakefall.dll, not x64\\flakefall.dll");
    }
    return 0;
  }
  if (FlakefallFindExports(plugin, (void *)library, path)) return 1;
  FreeLibrary(library);
#else
  void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    const char *why = dlerror();
    memset(plugin, 0, sizeof *plugin);
    snprintf(plugin->error, sizeof plugin->error, "cannot load plug-in %s: %s", path,
             why != NULL ? why : "unknown error");
    return 0;
  }
  if (FlakefallFindExports(plugin, library, path)) return 1;
  dlclose(library);
#endif
  return 0;
}

FLAKEFALL_LOADER_DEF void FlakefallUnload(FlakefallPlugin *plugin) {
  if (plugin->library != NULL) {
#if defined(_WIN32)
    FreeLibrary((HMODULE)plugin->library);
#else
    dlclose(plugin->library);
#endif
  }
  memset(plugin, 0, sizeof *plugin);
}

#ifdef __cplusplus
}
#endif

#endif /* FLAKEFALL_LOADER_IMPLEMENTATION */
