#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>

#include "encoding.h"
#include "platform_words.h"
#include "types.h"

namespace preview {

std::filesystem::path PathFromUtf8(const std::string &name) { return std::filesystem::u8path(name); }
std::string Utf8Name(const std::filesystem::path &path) { return path.u8string(); }

namespace {

// The longest file name (one part of a path) the file systems take: 255
// bytes on Linux, 255 UTF-16 units on Windows.
constexpr size_t kMaxNamePart = 255;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameButCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (Lower(a[k]) != Lower(b[k])) return false;
  }
  return true;
}

// "no such file", and the name of one that differs only in case, if the
// folder has it (the scene may have been written on a system that ignores
// case).
std::string Missing(const std::filesystem::path &path) {
  std::error_code error;
  const std::string wanted = Utf8Name(path.filename());
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (!std::filesystem::is_directory(folder, error)) return "no such file (nor its folder)";
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = Utf8Name(entry->path().filename());
    if (name != wanted && SameButCase(name, wanted)) {
      return "no such file; there is '" + ShownName(name) + "', which differs only in case";
    }
  }
  return "no such file";
}

}  // namespace

std::string NameProblem(const std::string &utf8) {
  const std::filesystem::path path = PathFromUtf8(utf8);
  for (const std::filesystem::path &part : path) {
    if (part.native().size() > kMaxNamePart) {
      const std::string which =
          part == path.filename() ? "the file name" : "the folder name '" + ShownName(Utf8Name(part)) + "'";
      return "name too long: " + which + " has " + std::to_string(part.native().size()) +
             " characters, and the file system takes at most " + std::to_string(kMaxNamePart);
    }
  }
  return {};
}

bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why,
                   const ReadLimit &limit) {
  if (std::string problem = NameProblem(Utf8Name(path)); !problem.empty()) {
    why = problem;
    return false;
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    why = error && error != std::errc::no_such_file_or_directory ? ErrorWords(error) : Missing(path);
    return false;
  }
  if (std::filesystem::is_directory(status)) {
    why = "is a folder, not a file";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    why = "is not a regular file but a device, a pipe or a socket";
    return false;
  }
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    why = ErrorWords(error);
    return false;
  }
  const auto megabytes = [](uint64_t count) { return std::to_string((count + 500000) / 1000000) + " MB"; };
  if (size > limit.bytes) {
    why = "is " + megabytes(size) + "; " + limit.what + " may be at most " + megabytes(limit.bytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = ErrnoWords(errno);
    return false;
  }
  try {
    // The size read before, plus one byte: a file that grew since is
    // refused rather than read on without end.
    bytes.resize(static_cast<size_t>(size) + 1);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  } catch (const std::bad_alloc &) {
    bytes = {};
    why = "not enough memory to read its " + megabytes(size);
    return false;
  }
  if (in.bad()) {
    why = "read error";
    return false;
  }
  if (bytes.size() > size) {
    why = "grew while it was read";
    return false;
  }
  return true;
}

namespace {

std::string CannotWrite(const std::filesystem::path &path, const std::string &why) {
  return "cannot write " + ShownName(Utf8Name(path)) + ": " + why;
}

// What stops a write, in a user's words, with what to do about it.
std::string WriteProblem(int error) {
  switch (error) {
    case EROFS:
      return "the file system is read-only; write somewhere else";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "no space left on the disk; free some, or write somewhere else";
    case EACCES:
    case EPERM:
      return "not allowed (no permission to write there); write somewhere else";
    case 0:
      return "cannot create it";
    default:
      return ErrnoWords(error);
  }
}

}  // namespace

std::string KeptFilesProblem(const std::vector<std::string> &there, size_t named) {
  named = std::min(named, there.size());
  std::string names;
  for (size_t k = 0; k < named; ++k) {
    names += (k == 0 ? "" : k + 1 == there.size() ? " and " : ", ") + there[k];
  }
  if (named < there.size()) names += " and " + std::to_string(there.size() - named) + " more";
  return names +
         (there.size() == 1 ? " exists already; add --force to replace it"
                            : " exist already; add --force to replace them") +
         ", or choose another folder";
}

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
    missing.push_back(at);
    if (at == at.parent_path()) break;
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

