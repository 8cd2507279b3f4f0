// One fixed run of commands, ticks and draws whose frames are printed as
// digests, so that the DLL under Wine and a native replay can be compared
// line by line: "seed <n>", then one line per frame with the live count and
// the digests of a full-screen and a partial draw.
#ifndef FLAKEFALL_HOSTSIDE_DIGEST_SCENARIO_H
#define FLAKEFALL_HOSTSIDE_DIGEST_SCENARIO_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin_library.h"

namespace hostside {

// Runs the scenario against the in-memory host (which it resets). After
// Initialize, `chooseSeed` receives Initialize's result and returns the seed
// the run goes on with (a replay puts that seed into the generator there);
// the returned seed is what the first line prints.
std::vector<std::string> RunDigestScenario(const PluginApi &api,
                                           const std::function<uint32_t(uint32_t)> &chooseSeed);

// Runs the scenario and prints its lines to stdout; returns the exit status:
// 0, or 1 (with the reason on stderr) when the host saw its services misused
// (see Problems in memory_host.h).
int PrintDigestScenario(const PluginApi &api, const std::function<uint32_t(uint32_t)> &chooseSeed);

}  // namespace hostside

#endif
