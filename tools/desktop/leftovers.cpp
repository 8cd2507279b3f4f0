/*
 * Cleans each distinct output folder once, reporting removals folder by folder under the target
 * that led there, while kept files are gathered across folders for one closing warning.
 */
#include "leftovers.h"

#include <filesystem>
#include <set>

#include "app.h"
#include "failure.h"
#include "file_names.h"
#include "outputs.h"
#include "shown_text.h"
#include "values.h"

namespace tools::desktop {

namespace fs = std::filesystem;

void SayLeftovers(const std::string &where, const Leftovers &found, bool quiet) {
  if (found.removed > 0 && !quiet) {
    Report(where, "removed " + std::to_string(found.removed) +
                      (found.removed == 1 ? " unfinished file" : " unfinished files") +
                      " that an interrupted run had left");
  }
  if (found.kept.empty()) return;
  // The return above keeps this from wrapping round on an empty list; with three kept files the
  // text names the first "and 2 more".
  const size_t more = found.kept.size() - 1;
  Warn(where, "kept " + ShownName(Utf8Name(found.kept.front())) +
                  (more == 0 ? "" : " and " + std::to_string(more) + " more") +
                  ": named like an unfinished file of an interrupted run, but not one this program made "
                  "(a link, a folder, or other content); remove " +
                  (more == 0 ? "it" : "them") + " if not wanted");
}

bool AnyOutput(const std::string & /*name*/) { return true; }

void RemoveLeftovers(const Settings &settings) {
  std::vector<std::string> targets = settings.outputs;
  if (!settings.lastFrame.empty()) targets.push_back(settings.lastFrame);
  Leftovers all;
  std::set<fs::path> seen;
  for (const std::string &target : targets) {
    std::error_code error;
    const fs::path folder = FolderOf(target);
    // Different spellings of one folder resolve to one path, so a second output there is skipped;
    // an empty folder counts as the current one.
    if (!seen.insert(fs::weakly_canonical(folder.empty() ? "." : folder, error)).second) continue;
    const Leftovers found = RemoveDeadLeftovers(folder, AnyOutput);
    // The empty kept list holds the warning back here. As all.removed stays 0, the call after the
    // loop can only warn.
    SayLeftovers(ShownName(target), {found.removed, {}}, settings.quiet);
    all.kept.insert(all.kept.end(), found.kept.begin(), found.kept.end());
  }
  SayLeftovers(kToolName, all, settings.quiet);
}

}  // namespace tools::desktop
