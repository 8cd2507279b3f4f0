#include "host/commands.h"

#include "core/numeric.h"
#include "core/state.h"
#include "sim/fill.h"
#include "sim/parameters.h"
#include "sim/sprites.h"
#include "sim/tick.h"

namespace {

// "s": up to five numbers from byte 2; once one ends at the terminating zero,
// the rest read as 0.
void SetParametersCommand(const char *arguments) {
  int32_t numbers[5] = {};
  const char *cursor = arguments;
  for (int32_t &number : numbers) {
    number = ParseNumber(&cursor);
    if (EndedText(cursor)) break;
  }
  SetParameters(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]);
}

// "i": exactly three names, split at the commas in place; any other number of
// names leaves the text and the state untouched.
void LoadSpritesCommand(char *arguments) {
  int commas = 0;
  for (const char *p = arguments; *p != '\0'; ++p) commas += *p == ',';
  if (commas != 2) return;

  const char *names[kLayerCount];
  int next = 0;
  names[next++] = arguments;
  for (char *p = arguments; *p != '\0'; ++p) {
    if (*p == ',') {
      *p = '\0';
      names[next++] = p + 1;
    }
  }
  LoadSprites(names);
}

}  // namespace

void RunCommand(char *text, int32_t *result) {
  const char letter = text[0];
  if (letter == 'n') {
    *result = g_state.liveCount;
    return;
  }
  // Without the host's services nothing can be loaded or drawn.
  if (!g_state.hostReady) return;

  switch (letter) {
    case 'i':
      if (text[1] != '\0') LoadSpritesCommand(text + 2);
      break;
    case 's':
      if (text[1] != '\0') SetParametersCommand(text + 2);
      break;
    case 'x':
      ReleaseAll();
      break;
    case 'e':
      EmptyLayers();
      g_state.swayAngle = 0;
      g_state.tickCount = 0;
      break;
    case 'f':
      FillLayers();
      break;
    case 'h':
      g_state.stopping = true;
      break;
    case 'p':
      g_state.paused = true;
      break;
    case 'r':
      g_state.paused = false;
      break;
    default:
      break;
  }
}
