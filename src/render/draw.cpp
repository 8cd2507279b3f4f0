#include "render/draw.h"

#include "core/state.h"
#include "render/blit.h"

void DrawFlakes(uint8_t *frame, const DrawRect *rect) {
  if (g_state.spriteBlock == nullptr || g_state.flakeBlock == nullptr) return;

  const int32_t fieldWidth = g_state.fieldWidth;
  const int32_t swayAngle = g_state.swayAngle;
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    SpritePlan plan;
    const SpritePlan *planned = PlanSprite(layer, &plan) ? &plan : nullptr;
    const Flake *flakes = g_state.flakes[layer];
    const float amplitude = g_state.swayAmplitude[layer];
    const int32_t count = g_state.count[layer];
    const int32_t height = g_state.spriteHeight[layer];
    for (int32_t j = 0; j < count; ++j) {
      const Flake &flake = flakes[j];
      if ((flake.phase & kRetiredBit) != 0) continue;
      // The rows a flake covers do not depend on its sway: skip the sine for
      // flakes the blit would cut away wholly above or below the rectangle.
      const int32_t y = flake.y;
      if (y < rect->top || y - height + 1 >= rect->bottom) continue;
      BlitSprite(frame, rect, layer, DrawnColumn(flake, swayAngle, amplitude, fieldWidth), y, planned);
    }
  }
}
