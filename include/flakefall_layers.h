/* flakefall_layers.h - what each of the three layers gets from the five
   numbers of "s", written once: the plug-in sets its layers with it, and a
   host or tool that shows or checks the numbers reads the same functions.

       FlakefallLayers layers = FlakefallDeriveLayers(4, 4, 1, 3, 5);
       layers.fallSpeed[2]        the far layer's speed: 16/25 of 4, so 2
       layers.swayAmplitude[1]    the middle layer's: 3 * 0.8f, as a float

   The near layer (0) takes the numbers as they come, held within the
   limits below (a zero interval or speed becomes 1); the middle (1) and far
   (2) layers take 4/5 and 16/25 of the near layer's interval, speed and
   wind (the magnitude rounded down, with its sign, an interval or speed at
   least 1), its amplitude times the single-precision 0.8 and 0.64, and the
   same sway step. Plain C, header only, nothing to link. */
#ifndef FLAKEFALL_LAYERS_H
#define FLAKEFALL_LAYERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  FLAKEFALL_LAYER_COUNT = 3, /* near, middle, far */
  /* The plug-in holds the numbers within these. */
  FLAKEFALL_MAX_INTERVAL_OR_SPEED = 319,
  FLAKEFALL_MAX_WIND_STEP = 319,
  FLAKEFALL_MAX_SWAY_AMPLITUDE = 65535, /* no screen is wider */
  FLAKEFALL_SWAY_STEPS = 360,           /* the sway step is taken modulo this */
  /* The amplitude a scene of the tools may give: as far as the wind may go,
     and within the narrowest screen they suggest. */
  FLAKEFALL_SCENE_MAX_SWAY_AMPLITUDE = 319
};

/* Every layer's values, as the plug-in holds them. */
typedef struct FlakefallLayers {
  int32_t spawnInterval[FLAKEFALL_LAYER_COUNT]; /* ticks between new flakes */
  int32_t fallSpeed[FLAKEFALL_LAYER_COUNT];     /* pixels per tick */
  int32_t windStep[FLAKEFALL_LAYER_COUNT];      /* pixels per tick, < 0 leftward */
  float swayAmplitude[FLAKEFALL_LAYER_COUNT];   /* pixels */
  int32_t swayStep;                             /* degrees per tick, 0 to 359, every layer */
} FlakefallLayers;

static inline const char *FlakefallLayerName(int layer) {
  return layer == 0 ? "near" : layer == 1 ? "middle" : "far";
}

/* The layer's share of the near layer's interval, speed and wind. */
static inline int32_t FlakefallLayerNumerator(int layer) { return layer == 0 ? 1 : layer == 1 ? 4 : 16; }
static inline int32_t FlakefallLayerDenominator(int layer) { return layer == 0 ? 1 : layer == 1 ? 5 : 25; }
/* The layer's share of the amplitude, a single-precision constant of its own
   (the far layer's is not 0.8 * 0.8). */
static inline float FlakefallLayerSwayFactor(int layer) {
  return layer == 0 ? 1.0f : layer == 1 ? 0.8f : 0.64f;
}

static inline int32_t FlakefallClampNumber(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : value;
}

/* What a layer gets of the near layer's (already held) interval, speed or
   wind v: the layer's share of |v| rounded down, at least minimum, with
   the sign of v. The near layer gets v. */
static inline int32_t FlakefallLayerShare(int32_t v, int32_t minimum, int layer) {
  const int64_t magnitude = v < 0 ? -(int64_t)v : (int64_t)v;
  int64_t share = magnitude * FlakefallLayerNumerator(layer) / FlakefallLayerDenominator(layer);
  if (layer == 0) return v;
  if (share < minimum) share = minimum;
  return (int32_t)(v < 0 ? -share : share);
}

/* amplitude times the layer's factor, formed exactly in a double and
   rounded once to single precision. */
static inline float FlakefallLayerAmplitude(int32_t amplitude, int layer) {
  return (float)((double)amplitude * (double)FlakefallLayerSwayFactor(layer));
}

/* The five numbers of "s" as they come, held within the limits, turned
   into every layer's values. */
static inline FlakefallLayers FlakefallDeriveLayers(int32_t interval, int32_t speed, int32_t wind,
                                                    int32_t amplitude, int32_t step) {
  FlakefallLayers layers;
  int layer;
  /* 0 means 1; the limits keep every sum and product the plug-in forms in
     range. */
  interval = FlakefallClampNumber(interval, 1, FLAKEFALL_MAX_INTERVAL_OR_SPEED);
  speed = FlakefallClampNumber(speed, 1, FLAKEFALL_MAX_INTERVAL_OR_SPEED);
  wind = FlakefallClampNumber(wind, -FLAKEFALL_MAX_WIND_STEP, FLAKEFALL_MAX_WIND_STEP);
  amplitude = FlakefallClampNumber(amplitude, -FLAKEFALL_MAX_SWAY_AMPLITUDE, FLAKEFALL_MAX_SWAY_AMPLITUDE);
  step %= FLAKEFALL_SWAY_STEPS;
  if (step < 0) step += FLAKEFALL_SWAY_STEPS;
  for (layer = 0; layer < FLAKEFALL_LAYER_COUNT; ++layer) {
    layers.spawnInterval[layer] = FlakefallLayerShare(interval, 1, layer);
    layers.fallSpeed[layer] = FlakefallLayerShare(speed, 1, layer);
    layers.windStep[layer] = FlakefallLayerShare(wind, 0, layer);
    layers.swayAmplitude[layer] = FlakefallLayerAmplitude(amplitude, layer);
  }
  layers.swayStep = step;
  return layers;
}

#ifdef __cplusplus
}
#endif

#endif /* FLAKEFALL_LAYERS_H */
