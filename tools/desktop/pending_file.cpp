#include "pending_file.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "encoding.h"
#include "file_names.h"
#include "frontend.h"
#include "platform_words.h"
#include "shown_text.h"
#include "types.h"
#include "write_problem.h"

namespace tools::desktop {

namespace {

int64_t g_pendingOwner = 0;
constexpr std::string_view kPartEnding = ".part";
constexpr std::string_view kLockStart = ".flakefall-";
constexpr std::string_view kLockEnding = ".lock";
std::function<uint32_t()> g_temporaryNumbers;
bool g_outputsChecked = false;

bool WriteAll(int file, const uint8_t *bytes, size_t size) {
  while (size > 0) {
    const std::ptrdiff_t written = WriteToFile(file, bytes, std::min<size_t>(size, size_t{1} << 30));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// A number no one can guess, for the temporary names: a name planted ahead
// is most likely not the one taken, and one that is taken is tried again.
uint32_t Unguessable() {
  if (g_temporaryNumbers) return g_temporaryNumbers();
  static std::random_device source;
  return source();
}

// This run's lock file in each folder it writes into, held while any of its
// files there is unfinished, by the folder as the system resolves it.
struct HeldLock {
  LockHandle file;
  std::filesystem::path path;
  int users;
};
std::map<std::filesystem::path, HeldLock> &HeldLocks() {
  static std::map<std::filesystem::path, HeldLock> locks;
  return locks;
}

// Takes the folder's lock for one more file of this run: key is where
// DropFolderLock finds it. Empty, or why the lock file cannot be made.
std::string HoldFolderLock(const std::filesystem::path &folder, std::filesystem::path &key) {
  const std::filesystem::path where = folder.empty() ? "." : folder;
  std::error_code error;
  key = std::filesystem::weakly_canonical(where, error);
  if (error) key = where;
  if (auto held = HeldLocks().find(key); held != HeldLocks().end()) {
    ++held->second.users;
    return {};
  }
  const std::filesystem::path path = folder / PathFromUtf8(LockFileName(PendingOwner()));
  // A run that looked in the moment between made and locked may have
  // taken it for a dead run's and removed it: then it is made again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string why;
    bool clash = false;
    const LockHandle file = CreateLockFile(path, why, clash);
    if (file == kNoLock) {
      return clash ? "a file named " + Utf8Name(path.filename()) + " is there already" : why;
    }
    if (LockFileIsAt(file, path)) {
      if (g_outputsChecked) UnlockByte(file, 1);
      HeldLocks()[key] = {file, path, 1};
      return {};
    }
    CloseLockFile(file);
  }
  return "its lock file was removed each time it was made";
}

void DropFolderLock(const std::filesystem::path &key) {
  const auto held = HeldLocks().find(key);
  if (held == HeldLocks().end() || --held->second.users > 0) return;
  // Removed while still locked, so that no other run takes it up.
  std::error_code ignored;
  std::filesystem::remove(held->second.path, ignored);
  CloseLockFile(held->second.file);
  HeldLocks().erase(held);
}

}  // namespace

void SetPendingOwner(int64_t owner) { g_pendingOwner = owner; }
int64_t PendingOwner() {
  // Random, so that no other run, in whatever process space or system,
  // has it.
  if (g_pendingOwner == 0) g_pendingOwner = (int64_t{Unguessable() & 0x3FFFFFFF} << 32 | Unguessable()) + 1;
  return g_pendingOwner;
}

void SetTemporaryNumbers(std::function<uint32_t()> numbers) { g_temporaryNumbers = std::move(numbers); }

void EndOutputCheck(bool ended) {
  g_outputsChecked = ended;
  if (!ended) return;
  for (const auto &[folder, held] : HeldLocks()) UnlockByte(held.file, 1);
}

std::string LockFileName(int64_t owner) {
  return std::string(kLockStart) + std::to_string(owner) + std::string(kLockEnding);
}

std::optional<int64_t> ReadLockFileName(const std::string &file) {
  if (file.size() <= kLockStart.size() + kLockEnding.size() ||
      file.compare(0, kLockStart.size(), kLockStart) != 0 ||
      file.compare(file.size() - kLockEnding.size(), kLockEnding.size(), kLockEnding) != 0) {
    return std::nullopt;
  }
  return ParseWhole(
      std::string_view(file).substr(kLockStart.size(), file.size() - kLockStart.size() - kLockEnding.size()));
}

PendingFile::PendingFile(const std::string &target) : target_(PathFromUtf8(target)) {
  if (std::string problem = NameProblem(target); !problem.empty()) {
    throw std::runtime_error(CannotWrite(target_, problem));
  }
  const std::string name = Utf8Name(target_.filename());
  if (std::string problem = MakeFolders(target_.parent_path()); !problem.empty()) {
    RemoveFolders();
    throw std::runtime_error(CannotWrite(target_, problem));
  }
  if (std::string problem = HoldFolderLock(target_.parent_path(), lockKey_); !problem.empty()) {
    RemoveFolders();
    throw std::runtime_error(CannotWrite(target_, problem));
  }
  // A clash is someone else's file, or a link planted at the name: another
  // name, never that file.
  for (int attempt = 0; attempt < 100 && file_ < 0; ++attempt) {
    const std::string tag =
        "." + std::to_string(PendingOwner()) + "-" + std::to_string(Unguessable()) + std::string(kPartEnding);
    // Cut where the whole would pass the limit (UTF-16 never takes more
    // units than UTF-8 takes bytes, so this holds on Windows too).
    const std::string shown =
        1 + name.size() + tag.size() > kMaxNamePart
            ? name.substr(0, Utf8CharacterStart(name, kMaxNamePart - 2 - tag.size())) + "~"
            : name;
    temp_ = target_.parent_path() / PathFromUtf8("." + shown + tag);
    errno = 0;
    file_ = CreateNewFile(temp_);
    if (file_ < 0 && errno != EEXIST) break;
  }
  if (file_ < 0) {
    const std::string why = errno == EEXIST ? "every temporary name tried beside it was taken, by files "
                                              "not this run's (.*.part): remove them"
                                            : WriteProblem(errno);
    DropFolderLock(lockKey_);
    RemoveFolders();
    throw std::runtime_error(CannotWrite(target_, why));
  }
  MarkUnfinished(temp_, true);
}

PendingFile::~PendingFile() {
  if (file_ >= 0) CloseFile(file_);
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temp_, ignored);
  DropFolderLock(lockKey_);
  RemoveFolders();
}

void PendingFile::WriteAndClose(const uint8_t *bytes, size_t size) {
  errno = 0;
  const bool written = WriteAll(file_, bytes, size);
  const int writeError = errno;
  const bool closed = CloseFile(file_) == 0;
  file_ = -1;
  if (!written || !closed) {
    throw std::runtime_error(CannotWrite(target_, WriteProblem(written ? errno : writeError)));
  }
  size_ = size;
}

void PendingFile::Commit() {
  std::error_code error;
  MarkUnfinished(temp_, false);
  std::filesystem::rename(temp_, target_, error);
  if (error) throw std::runtime_error(CannotWrite(target_, ErrorWords(error)));
  committed_ = true;
  DropFolderLock(lockKey_);
}

std::string PendingFile::MakeFolders(const std::filesystem::path &folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return {};
  // Climbing on from a root would find the root again, for ever.
  if (IsFolderRoot(folder)) return MissingRootProblem(folder);
  if (std::string problem = MakeFolders(folder.parent_path()); !problem.empty()) return problem;
  if (std::filesystem::create_directory(folder, error)) made_.push_back(folder);
  if (!error) return {};
  // Its own words, not those of the file that then cannot be made in it; a
  // file in the folder's place is "Not a directory", as the system says.
  const int why = error.value() == EEXIST ? ENOTDIR : error.value();
  return "cannot make the folder " + ShownName(Utf8Name(folder)) + ": " + WriteProblem(why);
}

// Innermost first; only while empty, so another file's folder stays.
void PendingFile::RemoveFolders() {
  std::error_code ignored;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) {
    std::filesystem::remove(*folder, ignored);
  }
  made_.clear();
}

std::optional<PendingName> ReadPendingName(const std::string &file) {
  if (file.size() < 2 + kPartEnding.size() || file[0] != '.' ||
      file.compare(file.size() - kPartEnding.size(), kPartEnding.size(), kPartEnding) != 0) {
    return std::nullopt;
  }
  const std::string stem = file.substr(1, file.size() - 1 - kPartEnding.size());
  const size_t dot = stem.rfind('.');
  const size_t dash = stem.rfind('-');
  if (dot == std::string::npos || dash == std::string::npos || dash < dot) return std::nullopt;
  const std::optional<int64_t> owner = ParseWhole(std::string_view(stem).substr(dot + 1, dash - dot - 1));
  if (!owner || !ParseWhole(std::string_view(stem).substr(dash + 1))) return std::nullopt;
  return PendingName{stem.substr(0, dot), *owner};
}

bool LeftoverNameFits(const std::string &leftover, const std::string &name) {
  if (!leftover.empty() && leftover.back() == '~') {
    return name.rfind(leftover.substr(0, leftover.size() - 1), 0) == 0;
  }
  return leftover == name;
}

}  // namespace tools::desktop
