// The Windows test host, run under Wine: exports the three services from
// this executable, loads flakefall.dll (from the executable's folder) with
// LoadLibraryA and runs the export checks shared with the native host,
// printing a PASS or FAIL line for each; the exit status is the number of
// failed checks.
//
//   flakefall_win32_host.exe            the export checks
//   flakefall_win32_host.exe digests    the frame-digest scenario, for
//                                       comparison with the native replay
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "digest_scenario.h"
#include "export_checks.h"
#include "exported_services.h"

namespace {

const char kLibrary[] = "flakefall.dll";

int RunChecks() {
  const hostside::HostSetup setup{kLibrary, hostside::ProgramServices()};
#if defined(FLAKEFALL_HOST_WITHOUT_ALLOCDIB)
  const auto &checks = hostside::WithoutAllocDIBChecks();
  const char *const host = "HostWithoutAllocDIB";
#else
  const auto &checks = hostside::FullHostChecks();
  const char *const host = "Host";
#endif
  int failed = 0;
  for (const hostside::ExportCheck &check : checks) {
    const std::vector<std::string> failures = hostside::RunExportCheck(check, setup);
    std::printf("%s %s.%s\n", failures.empty() ? "PASS" : "FAIL", host, check.name.c_str());
    for (const std::string &failure : failures) std::printf("    %s\n", failure.c_str());
    failed += failures.empty() ? 0 : 1;
  }
  std::printf("%d of %d checks passed\n", static_cast<int>(checks.size()) - failed,
              static_cast<int>(checks.size()));
  return failed;
}

int RunDigests() {
  hostside::PluginLibrary library;
  const std::string error = library.Load(kLibrary);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const auto keepSeed = [](uint32_t seed) { return seed; };
  return hostside::PrintDigestScenario(library.Api(), keepSeed);
}

}  // namespace

int main(int argc, char **argv) {
  // Plain "\n" line ends, as on the native side.
  _setmode(_fileno(stdout), _O_BINARY);
  int status = 2;
  if (argc == 1) {
    status = RunChecks();
  } else if (argc == 2 && std::strcmp(argv[1], "digests") == 0) {
    status = RunDigests();
  } else {
    std::fprintf(stderr, "usage: %s [digests]\n", argv[0]);
  }
  std::fflush(stdout);
  return status;
}
