/* mistaken_host.c - a host that makes one of the mistakes the guide's
   troubleshooting table names, so that a test can show what it leads to.

       mistaken_host MISTAKE PLUGIN [SERVICES_LIBRARY]

   MISTAKE is one of
     none            a correct host: the baseline the others differ from
     small-frame     a frame buffer of half the screen's rows (run it in
                     the sanitizer build: Draw writes past it)
     four-bytes      a frame of 4 bytes a pixel, counted as such afterwards
     freed-pixels    AllocDIB frees the pixels before it returns (run it
                     under valgrind)
     unloaded        the services come from SERVICES_LIBRARY
                     (libflakefall-host.so), which is unloaded before "i"
   Built with -DWITHOUT_ALLOC_DIB it exports two services of three.

   Prints "seed S live N painted P quarters A B C D": the seed, what "n"
   said after "f", the pixels one Draw changed, and how many of them lie in
   each quarter of the screen's rows, top first. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FLAKEFALL_LOADER_IMPLEMENTATION
#define FLAKEFALL_LOADER_STATIC
#include "flakefall.h"

enum { kWidth = 320, kHeight = 200, kPicture = 4, kBackground = 0x40 };

static int g_freeBeforeReturn;

void VelmGetWindowSize(int32_t *width, int32_t *height) {
  *width = kWidth;
  *height = kHeight;
}

#ifndef WITHOUT_ALLOC_DIB
/* A white 4x4 flake whose first (bottom-left) pixel, the key, is black. */
void AllocDIB(DIBInfo *info, const char *name) {
  uint8_t *pixels = (uint8_t *)malloc(kPicture * kPicture * 3);
  (void)name;
  if (pixels == NULL) return;
  memset(pixels, 255, kPicture * kPicture * 3);
  memset(pixels, 0, 3);
  info->width = kPicture;
  info->height = kPicture;
  info->bits = pixels;
  if (g_freeBeforeReturn) free(pixels);
}
#endif

void FreeDIB(DIBInfo *info) {
  if (!g_freeBeforeReturn) free(info->bits);
  info->bits = NULL;
}

typedef void (*SetServicesFn)(VelmGetWindowSizeFn, AllocDIBFn, FreeDIBFn);

/* Loads the services library globally and hands it this program's three. */
static void *ServeThroughLibrary(const char *path) {
  void *library = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  void *set = library != NULL ? dlsym(library, "FlakefallHostSetServices") : NULL;
  SetServicesFn setServices;
  if (set == NULL) {
    fprintf(stderr, "mistaken_host: %s: %s\n", path, dlerror());
    exit(2);
  }
  memcpy(&setServices, &set, sizeof setServices);
#ifdef WITHOUT_ALLOC_DIB
  setServices(VelmGetWindowSize, NULL, FreeDIB);
#else
  setServices(VelmGetWindowSize, AllocDIB, FreeDIB);
#endif
  return library;
}

int main(int argc, char **argv) {
  const char *mistake = argc > 2 ? argv[1] : "";
  const int fourBytes = strcmp(mistake, "four-bytes") == 0;
  const int rows = strcmp(mistake, "small-frame") == 0 ? kHeight / 2 : kHeight;
  const size_t pixelBytes = fourBytes ? 4 : 3;
  const size_t frameBytes = (size_t)kWidth * (size_t)rows * pixelBytes;
  char settings[] = "s,2,2,0,1,5", pictures[] = "i,flake,flake,flake", fill[] = "f", count[] = "n";
  DrawRect screen = {0, 0, kWidth, kHeight};
  FlakefallPlugin plugin;
  void *services = NULL;
  uint8_t *frame;
  int32_t live = 0;
  long painted = 0, quarters[4] = {0, 0, 0, 0};
  uint32_t seed;
  size_t p;

  if (argc < 3 || (strcmp(mistake, "unloaded") == 0 && argc < 4)) {
    fprintf(stderr,
            "usage: mistaken_host none|small-frame|four-bytes|freed-pixels|unloaded PLUGIN [SERVICES]\n");
    return 2;
  }
  g_freeBeforeReturn = strcmp(mistake, "freed-pixels") == 0;
  if (argc > 3) services = ServeThroughLibrary(argv[3]);
  if (!FlakefallLoad(&plugin, argv[2])) {
    fprintf(stderr, "mistaken_host: %s\n", plugin.error);
    return 2;
  }
  seed = plugin.Initialize();
  if (strcmp(mistake, "unloaded") == 0) {
    dlclose(services);
    printf("mistaken_host: services unloaded; sending \"i\"\n");
    fflush(stdout);
  }
  plugin.Message(settings, &live);
  plugin.Message(pictures, &live);
  plugin.Message(fill, &live);
  plugin.Message(count, &live);

  frame = (uint8_t *)malloc(frameBytes);
  if (frame == NULL) return 2;
  memset(frame, kBackground, frameBytes);
  plugin.Timer();
  plugin.Draw(frame, &screen);
  /* As the host reads its own frame: pixelBytes a pixel, lowest row first. */
  for (p = 0; p < frameBytes / pixelBytes; ++p) {
    const uint8_t *pixel = frame + p * pixelBytes;
    const size_t row = rows - 1 - p / kWidth; /* from the top */
    if (pixel[0] != kBackground || pixel[1] != kBackground || pixel[2] != kBackground) {
      painted++;
      quarters[4 * row / kHeight]++;
    }
  }
  printf("seed 0x%08lx live %ld painted %ld quarters %ld %ld %ld %ld\n", (unsigned long)seed, (long)live,
         painted, quarters[0], quarters[1], quarters[2], quarters[3]);
  plugin.Finalize();
  FlakefallUnload(&plugin);
  free(frame);
  return 0;
}
