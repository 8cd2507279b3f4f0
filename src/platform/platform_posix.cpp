// POSIX platform layer: dlsym on the main program, anonymous mmap blocks.
#include <dlfcn.h>
#include <sys/mman.h>

#include "platform/platform.h"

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
