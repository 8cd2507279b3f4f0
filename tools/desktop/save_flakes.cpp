/*
 * Picks one "i" line, prepares the picture it names for each layer, then writes the results as BMP
 * files into a folder. SaveFlakes goes through three stages in order: prepare everything, look for
 * files in the way, write. Errors or kept files return early with the written list still empty, so
 * a caller reads the outcome from the lists; a failed write is not caught here.
 */
#include "save_flakes.h"

#include <algorithm>

#include "builtin.h"
#include "file_names.h"
#include "flake.h"
#include "host.h"
#include "pending_file.h"
#include "shown_text.h"
#include "types.h"

namespace tools::desktop {
namespace {

const Step *LastPicturesLine(const Scene &scene) {
  const Step *last = nullptr;
  for (const Step &step : scene.steps) {
    // The length test lets SaveFlakes call substr(2) without a throw, so a bare "i" is passed
    // over. The result points into scene, which must outlive it.
    if (step.kind == StepKind::kCommand && step.text.size() >= 2 && step.text[0] == 'i') last = &step;
  }
  return last;
}

}  // namespace

std::string KeptFilesProblem(const std::vector<std::string> &there, size_t named) {
  named = std::min(named, there.size());
  std::string names;
  for (size_t k = 0; k < named; ++k) {
    // The joining " and " is kept for the true last file: two named out of three read "a, b and 1
    // more", all three "a, b and c".
    names += (k == 0 ? "" : k + 1 == there.size() ? " and " : ", ") + there[k];
  }
  if (named < there.size()) names += " and " + std::to_string(there.size() - named) + " more";
  return names +
         (there.size() == 1 ? " exists already; add --force to replace it"
                            : " exist already; add --force to replace them") +
         ", or choose another folder";
}

SavedFlakes SaveFlakes(const Scene &scene, const FileSource &files, const std::string &folder, bool replace) {
  SavedFlakes saved;
  const Step *line = LastPicturesLine(scene);
  // Held in a local because line may point into its steps, and names below holds views of that
  // text.
  const Scene builtIn = line == nullptr ? ParseScene(BuiltInSceneText()).scene : Scene{};
  const FileSource builtInFiles = FileSource::BuiltIn();
  const FileSource &source = line == nullptr ? builtInFiles : files;
  if (line == nullptr) line = LastPicturesLine(builtIn);
  if (line == nullptr) return saved;
  const int at = &source == &files ? line->line : 0;

  std::vector<PreparedFlake> flakes;
  const std::vector<std::string_view> names = Split(std::string_view(line->text).substr(2), ',');
  // Position alone ties a name to its file; names past the last known layer are ignored.
  for (size_t layer = 0; layer < names.size() && layer < kFlakeFileNames.size(); ++layer) {
    flakes.push_back(LoadPreparedFlake(source, std::string(names[layer])));
    if (!flakes.back().error.empty()) saved.errors.push_back({at, flakes.back().error});
    for (const std::string &warning : flakes.back().warnings) saved.warnings.push_back({at, warning});
  }
  if (!saved.errors.empty()) return saved;
  const std::filesystem::path base = PathFromUtf8(folder);
  for (size_t layer = 0; layer < flakes.size() && !replace; ++layer) {
    std::error_code error;
    if (std::filesystem::exists(base / kFlakeFileNames[layer], error)) {
      saved.kept.push_back(Utf8Name(base / kFlakeFileNames[layer]));
    }
  }
  if (!saved.kept.empty()) return saved;
  for (size_t layer = 0; layer < flakes.size(); ++layer) {
    const std::vector<uint8_t> bmp = BmpFile(flakes[layer].dib);
    const std::string target = Utf8Name(base / kFlakeFileNames[layer]);
    PendingFile file(target);
    file.WriteAndClose(bmp.data(), bmp.size());
    file.Commit();
    saved.written.push_back(target);
  }
  return saved;
}

}  // namespace tools::desktop
