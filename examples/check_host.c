/* check_host.c - the smallest complete flakefall host, and a check of the
   mistakes that leave the plug-in silently inert. C99, and C++ as it is.

       check_host [PLUGIN]

   loads the plug-in (default: flakefall.dll, which Windows looks for beside
   this program first; on Linux libflakefall.so, which dlopen looks for on
   LD_LIBRARY_PATH, in this program's run path and in the system's folders,
   not beside the program: give the path, lib/libflakefall.so in the unpacked
   bundle, or link with -Wl,-rpath,'$ORIGIN'), runs a short script and says
   what Initialize found: which of the three services it reached, the seed,
   whether "i" asked for pictures, how many flakes "f" made and how many
   pixels one Draw painted. Exit status 0 when the plug-in works with this
   host, 1 when it does not (with the likely cause), 2 when the plug-in
   cannot be loaded.

   To host the plug-in, copy the shape of this file:
   - Define the three services (flakefall.h declares them with C linkage) and
     export them from the main program. Windows: from the .exe itself (not
     from a DLL), by defining FLAKEFALL_EXPORT_SERVICES before including
     flakefall.h, or in a .def file. Linux: link with -rdynamic, or put them
     in a shared object loaded with RTLD_GLOBAL (one loaded RTLD_LOCAL hides
     them). Build with -DCHECK_HOST_UNEXPORTED (on the same line) to see
     what happens when they are not exported: that hides them even from
     -rdynamic.
   - Pass Message writable text, never a string literal: "i" writes into it.
   - Repaint the frame before every Draw: Draw paints flakes over whatever is
     in the buffer, it never clears it.
   - Call the exports from one thread, one at a time; each Timer call is one
     animation step. */
#include <stdio.h>
#include <string.h>

#ifndef CHECK_HOST_UNEXPORTED
#define FLAKEFALL_EXPORT_SERVICES
#elif defined(__GNUC__) && !defined(_WIN32)
/* Hidden: -rdynamic exports every other global name. */
#define FLAKEFALL_SERVICE __attribute__((visibility("hidden")))
#endif
#define FLAKEFALL_LOADER_IMPLEMENTATION
#define FLAKEFALL_LOADER_STATIC
#include "flakefall.h"

#if defined(_WIN32)
#define DEFAULT_PLUGIN "flakefall.dll"
#define EXPORT_HINT "Export them from the .exe: FLAKEFALL_EXPORT_SERVICES, or a .def file."
#else
#define DEFAULT_PLUGIN "libflakefall.so"
#define EXPORT_HINT "Link the program with -rdynamic, or load the object that holds them RTLD_GLOBAL."
#endif

enum { kWidth = 320, kHeight = 200, kPicture = 4, kBackground = 0x40 };

/* What the plug-in asked of this host. */
static struct { int sizeCalls, allocCalls, freeCalls; } g_asked;

/* One 4x4 white flake; the bottom-left pixel (the first in memory) is the
   transparent colour, black. Rows of 12 bytes are already a multiple of 4. */
static uint8_t g_flake[kPicture * kPicture * 3];
static uint8_t g_frame[kWidth * kHeight * 3];

void FLAKEFALL_CALL VelmGetWindowSize(int32_t *width, int32_t *height) {
  g_asked.sizeCalls++;
  *width = kWidth;
  *height = kHeight;
}

void FLAKEFALL_CALL AllocDIB(DIBInfo *info, const char *name) {
  /* A real host loads the picture file of that name; one it cannot load it
     leaves as it came, zeroed, and that layer has no picture. */
  (void)name;
  g_asked.allocCalls++;
  memset(g_flake, 255, sizeof g_flake);
  memset(g_flake, 0, 3);
  info->width = kPicture;
  info->height = kPicture;
  info->hostWord = 0; /* for the host's own bookkeeping; never read */
  info->bits = g_flake;
}

#if defined(CHECK_HOST_FIXED_SEED) && defined(__GNUC__) && !defined(_WIN32)
/* The seed the link line chooses: FreeDIB alone in a section placed with
   -no-pie -Wl,--section-start=.flakefall_free=ADDRESS (the guide's
   "Repeatable frames"). */
#define CHECK_HOST_SEED_SECTION __attribute__((section(".flakefall_free")))
#else
#define CHECK_HOST_SEED_SECTION
#endif
CHECK_HOST_SEED_SECTION void FLAKEFALL_CALL FreeDIB(DIBInfo *info) {
  g_asked.freeCalls++;
  info->bits = NULL;
}

/* What one run of the script showed. */
typedef struct Outcome {
  uint32_t seed;
  int freeFound; /* the seed is this program's FreeDIB */
  int32_t live;  /* what "n" reported after "f" */
  long painted;  /* pixels one Draw changed */
} Outcome;

static long PaintedPixels(void) {
  long painted = 0;
  size_t i;
  for (i = 0; i < sizeof g_frame; i += 3) painted += g_frame[i] != kBackground;
  return painted;
}

static Outcome RunScript(const FlakefallPlugin *plugin) {
  Outcome outcome;
  /* Writable copies: "i" splits its text at the commas. */
  char settings[] = "s,2,2,0,1,5";
  char pictures[] = "i,flake,flake,flake";
  char fill[] = "f";
  char count[] = "n";
  DrawRect screen = {0, 0, kWidth, kHeight};

  outcome.seed = plugin->Initialize();
  /* The seed is FreeDIB's address as the plug-in found it: 0 when not found. */
  outcome.freeFound = outcome.seed != 0 && outcome.seed == (uint32_t)(uintptr_t)&FreeDIB;
  outcome.live = 0;
  plugin->Message(settings, &outcome.live);
  plugin->Message(pictures, &outcome.live);
  plugin->Message(fill, &outcome.live);
  plugin->Message(count, &outcome.live);

  memset(g_frame, kBackground, sizeof g_frame); /* the host's own scene */
  plugin->Timer();
  plugin->Draw(g_frame, &screen);
  outcome.painted = PaintedPixels();
  plugin->Finalize();
  return outcome;
}

/* Prints what the plug-in found and returns the exit status. */
static int Report(const char *path, const Outcome *outcome) {
  printf("check-host: %s\n", path);
  printf("  VelmGetWindowSize  %s\n", g_asked.sizeCalls ? "found (called by Initialize)" : "NOT found");
  printf("  FreeDIB            %s (seed 0x%08lx)\n", outcome->freeFound ? "found" : "NOT found",
         (unsigned long)outcome->seed);
  printf("  AllocDIB           %s (called %d times by \"i\", FreeDIB %d times)\n",
         g_asked.allocCalls ? "found" : "not called", g_asked.allocCalls, g_asked.freeCalls);
  printf("  flakes after \"f\"   %ld; one Draw painted %ld pixels\n", (long)outcome->live, outcome->painted);

  if (g_asked.allocCalls == 3 && outcome->live > 0 && outcome->painted > 0) {
    printf("check-host: the plug-in works with this host\n");
    return 0;
  }
  if (!g_asked.sizeCalls && !outcome->freeFound) {
    printf("check-host: the plug-in found none of the services, so it stays inert.\n  " EXPORT_HINT "\n");
  } else {
    printf("check-host: the plug-in found some services but not all three, so it stays inert.\n");
  }
  return 1;
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : DEFAULT_PLUGIN;
  FlakefallPlugin plugin;
  Outcome outcome;
  if (!FlakefallLoad(&plugin, path)) {
    fprintf(stderr, "check-host: %s\n", plugin.error);
    return 2;
  }
  outcome = RunScript(&plugin);
  FlakefallUnload(&plugin);
  return Report(path, &outcome);
}
