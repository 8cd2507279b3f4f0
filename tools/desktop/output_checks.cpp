/*
 * Turns away a run that cannot work, by throwing before anything is rendered. CheckRequest judges
 * the settings against the loaded scene and its planned frame count, and only warns where an
 * option would merely have no effect. InputsOf lists the files the run reads;
 * CheckOutputsAreNotInputs takes that list and compares it with the files on disk that the outputs
 * would replace or remove. CheckNoOtherRunWrites looks in one target's folder for another run's
 * unfinished files. The first problem found ends the check it is found in, so the user hears of
 * one at a time.
 */
#include "output_checks.h"

#include <algorithm>

#include "failure.h"
#include "file_names.h"
#include "flake.h"
#include "outputs.h"
#include "shown_text.h"
#include "types.h"
#include "unfinished_files.h"
#include "values.h"

namespace tools::desktop {
namespace {

namespace fs = std::filesystem;

// The keys act once the scene has played: a window closed before that would
// never press them.
void CheckKeysComeInTime(const Settings &settings, const Scene &scene) {
  // Both operands of the sum below stay at or under 2^60, so it reaches 2^61 at most, well inside
  // int64_t.
  constexpr int64_t kMostCounted = int64_t{1} << 60;
  if (!settings.keys.empty() && settings.exitAfter) {
    int64_t least = 0;
    bool drains = false;
    for (const Step &step : scene.steps) {
      // Counts may be as large as int64_t holds: kept from wrapping.
      if (step.kind == StepKind::kRun || step.kind == StepKind::kHold) {
        least = std::min(least + std::min(step.count, kMostCounted), kMostCounted);
      }
      // A drain adds nothing to least, which is then a lower bound; the flag only changes the
      // wording of the message.
      drains = drains || step.kind == StepKind::kDrain;
    }
    // With 100 frames of run and hold, least is 100: --exit-after 101 is refused, and 102, the
    // least + 2 the message suggests, passes.
    if (*settings.exitAfter <= least + 1) {
      throw UsageError("--keys", "the keys are pressed once the scene has played its " +
                                     std::string(drains ? "at least " : "") + std::to_string(least) +
                                     " frames, but --exit-after " + std::to_string(*settings.exitAfter) +
                                     " closes the window before; give --exit-after " +
                                     std::to_string(least + 2) + " or more" +
                                     (drains ? " (more if its drains run long)" : ""));
    }
  }
}

}  // namespace

void CheckRequest(const Settings &settings, const LoadedScene &loaded) {
  const Scene &scene = loaded.scene;
  const int64_t plannedFrames = PlannedFrames(scene);
  // The limit concerns files alone: a scene without outputs may be longer.
  if (!settings.outputs.empty() && plannedFrames > kMaxFileFrames) {
    throw Failure{loaded.name, "the scene draws up to " + std::to_string(plannedFrames) +
                                   " frames, more than the " + std::to_string(kMaxFileFrames) +
                                   " a file output takes (5 minutes at 30 frames a second): shorten its run, "
                                   "hold and drain lines, or play it in the window"};
  }
  std::vector<OutputKind> kinds;
  for (size_t k = 0; k < settings.outputs.size(); ++k) {
    const std::string &target = settings.outputs[k];
    // An empty string means no problem, so a target of unknown kind throws here and does not reach
    // kinds.
    if (std::string problem = OutputProblem(target); !problem.empty()) {
      throw UsageError("-o " + ShownName(target), problem);
    }
    for (size_t j = 0; j < k; ++j) {
      // Compared as normalised text, without asking the disk, since the files need not exist yet:
      // "out/./a.png" and "out/a.png" count as the same.
      if (PathFromUtf8(settings.outputs[j]).lexically_normal() == PathFromUtf8(target).lexically_normal()) {
        throw UsageError("-o " + ShownName(target), "given twice; each output needs a name of its own");
      }
    }
    kinds.push_back(KindOfOutput(target));
  }
  // The ending alone is not enough: an existing folder called x.png is a sequence to KindOfOutput
  // and is refused too.
  if (!settings.lastFrame.empty() && KindOfOutput(settings.lastFrame) != OutputKind::kStill) {
    throw UsageError("--last-frame", "expected a name ending in .png, not " + Quote(settings.lastFrame));
  }
  const auto any = [&](OutputKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
  };
  if (settings.frame && !settings.outputs.empty()) {
    // Frames count from 0, so with 10 planned the last is 9 and 10 is refused. The plan is an
    // upper limit: a frame that passes here may still not be drawn, and StillSink::Finish tests it
    // again with the real count.
    if (*settings.frame >= plannedFrames) {
      throw UsageError(
          "--frame", "frame " + std::to_string(*settings.frame) + " asked for, but the scene draws " +
                         (plannedFrames == 0 ? std::string("no frames")
                                             : "at most " + std::to_string(plannedFrames) + " frames (0 to " +
                                                   std::to_string(plannedFrames - 1) + ")"));
    }
    if (!any(OutputKind::kStill)) Warn("--frame", "only chooses the frame of a .png still; there is none");
  }
  if (settings.quality && !any(OutputKind::kWebP)) {
    Warn("--quality", "only applies to .webp outputs; PNG is always lossless");
  }
  CheckKeysComeInTime(settings, scene);
}

std::vector<Input> InputsOf(const Settings &settings, const LoadedScene &loaded, const fs::path &plugin) {
  std::vector<Input> inputs{{plugin, "the plug-in"}};
  if (!settings.scenePath.empty()) inputs.push_back({PathFromUtf8(settings.scenePath), "the scene"});
  // A value that parses as a colour names no file, so there is nothing to protect.
  if (!settings.background.empty() && !ParseColour(settings.background)) {
    inputs.push_back({PathFromUtf8(settings.background), "the background"});
  }
  const auto named = [&](const std::string &name, const std::string &what, int line) {
    const fs::path path = loaded.files.PathOf(name);
    if (!path.empty()) inputs.push_back({path, what + " (line " + std::to_string(line) + ")"});
  };
  for (const Step &step : loaded.scene.steps) {
    // The scene's own backgrounds are listed only when the settings give none.
    if (step.kind == StepKind::kBackground && settings.background.empty() && !ParseColour(step.text)) {
      named(step.text, "the background", step.line);
    }
    // The size test keeps substr(2) below from throwing on a shorter text. What follows the first
    // two characters is split at commas, each name an input of its own.
    if (step.kind != StepKind::kCommand || step.text[0] != 'i' || step.text.size() < 2) continue;
    for (std::string_view name : Split(std::string_view(step.text).substr(2), ',')) {
      named(std::string(name), "picture '" + ShownName(std::string(name)) + "'", step.line);
    }
  }
  return inputs;
}

// Refuses an output that would replace one of the run's inputs: the same
// file, however it is named (a link, another spelling of the path).
void CheckOutputsAreNotInputs(const Settings &settings, const std::vector<Input> &inputs,
                              int64_t plannedFrames) {
  // Returns whether the file exists, which the sequence loop below needs to find its end. A file
  // that is not there cannot be replaced, so it passes at once.
  const auto check = [&](const std::string &option, const std::string &target, const std::string &name) {
    std::error_code error;
    if (!fs::exists(PathFromUtf8(name), error)) return false;
    for (const Input &input : inputs) {
      // The system decides whether both paths lead to one file, so links are caught where
      // comparing text would miss them. An error, such as an input that is not there, counts as no
      // match.
      if (fs::equivalent(PathFromUtf8(name), input.path, error) && !error) {
        // --save-flakes names only the folder: its files are always called the same.
        std::string fix = "write the output under another name";
        if (option == "--save-flakes") {
          fix = "give --save-flakes another folder: the pictures it writes are always called";
          for (const char *flake : kFlakeFileNames) {
            fix += std::string(flake == kFlakeFileNames[0] ? " " : ", ") + flake;
          }
        }
        throw UsageError(option + " " + ShownName(target), "would replace " + input.what + ", " +
                                                               ShownName(Utf8Name(input.path)) +
                                                               ", which this run reads; " + fix);
      }
    }
    return true;
  };
  std::vector<std::pair<std::string, std::string>> targets;
  for (const std::string &target : settings.outputs) targets.emplace_back("-o", target);
  if (!settings.lastFrame.empty()) targets.emplace_back("--last-frame", settings.lastFrame);
  // The pictures --save-flakes writes: a scene next to its own near.bmp must
  // not lose it.
  if (!settings.saveFlakes.empty()) {
    for (const char *name : kFlakeFileNames) {
      check("--save-flakes", settings.saveFlakes, Utf8Name(PathFromUtf8(settings.saveFlakes) / name));
    }
  }
  for (const auto &[option, target] : targets) {
    if (KindOfOutput(target) != OutputKind::kSequence) {
      check(option, target, target);
      continue;
    }
    // Its frames, and the older ones past its end that it removes.
    const std::string pattern = SequencePattern(target);
    // With 3 frames planned and older files 0 to 5 present, 0 to 2 are checked whether they exist
    // or not, 3 to 5 because they exist, and the missing 6 ends the loop.
    for (int64_t index = 0;; ++index) {
      if (!check(option, target, *FormatFrameName(pattern, index)) && index >= plannedFrames) break;
    }
  }
}

void CheckNoOtherRunWrites(const std::string &option, const std::string &target) {
  // For a sequence the test accepts any frame's unfinished file, whatever its number, because two
  // runs of different lengths would still share names.
  const std::optional<LiveWriter> other =
      FindLiveWriter(FolderOf(target), [&](const std::string &name) { return IsLeftoverOf(name, target); });
  if (!other) return;
  throw Failure{option + " " + ShownName(target),
                "another run is writing it now (its unfinished file " + ShownName(Utf8Name(other->file)) +
                    " is locked), and the two would mix their files; wait until it ends, or write elsewhere"};
}

}  // namespace tools::desktop
