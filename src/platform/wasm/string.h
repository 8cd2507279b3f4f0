// The block copies the plug-in's sources use, for the WebAssembly build that
// has no C library: the compiler turns them into memory.copy and memory.fill
// (bulk memory), so nothing here needs a body.
#ifndef FLAKEFALL_WASM_STRING_H
#define FLAKEFALL_WASM_STRING_H

#include <stddef.h>

extern "C" {
void *memcpy(void *destination, const void *source, size_t size);
void *memmove(void *destination, const void *source, size_t size);
void *memset(void *destination, int value, size_t size);
}

#endif
