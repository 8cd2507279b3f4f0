// After every unit test: the in-memory host saw its services used correctly
// (every record handed back once, unaltered, names inside the text) and the
// plug-in released only blocks it held, each with its own size. A test that
// misuses them fails here even if its own checks pass.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "memory_host.h"

namespace {

class HostCheck : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo & /*test*/) override {
    EXPECT_EQ(hostside::Problems(), "") << "host services misused";
    EXPECT_EQ(fake::Blocks().badReleases, 0) << "blocks released that were not held, or with another size";
  }
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new HostCheck);
  return true;
}();

}  // namespace
