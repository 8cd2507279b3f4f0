#include <gtest/gtest.h>

#include <cmath>

#include "core/numeric.h"
#include "core/state.h"
#include "test_host.h"

namespace {

TEST(SineTable, MatchesTheCLibrarySineRoundedToFloat) {
  testhost::StartPlugin();
  for (int k = 0; k < kSineTableSize; ++k) {
    const double angle = static_cast<double>(k + 1) * static_cast<double>(kRadiansPerDegree);
    EXPECT_EQ(g_state.sineTable[k], static_cast<float>(std::sin(angle))) << "entry " << k;
  }
}

}  // namespace
