// The only services the plug-in takes from the operating system. Each target
// has one implementation file; everything above this layer is shared.
#ifndef FLAKEFALL_PLATFORM_H
#define FLAKEFALL_PLATFORM_H

#include <stddef.h>

// Address of a function exported by the host's main program, or null.
void *FindHostFunction(const char *name);

// A zero-filled block of `size` bytes from the page allocator, or null when
// it cannot be had (a size of 0 included).
void *ObtainBlock(size_t size);

// Returns a block from ObtainBlock; `size` is the size it was obtained with.
void ReleaseBlock(void *block, size_t size);

#endif
