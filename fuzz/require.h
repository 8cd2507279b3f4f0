// REQUIRE(condition): the fuzz harness's check. A broken one prints the file,
// line and condition and aborts, so that libFuzzer keeps the input.
#ifndef FLAKEFALL_FUZZ_REQUIRE_H
#define FLAKEFALL_FUZZ_REQUIRE_H

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

[[noreturn]] inline void FailRequirement(const char *file, int line, const char *condition) {
  std::fprintf(stderr, "%s:%d: expectation broken: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzzing

#define REQUIRE(condition)                                                        \
  do {                                                                            \
    if (!(condition)) ::fuzzing::FailRequirement(__FILE__, __LINE__, #condition); \
  } while (false)

#endif
