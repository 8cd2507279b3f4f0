// The native test host: exports the three services from this executable,
// loads libflakefall.so with dlopen and runs the shared export checks, one
// test each. Built twice: with all services, and without AllocDIB.
#include <gtest/gtest.h>

#include "export_checks.h"
#include "exported_services.h"

namespace hostside {
// Names the check in test listings instead of dumping its bytes.
void PrintTo(const ExportCheck &check, std::ostream *out) { *out << check.name; }
}  // namespace hostside

namespace {

hostside::HostSetup ThisHost() { return {FLAKEFALL_LIBRARY_PATH, hostside::ProgramServices()}; }

class ExportCheckTest : public ::testing::TestWithParam<hostside::ExportCheck> {};

TEST_P(ExportCheckTest, Holds) {
  for (const std::string &failure : hostside::RunExportCheck(GetParam(), ThisHost())) {
    ADD_FAILURE() << failure;
  }
}

#if defined(FLAKEFALL_HOST_WITHOUT_ALLOCDIB)
INSTANTIATE_TEST_SUITE_P(HostWithoutAllocDIB, ExportCheckTest,
                         ::testing::ValuesIn(hostside::WithoutAllocDIBChecks()),
                         [](const auto &info) { return info.param.name; });
#else
INSTANTIATE_TEST_SUITE_P(Host, ExportCheckTest, ::testing::ValuesIn(hostside::FullHostChecks()),
                         [](const auto &info) { return info.param.name; });
#endif

}  // namespace
