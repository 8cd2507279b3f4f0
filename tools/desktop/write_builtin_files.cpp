#include "write_builtin_files.h"

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "builtin.h"
#include "file_names.h"
#include "frontend.h"
#include "pending_file.h"
#include "save_flakes.h"
#include "write_problem.h"

namespace tools::desktop {

bool WriteBuiltInFiles(const std::filesystem::path &folder, bool replace, std::string &why) {
  // An edited scene is worth more than a fresh copy, and a folder in a
  // file's place cannot be replaced at all: all or nothing.
  std::vector<std::string> there;
  for (const BuiltInFile &file : BuiltInFiles()) {
    const std::filesystem::path path = folder / file.name;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      why = Utf8Name(path) + " is there already and is not a file; move it away, or choose another folder";
      return false;
    }
    if (!replace && std::filesystem::exists(status)) there.push_back(Utf8Name(path));
  }
  if (!there.empty()) {
    why = KeptFilesProblem(there, 1);
    return false;
  }
  // The folders this makes, innermost first, go again if it fails (a full
  // disk leaves no empty folder behind).
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
       at = at.parent_path()) {
    // A drive or share that is not there cannot be made.
    if (IsFolderRoot(at)) {
      why = Utf8Name(folder) + ": " + MissingRootProblem(at);
      return false;
    }
    missing.push_back(at);
  }
  const auto removeMissing = [&missing] {
    std::error_code ignored;
    for (const std::filesystem::path &made : missing) std::filesystem::remove(made, ignored);
  };
  std::filesystem::create_directories(folder, error);
  if (error) {
    why = Utf8Name(folder) + ": " + WriteProblem(error.value());
    removeMissing();
    return false;
  }
  // Every file is written under its temporary name before any is put in
  // place, so a run stopped or failing midway leaves no half file.
  try {
    std::vector<std::unique_ptr<PendingFile>> files;
    for (const BuiltInFile &file : BuiltInFiles()) {
      files.push_back(std::make_unique<PendingFile>(Utf8Name(folder / file.name)));
      files.back()->WriteAndClose(file.data, file.size);
    }
    for (const std::unique_ptr<PendingFile> &file : files) file->Commit();
  } catch (const std::runtime_error &failure) {
    why = failure.what();
    removeMissing();
    return false;
  }
  return true;
}

}  // namespace tools::desktop
