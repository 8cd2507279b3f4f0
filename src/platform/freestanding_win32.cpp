// The DLL links no C runtime, but the compiler may still emit calls to these
// for block copies and clears. Built with -fno-builtin and without loop
// pattern distribution so that the loops do not turn into calls to themselves.
#include <stddef.h>

extern "C" void *memset(void *destination, int value, size_t size) {
  unsigned char *d = static_cast<unsigned char *>(destination);
  for (size_t i = 0; i < size; ++i) d[i] = static_cast<unsigned char>(value);
  return destination;
}

extern "C" void *memcpy(void *destination, const void *source, size_t size) {
  unsigned char *d = static_cast<unsigned char *>(destination);
  const unsigned char *s = static_cast<const unsigned char *>(source);
  for (size_t i = 0; i < size; ++i) d[i] = s[i];
  return destination;
}
