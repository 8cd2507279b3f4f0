// The one --seed reader of the replays and the benches:
// what another run printed comes back exactly, anything else is refused.
#include "seed_argument.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SeedArgument, TakesWhatARunPrintsAndNothingElse) {
  struct Case {
    const char *text;
    bool valid;
    uint32_t seed;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"4294967295", true, 4294967295u},
      {"4289040", true, 4289040u},
      {"0x0041ca10", true, 0x0041ca10u},
      {"0XFFFFFFFF", true, 0xFFFFFFFFu},
      {"4294967296", false, 0},  // past 32 bits
      {"99999999999", false, 0},
      {"0x100000000", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"0x-1", false, 0},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"", false, 0},
      {"0x", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
  };
  for (const Case &c : cases) {
    uint32_t seed = 7;
    EXPECT_EQ(hostside::ParseSeed(c.text, seed), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(seed, c.valid ? c.seed : 7u) << '"' << c.text << "\" (a refused text leaves the seed alone)";
  }
}

}  // namespace
