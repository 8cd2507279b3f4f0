// What a host can see of the plug-in through its five exports, as checks
// shared by the native GoogleTest host and the Windows host run under Wine,
// so that both targets are held to the same things. Each check runs on a
// freshly loaded library and the in-memory host of memory_host.h.
#ifndef FLAKEFALL_HOSTSIDE_EXPORT_CHECKS_H
#define FLAKEFALL_HOSTSIDE_EXPORT_CHECKS_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memory_host.h"
#include "plugin_library.h"

namespace hostside {

struct HostSetup {
  std::string libraryPath;
  ExportedServices services;  // what this host program exports
};

// One check's view of the plug-in, recording failures instead of stopping.
class CheckRun {
 public:
  CheckRun(const HostSetup &setup, const PluginApi &api) : setup_(setup), api_(api) {}

  const HostSetup &Setup() const { return setup_; }
  const PluginApi &Api() const { return api_; }

  void Expect(bool ok, const std::string &what);
  void ExpectEqual(int64_t actual, int64_t expected, const std::string &what);

  // Message with a writable copy of `text`; returns the result cell, which
  // starts at `cell`.
  int32_t Send(const std::string &text, int32_t cell = kUntouched);
  // The live count, as "n" reports it.
  int32_t Count() { return Send("n"); }
  // One Timer call, checking that it returns 1.
  void Tick();

  const std::vector<std::string> &Failures() const { return failures_; }

  static constexpr int32_t kUntouched = 0x5EED;

 private:
  const HostSetup &setup_;
  const PluginApi &api_;
  std::vector<std::string> failures_;
};

struct ExportCheck {
  std::string name;  // letters, digits and underscores
  std::function<void(CheckRun &)> run;
};

// After each row of ServicesThatFinalize: the row, and whether the outer
// call must have left the plug-in holding no block. A check that can see the
// plug-in's blocks (the unit tests) adds its own here.
using ServiceRowCheck = std::function<void(const std::string &where, bool released)>;
// Every service calling Finalize, Initialize, Timer, Draw and Message from
// inside, row by row, on a plug-in already started with Initialize.
void ServicesThatFinalize(CheckRun &run, const ServiceRowCheck &afterOuterCall);

// For a host that exports all three services.
const std::vector<ExportCheck> &FullHostChecks();
// For a host that exports VelmGetWindowSize and FreeDIB but no AllocDIB.
const std::vector<ExportCheck> &WithoutAllocDIBChecks();

// The screen size and the pictures every check starts from, on the host of
// memory_host.h (RunExportCheck does this before each check).
void ResetCheckHost();

// Loads the library, runs the check, calls Finalize, checks that the host's
// services were used correctly (memory_host.h's Problems), and unloads. Returns the
// failures, empty when the check held.
std::vector<std::string> RunExportCheck(const ExportCheck &check, const HostSetup &setup);

}  // namespace hostside

#endif
