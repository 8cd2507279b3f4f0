// POSIX platform layer: dlsym on the main program, anonymous mmap blocks.
#include <dlfcn.h>
#include <sys/mman.h>

#include "platform/platform.h"

// glibc 2.34 moved these three into libc under a new version; the x86-64
// originals (GLIBC_2.2.5), which every glibc since still has, keep the library
// loadable on older systems, where they live in libdl.so.2 (linked for them in
// cmake/native.cmake).
#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver dlopen,dlopen@GLIBC_2.2.5");
__asm__(".symver dlsym,dlsym@GLIBC_2.2.5");
__asm__(".symver dlclose,dlclose@GLIBC_2.2.5");
#endif

void *FindHostFunction(const char *name) {
  void *self = dlopen(nullptr, RTLD_LAZY);
  if (self == nullptr) return nullptr;
  void *address = dlsym(self, name);
  dlclose(self);
  return address;
}

void *ObtainBlock(size_t size) {
  if (size == 0) return nullptr;
  void *block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void ReleaseBlock(void *block, size_t size) {
  if (block != nullptr) munmap(block, size);
}