namespace {

int64_t g_pendingOwner = 0;
constexpr std::string_view kPartEnding = ".part";

// Makes path as a new file, open for writing: never one that is there, be
// it a file or a link planted at the name (CREATE_NEW on Windows). -1 and
// errno when it cannot.
int CreateNewFile(const std::filesystem::path &path) {
#ifdef _WIN32
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
#else
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

// Windows shows names that start with a dot: there an unfinished file is
// marked hidden as well, and unmarked just before it takes its name.
void MarkUnfinished(const std::filesystem::path &path, bool unfinished) {
#ifdef _WIN32
  SetFileAttributesW(path.c_str(), unfinished ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL);
#else
  (void)path;
  (void)unfinished;
#endif
}

bool WriteAll(int file, const uint8_t *bytes, size_t size) {
  while (size > 0) {
    const size_t part = std::min<size_t>(size, size_t{1} << 30);
#ifdef _WIN32
    const int written = _write(file, bytes, static_cast<unsigned>(part));
#else
    const ssize_t written = write(file, bytes, part);
#endif
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

int CloseFile(int file) {
#ifdef _WIN32
  return _close(file);
#else
  return close(file);
#endif
}

// A number no one can guess, for the temporary names: a name planted ahead
// is most likely not the one taken, and one that is taken is tried again.
uint32_t Unguessable() {
  static std::random_device source;
  return source();
}

}  // namespace

void SetPendingOwner(int64_t processId) { g_pendingOwner = processId; }

PendingFile::PendingFile(const std::string &target) : target_(PathFromUtf8(target)) {
  if (std::string problem = NameProblem(target); !problem.empty())
    throw std::runtime_error(CannotWrite(target_, problem));
  const std::string name = Utf8Name(target_.filename());
  if (std::string problem = MakeFolders(target_.parent_path()); !problem.empty()) {
    RemoveFolders();
    throw std::runtime_error(CannotWrite(target_, problem));
  }
  // A clash is someone else's file, or a link planted at the name: another
  // name, never that file.
  for (int attempt = 0; attempt < 100 && file_ < 0; ++attempt) {
    const std::string tag =
        "." + std::to_string(g_pendingOwner) + "-" + std::to_string(Unguessable()) + std::string(kPartEnding);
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
    const std::string why = WriteProblem(errno);
    RemoveFolders();
    throw std::runtime_error(CannotWrite(target_, why));
  }
  MarkUnfinished(temp_, true);
}

bool LeftoverNameFits(const std::string &leftover, const std::string &name) {
  if (!leftover.empty() && leftover.back() == '~')
    return name.rfind(leftover.substr(0, leftover.size() - 1), 0) == 0;
  return leftover == name;
}

namespace {

// Calls visit(path, owner) for each unfinished file in folder that another
// process than this one left, or is writing, for a name that matches:
// ".NAME.OWNER-N.part". visit returns false to stop.
void ForEachOthersPart(const std::filesystem::path &folder,
                       const std::function<bool(const std::string &)> &matches,
                       const std::function<bool(const std::filesystem::path &, int64_t)> &visit) {
  std::error_code error;
  const std::filesystem::path where = folder.empty() ? "." : folder;
  for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string file = Utf8Name(entry->path().filename());
    if (file.size() < 2 + kPartEnding.size() || file[0] != '.' ||
        file.compare(file.size() - kPartEnding.size(), kPartEnding.size(), kPartEnding) != 0) {
      continue;
    }
    const std::string stem = file.substr(1, file.size() - 1 - kPartEnding.size());
    const size_t dot = stem.rfind('.');
    const size_t dash = stem.rfind('-');
    if (dot == std::string::npos || dash == std::string::npos || dash < dot) continue;
    const std::optional<int64_t> owner = ParseWhole(std::string_view(stem).substr(dot + 1, dash - dot - 1));
    if (!owner || !ParseWhole(std::string_view(stem).substr(dash + 1)) || *owner == g_pendingOwner ||
        !matches(stem.substr(0, dot))) {
      continue;
    }
    if (!visit(entry->path(), *owner)) return;
  }
}

}  // namespace

int RemoveDeadLeftovers(const std::filesystem::path &folder,
                        const std::function<bool(const std::string &)> &matches,
                        const std::function<bool(int64_t)> &alive) {
  int removed = 0;
  ForEachOthersPart(folder, matches, [&](const std::filesystem::path &path, int64_t owner) {
    std::error_code ignored;
    if (!alive(owner) && std::filesystem::remove(path, ignored)) ++removed;
    return true;
  });
  return removed;
}

std::optional<LiveWriter> FindLiveWriter(const std::filesystem::path &folder,
                                         const std::function<bool(const std::string &)> &matches,
                                         const std::function<bool(int64_t)> &alive) {
  std::optional<LiveWriter> found;
  ForEachOthersPart(folder, matches, [&](const std::filesystem::path &path, int64_t owner) {
    if (alive(owner)) found = LiveWriter{owner, path};
    return !found;
  });
  return found;
}

PendingFile::~PendingFile() {
  if (file_ >= 0) CloseFile(file_);
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temp_, ignored);
  RemoveFolders();
}

void PendingFile::WriteAndClose(const uint8_t *bytes, size_t size) {
  errno = 0;
  const bool written = WriteAll(file_, bytes, size);
  const int writeError = errno;
  const bool closed = CloseFile(file_) == 0;
  file_ = -1;
  if (!written || !closed)
    throw std::runtime_error(CannotWrite(target_, WriteProblem(written ? errno : writeError)));
  size_ = size;
}

void PendingFile::Commit() {
  std::error_code error;
  MarkUnfinished(temp_, false);
  std::filesystem::rename(temp_, target_, error);
  if (error) throw std::runtime_error(CannotWrite(target_, ErrorWords(error)));
  committed_ = true;
}

std::string PendingFile::MakeFolders(const std::filesystem::path &folder) {
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return {};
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
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
    std::filesystem::remove(*folder, ignored);
  made_.clear();
}

bool FileSource::Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why,
                      const ReadLimit &limit) const {
  if (!builtIn_) return ReadWholeFile(folder_ / PathFromUtf8(name), bytes, why, limit);
  for (const BuiltInFile &file : BuiltInFiles()) {
    if (name == file.name) {
      bytes.assign(file.data, file.data + file.size);
      return true;
    }
  }
  why = "not one of the built-in files";
  return false;
}

std::string FileSource::Describe(const std::string &name) const {
  if (builtIn_) return "built-in " + name;
  return ShownName(Utf8Name((folder_ / PathFromUtf8(name)).lexically_normal()));
}

std::filesystem::path FileSource::PathOf(const std::string &name) const {
  if (builtIn_) return {};
  return folder_ / PathFromUtf8(name);
}

}  // namespace preview
