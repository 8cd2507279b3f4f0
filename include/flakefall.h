/* flakefall.h - the binary contract between a host and the flakefall plug-in.

   The plug-in is a shared library (flakefall.dll on 32-bit Windows,
   libflakefall.so on Linux x86-64) with five C exports, cdecl on Win32.
   A host's life with it (examples/check_host.c is this, complete):

       uint32_t seed = Initialize();     once, before anything else
       char settings[] = "s,4,4,1,3,5";  writable text, see below
       char pictures[] = "i,near.bmp,mid.bmp,far.bmp";
       char fill[] = "f";
       int32_t result = 0;
       Message(settings, &result);       script commands, see README
       Message(pictures, &result);
       Message(fill, &result);
       every timer tick:
         Timer();                        one animation step, returns 1
         repaint the frame (the host's own scene), then
         Draw(frame, &rect);             paint the flakes over it
       Finalize();                       before unloading

   Message's text must be writable: "i" splits its names in place at the
   commas. Never pass a string literal: a C compiler accepts it without a
   warning, and the host crashes when "i" writes into read-only memory.

   Draw only paints flakes over what the frame holds; it never clears or
   restores it, so the host repaints its scene before every Draw. Call the
   exports from one thread, one at a time. Each Timer call is one step of
   the animation, so the timer's rate is its speed: typically 30 to 60
   calls a second.

   The host's main program must export three services, looked up by name
   when Initialize runs:

       void VelmGetWindowSize(int32_t *width, int32_t *height);
       void AllocDIB(DIBInfo *info, const char *name);
       void FreeDIB(DIBInfo *info);

   Windows: export them from the .exe itself (not from one of its DLLs),
   cdecl with undecorated names, e.g. extern "C" __declspec(dllexport)
   void __cdecl FreeDIB(DIBInfo *), or list them in the .exe's .def file.
   Linux: link the executable with -rdynamic, or define them in a shared
   object loaded with RTLD_GLOBAL; one loaded with RTLD_LOCAL hides them.
   If any is not found the plug-in stays inert: commands do nothing and
   nothing is drawn. Initialize returns 0 when FreeDIB was not found.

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

#ifndef FLAKEFALL_API
#define FLAKEFALL_API
#endif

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

#ifdef __cplusplus
}
#endif

#endif
