/* A C game with functions of its own named as the plug-in's five exports:
   with FLAKEFALL_LOADER_ONLY the header must not declare those five, and
   the plug-in is reached through the loader alone. Prints "works" when the
   snow was drawn. */
#include <stdio.h>
#include <string.h>

#define FLAKEFALL_LOADER_ONLY
#define FLAKEFALL_LOADER_IMPLEMENTATION
#define FLAKEFALL_LOADER_STATIC
#include "flakefall.h"

enum { kWidth = 64, kHeight = 48, kPicture = 4 };

static FlakefallPlugin g_plugin;
static uint8_t g_flake[kPicture * kPicture * 3];
static uint8_t g_frame[kWidth * kHeight * 3];

void VelmGetWindowSize(int32_t *width, int32_t *height) {
  *width = kWidth;
  *height = kHeight;
}

void AllocDIB(DIBInfo *info, const char *name) {
  (void)name;
  memset(g_flake, 255, sizeof g_flake);
  memset(g_flake, 0, 3);
  info->width = kPicture;
  info->height = kPicture;
  info->bits = g_flake;
}

void FreeDIB(DIBInfo *info) { info->bits = NULL; }

/* The game's own five, of other types than the exports'. */
static int Initialize(const char *path) {
  return FlakefallLoad(&g_plugin, path) && g_plugin.Initialize() != 0;
}

static void Message(const char *command) {
  char text[64];
  int32_t result = 0;
  strncpy(text, command, sizeof text - 1);
  text[sizeof text - 1] = '\0';
  g_plugin.Message(text, &result);
}

static void Timer(int ticks) {
  while (ticks-- > 0) g_plugin.Timer();
}

static long Draw(void) {
  DrawRect screen = {0, 0, kWidth, kHeight};
  long painted = 0;
  size_t i;
  memset(g_frame, 0x40, sizeof g_frame);
  g_plugin.Draw(g_frame, &screen);
  for (i = 0; i < sizeof g_frame; i += 3) painted += g_frame[i] != 0x40;
  return painted;
}

static void Finalize(void) {
  g_plugin.Finalize();
  FlakefallUnload(&g_plugin);
}

int main(int argc, char **argv) {
  long painted;
  if (argc < 2 || !Initialize(argv[1])) {
    fprintf(stderr, "loader-only host: %s\n", argc < 2 ? "usage: PLUGIN" : g_plugin.error);
    return 1;
  }
  Message("s,2,2,0,1,5");
  Message("i,a,b,c");
  Message("f");
  Timer(3);
  painted = Draw();
  Finalize();
  printf("loader-only host: %ld pixels painted: %s\n", painted, painted > 0 ? "works" : "no snow");
  return painted > 0 ? 0 : 1;
}
