// One line that says which machine a benchmark ran on: the CPU's model, its
// logical processors and the data caches of the first core, as Linux
// reports them. Benchmark figures mean little without it: whether a frame
// fits the cache decides how close Draw can get to its floor.
//
//   std::printf("machine: %s\n", bench::MachineLine().c_str());
//   // machine: AMD EPYC, 15 logical CPUs, L1d 32 KiB, L2 512 KiB, L3 32 MiB
#ifndef FLAKEFALL_BENCH_MACHINE_H
#define FLAKEFALL_BENCH_MACHINE_H

#include <string>

namespace bench {

// Linux only (/proc and /sys); parts it cannot read are left out.
std::string MachineLine();

}  // namespace bench

#endif
