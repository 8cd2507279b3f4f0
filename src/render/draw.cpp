#include "render/draw.h"

#include <stddef.h>

#include "core/state.h"
#include "render/blit.h"

void DrawFlakes(uint8_t *frame, const DrawRect *rect) {
  if (g_state.spriteBlock == nullptr || g_state.flakeBlock == nullptr) return;

  const int32_t fieldWidth = g_state.fieldWidth;
  const int32_t swayAngle = g_state.swayAngle;
  const int32_t maxSpriteWidth = g_state.maxSpriteWidth;
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    SpritePlan plan;
    const bool planned = PlanSprite(layer, &plan);
    const uint8_t *bytes = g_state.spriteBytes[layer];
    const Flake *flakes = g_state.flakes[layer];
    const float amplitude = g_state.swayAmplitude[layer];
    const int32_t count = g_state.count[layer];
    const int32_t height = g_state.spriteHeight[layer];
    const int32_t width = g_state.spriteWidth[layer];
    for (int32_t j = 0; j < count; ++j) {
      const Flake &flake = flakes[j];
      if ((flake.phase & kRetiredBit) != 0) continue;
      // The rows a flake covers do not depend on its sway: skip the sine for
      // flakes the blit would cut away wholly above or below the rectangle.
      const int32_t y = flake.y;
      if (y < rect->top || y - height + 1 >= rect->bottom) continue;
      const int32_t xd = DrawnColumn(flake, swayAngle, amplitude, fieldWidth);
      // Small sums only (the sprite's own columns and rows), whatever
      // numbers the host's rectangle holds.
      const int32_t sx = xd - maxSpriteWidth;
      if (sx >= rect->right || sx + width <= rect->left) continue;  // wholly beside it
      if (planned && sx >= rect->left && sx + width <= rect->right && y - height + 1 >= rect->top &&
          y < rect->bottom) {
        BlitPlanned(frame + static_cast<ptrdiff_t>(g_state.screenHeight - 1 - y) * g_state.rowStride +
                        3 * static_cast<ptrdiff_t>(sx),
                    bytes, &plan);
      } else {
        BlitSprite(frame, rect, layer, xd, y);
      }
    }
  }
}
