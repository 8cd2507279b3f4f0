// The command "f": every layer run forward until its slots are full, so that
// the screen starts covered. How it skips the ticks between events is told
// at the top of fill.cpp.
#ifndef FLAKEFALL_FILL_H
#define FLAKEFALL_FILL_H

// Runs each layer forward until its slots are full, in time linear in flakes
// and ticks; the state is that of running the ticks one by one (UpdateLayer
// in sim/tick.h).
void FillLayers();

#endif
