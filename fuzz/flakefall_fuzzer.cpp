// libFuzzer target over the five exports: the plug-in linked in with the fake
// platform, driven by fuzz/driver.cpp and checked after every operation by
// fuzz/in_process.cpp. Any broken expectation aborts, so libFuzzer keeps the
// input. Built twice: for throughput without sanitizers, and with
// AddressSanitizer and UBSan to replay what the first one finds.
#include <cstddef>
#include <cstdint>

#include "driver.h"
#include "in_process.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzzing::Target target = fuzzing::InProcessTarget(fuzzing::InProcessOptions{});
  fuzzing::RunInput(data, size, target, false);
  return 0;
}
