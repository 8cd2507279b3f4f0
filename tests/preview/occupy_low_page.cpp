// Preloaded into flakefall-preview by the seed-in-use test: takes the page at
// 0x20000 before the tool runs, as another library of the program might.
#include <sys/mman.h>

namespace {

__attribute__((constructor)) void OccupyLowPage() {
  mmap(reinterpret_cast<void *>(0x20000), 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

}  // namespace
