// WebAssembly platform layer. The host's services are the module's imports
// from "env", found here by name: a function's address is its index in the
// module's function table, where the linker put the imports, unless the host
// put FreeDIB at another index of the (exported, growable) table and wrote
// that index into FlakefallFreeDIBSlot first, as a loader fills a global
// offset table; a host chooses the seed so. Blocks are whole 64 KiB pages from
// memory.grow, which the module cannot give back, so released blocks are kept
// in a short list of free page spans and handed out again, zero-filled.
#include <stdint.h>

#include "flakefall.h"
#include "platform/platform.h"

extern "C" {
// Exported (its address, as a global): 0 until the host writes an index.
__attribute__((visibility("default"))) uint32_t FlakefallFreeDIBSlot = 0;

__attribute__((import_module("env"), import_name("VelmGetWindowSize"))) void ImportedGetWindowSize(
    int32_t *width, int32_t *height);
__attribute__((import_module("env"), import_name("AllocDIB"))) void ImportedAllocDIB(DIBInfo *info,
                                                                                     const char *name);
__attribute__((import_module("env"), import_name("FreeDIB"))) void ImportedFreeDIB(DIBInfo *info);
}

namespace {

constexpr size_t kPageSize = 65536;
// The plug-in holds at most three blocks at once (two while the flake block is
// replaced); a few more spans cover the fragments splitting leaves.
constexpr int kMaxFreeSpans = 8;

struct PageSpan {
  uint32_t firstPage;
  uint32_t pageCount;
};

struct BlockState {
  PageSpan free[kMaxFreeSpans];
  int freeCount;
};

BlockState s_blocks;

bool SameName(const char *a, const char *b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

void *PageAddress(uint32_t page) {
  return reinterpret_cast<void *>(static_cast<uintptr_t>(page) * kPageSize);
}

void RemoveSpan(int index) { s_blocks.free[index] = s_blocks.free[--s_blocks.freeCount]; }

// Joins touching spans until none touch.
void MergeTouchingSpans() {
  for (int i = 0; i < s_blocks.freeCount; ++i) {
    for (int j = 0; j < s_blocks.freeCount; ++j) {
      PageSpan &lower = s_blocks.free[i];
      if (lower.firstPage + lower.pageCount != s_blocks.free[j].firstPage) continue;
      lower.pageCount += s_blocks.free[j].pageCount;
      RemoveSpan(j);
      i = -1;  // start over: entries moved
      break;
    }
  }
}

}  // namespace

void *FindHostFunction(const char *name) {
  if (SameName(name, "VelmGetWindowSize")) return reinterpret_cast<void *>(&ImportedGetWindowSize);
  if (SameName(name, "AllocDIB")) return reinterpret_cast<void *>(&ImportedAllocDIB);
  if (SameName(name, "FreeDIB")) {
    if (FlakefallFreeDIBSlot != 0)
      return reinterpret_cast<void *>(static_cast<uintptr_t>(FlakefallFreeDIBSlot));
    return reinterpret_cast<void *>(&ImportedFreeDIB);
  }
  return nullptr;
}

void *ObtainBlock(size_t size) {
  if (size == 0 || size > SIZE_MAX - (kPageSize - 1)) return nullptr;
  const uint32_t pages = static_cast<uint32_t>((size + kPageSize - 1) / kPageSize);

  // The smallest released span that holds the block, if any.
  int best = -1;
  for (int i = 0; i < s_blocks.freeCount; ++i) {
    if (s_blocks.free[i].pageCount >= pages &&
        (best < 0 || s_blocks.free[i].pageCount < s_blocks.free[best].pageCount)) {
      best = i;
    }
  }
  if (best >= 0) {
    PageSpan &span = s_blocks.free[best];
    void *block = PageAddress(span.firstPage);
    span.firstPage += pages;
    span.pageCount -= pages;
    if (span.pageCount == 0) RemoveSpan(best);
    __builtin_memset(block, 0, static_cast<size_t>(pages) * kPageSize);
    return block;
  }

  // New pages arrive zero-filled.
  const int32_t first = static_cast<int32_t>(__builtin_wasm_memory_grow(0, pages));
  if (first < 0) return nullptr;
  return PageAddress(static_cast<uint32_t>(first));
}

void ReleaseBlock(void *block, size_t size) {
  if (block == nullptr || size == 0) return;
  // A full list loses the span: the pages stay unused, which is safe.
  if (s_blocks.freeCount == kMaxFreeSpans) return;
  const uint32_t first = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block) / kPageSize);
  const uint32_t pages = static_cast<uint32_t>((size + kPageSize - 1) / kPageSize);
  s_blocks.free[s_blocks.freeCount++] = {first, pages};
  MergeTouchingSpans();
}
