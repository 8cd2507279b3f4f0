// Win32 platform layer: GetProcAddress on the main module, VirtualAlloc blocks.
#include <windows.h>

#include "platform/platform.h"

void *FindHostFunction(const char *name) {
  HMODULE self = GetModuleHandleA(nullptr);
  if (self == nullptr) return nullptr;
  return reinterpret_cast<void *>(GetProcAddress(self, name));
}

void *ObtainBlock(size_t size) {
  if (size == 0) return nullptr;
  return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void ReleaseBlock(void *block, size_t /*size*/) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}
