// The seeds the tools can give the plug-in. The plug-in seeds itself from
// the address of the host's FreeDIB, so a host that is asked for seed N
// places its FreeDIB where that address reads as N: the previews run a small
// jump to the real FreeDIB from memory mapped at N, the page puts FreeDIB at
// index N of its function table. The range is where all of them can meet.
//
//   std::string why;
//   std::optional<uint32_t> seed = ReadSeed("0x2f1a0", why);  // 0x0002f1a0
//   SeedText(*seed);                                          // "0x0002f1a0"
#ifndef FLAKEFALL_TOOLS_SEED_H
#define FLAKEFALL_TOOLS_SEED_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

// No program is given an address in the first 64 KiB (Linux keeps it from
// mmap, Windows from VirtualAlloc), so no FreeDIB can lie there.
constexpr uint32_t kLowestSeed = 0x10000;
// The page needs a function table of seed + 1 entries: browsers take ten
// million, but each entry costs some 45 bytes and the table is made anew on
// every restart, so a quarter of a million (11 MB, 20 ms). So low, the
// addresses lie below the programs' images (a 32-bit Windows exe sits at
// 4 MiB) and heaps: mostly free.
constexpr uint32_t kHighestSeed = 0x3FFFF;

// "65536 to 262143 (0x10000 to 0x3ffff)".
std::string SeedRange();
// Why the range is what it is, for --help and the refusals.
std::string SeedRangeReason();
// A seed of the range, decimal or hexadecimal after 0x; else nullopt and
// why, with the range.
std::optional<uint32_t> ReadSeed(std::string_view text, std::string &why);
// As -v and the page show it: "0x0002f1a0".
std::string SeedText(uint32_t seed);

}  // namespace tools

#endif
