// What is refused before a single frame is drawn: a command line that asks
// for what cannot be, an output that would replace a file the run reads, an
// output another run is writing now.
#ifndef FLAKEFALL_TOOLS_OUTPUT_CHECKS_H
#define FLAKEFALL_TOOLS_OUTPUT_CHECKS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "load_scene.h"
#include "settings.h"

namespace tools::desktop {

// What can be known wrong with the command line before a single frame is
// drawn. Throws a Failure.
void CheckRequest(const Settings &settings, const LoadedScene &loaded);

// A file the run reads, for the check that no output replaces it.
struct Input {
  std::filesystem::path path;
  std::string what;  // "the scene", "picture 'near.png' (line 4)"
};
std::vector<Input> InputsOf(const Settings &settings, const LoadedScene &loaded,
                            const std::filesystem::path &plugin);

// Refuses an output that would replace one of the run's inputs: the same
// file, however it is named (a link, another spelling of the path).
void CheckOutputsAreNotInputs(const Settings &settings, const std::vector<Input> &inputs,
                              int64_t plannedFrames);

// Refuses to go on while another run writes one of the same outputs; made
// after this run's own sinks, which hold their temporary files from now to
// the end (see FindLiveWriter).
void CheckNoOtherRunWrites(const std::string &option, const std::string &target);

}  // namespace tools::desktop

#endif
