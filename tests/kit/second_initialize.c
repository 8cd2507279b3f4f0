/* libflakefall-host.so with no size callback on a second Initialize: the
   plug-in must see 0 by 0 and stay inert, not keep the first screen size.
   Prints the flake counts after "f" in both runs. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#define FLAKEFALL_LOADER_ONLY
#define FLAKEFALL_LOADER_IMPLEMENTATION
#define FLAKEFALL_LOADER_STATIC
#include "flakefall.h"

typedef void (*SetServicesFn)(VelmGetWindowSizeFn, AllocDIBFn, FreeDIBFn);

/* Rows of 4 pixels take 12 bytes, already a multiple of 4, so 48 bytes hold the picture without
   fill bytes. */
static uint8_t g_flake[4 * 4 * 3];

static void Size(int32_t *width, int32_t *height) {
  *width = 320;
  *height = 200;
}

static void Alloc(DIBInfo *info, const char *name) {
  (void)name;
  memset(g_flake, 255, sizeof g_flake);
  /* The first pixel in memory is the bottom-left one, the colour key; the other 15 stay white and
     visible. */
  memset(g_flake, 0, 3);
  info->width = 4;
  info->height = 4;
  info->bits = g_flake;
}

/* The block is static and shared by all three pictures, so there is nothing to release. */
static void Free(DIBInfo *info) { info->bits = NULL; }

/* Leaves the plug-in started, so the second call runs Initialize with no Finalize in between. */
static int32_t Run(const FlakefallPlugin *plugin) {
  char settings[] = "s,2,2,0,1,5", pictures[] = "i,a,b,c", fill[] = "f", count[] = "n";
  int32_t live = -1;
  plugin->Initialize();
  plugin->Message(settings, &live);
  plugin->Message(pictures, &live);
  plugin->Message(fill, &live);
  plugin->Message(count, &live);
  return live;
}

int main(int argc, char **argv) {
  FlakefallPlugin plugin;
  void *services, *set;
  SetServicesFn setServices;
  int32_t first, second;
  if (argc < 3) return 2;
  /* RTLD_GLOBAL, before the plug-in loads, lets it find the services by name. */
  services = dlopen(argv[2], RTLD_NOW | RTLD_GLOBAL);
  set = services != NULL ? dlsym(services, "FlakefallHostSetServices") : NULL;
  if (set == NULL || !FlakefallLoad(&plugin, argv[1])) {
    fprintf(stderr, "second-initialize: cannot load %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  /* ISO C defines no cast from an object pointer to a function pointer, so the bytes are copied. */
  memcpy(&setServices, &set, sizeof setServices);
  setServices(Size, Alloc, Free);
  first = Run(&plugin);
  setServices(NULL, Alloc, Free);
  second = Run(&plugin);
  plugin.Finalize();
  FlakefallUnload(&plugin);
  printf("second-initialize: first %ld second %ld\n", (long)first, (long)second);
  return 0;
}
