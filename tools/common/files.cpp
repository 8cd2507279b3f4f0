/*
 * Reads a scene's files from a folder or from the tables compiled into the tool, and writes
 * outputs under a temporary name until they are complete. FileSource picks between the two places
 * and uses ReadWholeFile for a folder. Reading and WriteBuiltInFiles report failure by returning
 * false with the reason in why, while PendingFile throws. A PendingFile is constructed, filled by
 * WriteAndClose, then put in place by Commit, in that order.
 */
#include "files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace preview {

std::filesystem::path PathFromUtf8(const std::string &name) { return std::filesystem::u8path(name); }
std::string Utf8Name(const std::filesystem::path &path) { return path.u8string(); }

bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why) {
  // A folder opens on Linux, and reading it throws from inside the stream.
  std::error_code ignored;
  // With the error_code overload a missing path counts as no folder and goes on to the open below,
  // which supplies the system's reason.
  if (std::filesystem::is_directory(path, ignored)) {
    why = "a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure &) {
    // An exception from the iterators becomes badbit, so the one check below covers both ways a
    // read can fail.
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) {
    why = "read error";
    return false;
  }
  return true;
}

std::string BuiltInSceneText() {
  for (const BuiltInFile &file : BuiltInFiles()) {
    if (std::strcmp(file.name, kBuiltInSceneName) == 0) {
      return std::string(reinterpret_cast<const char *>(file.data), file.size);
    }
  }
  return {};
}

bool WriteBuiltInFiles(const std::filesystem::path &folder, bool replace, std::string &why) {
  if (!replace) {
    // An edited scene is worth more than a fresh copy: all or nothing.
    std::vector<std::string> there;
    for (const BuiltInFile &file : BuiltInFiles()) {
      if (std::filesystem::exists(folder / file.name)) there.push_back(Utf8Name(folder / file.name));
    }
    if (!there.empty()) {
      // With three files in the way this reads "NAME and 2 more exist already", with one "NAME
      // exists already".
      why = there[0] +
            (there.size() > 1 ? " and " + std::to_string(there.size() - 1) + " more exist"
                              : std::string(" exists")) +
            " already; add --force to replace them, or choose another folder";
      return false;
    }
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    why = Utf8Name(folder) + ": " + error.message();
    return false;
  }
  for (const BuiltInFile &file : BuiltInFiles()) {
    const std::filesystem::path path = folder / file.name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data), static_cast<std::streamsize>(file.size));
    // Flushing pushes out the buffered bytes, so a full disk shows up here; so does a failed open,
    // which left the stream failed.
    if (!out.flush()) {
      why = Utf8Name(path) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

namespace {

std::string CannotWrite(const std::filesystem::path &path, const std::string &why) {
  return "cannot write " + Utf8Name(path) + ": " + why;
}

}  // namespace

PendingFile::PendingFile(const std::string &target) : target_(PathFromUtf8(target)) {
  static unsigned serial = 0;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // For out/snow.png this gives something like out/.snow.png.123456-1.part. Sharing the target's
  // folder lets Commit simply rename it, and the serial keeps two files of one run apart.
  temp_ = target_.parent_path() /
          PathFromUtf8("." + Utf8Name(target_.filename()) + "." + std::to_string(stamp % 1000000) + "-" +
                       std::to_string(++serial) + ".part");
  MakeFolders(target_.parent_path());
  errno = 0;
  file_.open(temp_, std::ios::binary);
  if (!file_.is_open()) {
    // The reason is copied before RemoveFolders can change errno. The folders go here because a
    // destructor does not run when its constructor throws.
    const std::string why = errno != 0 ? std::strerror(errno) : "cannot create it";
    RemoveFolders();
    throw std::runtime_error(CannotWrite(target_, why));
  }
}

PendingFile::~PendingFile() {
  if (file_.is_open()) file_.close();
  if (committed_) return;
  std::error_code ignored;
  std::filesystem::remove(temp_, ignored);
  RemoveFolders();
}

void PendingFile::WriteAndClose(const uint8_t *bytes, size_t size) {
  errno = 0;
  file_.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
  // Closing writes out what is still buffered, so an error may appear only then; both results
  // count.
  const bool written = file_.good();
  file_.close();
  const bool closed = !file_.fail();
  if (!written || !closed) throw std::runtime_error(CannotWrite(target_, std::strerror(errno)));
  size_ = size;
}

void PendingFile::Commit() {
  std::error_code error;
  std::filesystem::rename(temp_, target_, error);
  if (error) throw std::runtime_error(CannotWrite(target_, error.message()));
  // Set only after the rename worked, so a failed Commit still leaves the cleanup to the
  // destructor.
  committed_ = true;
}

// Parents come first: for out/a/b with only out present, made_ becomes out/a, out/a/b.
// create_directory returns false for a folder that exists, so only folders made here are recorded;
// a failure surfaces when the constructor opens the file.
void PendingFile::MakeFolders(const std::filesystem::path &folder) {
  if (folder.empty() || std::filesystem::is_directory(folder)) return;
  MakeFolders(folder.parent_path());
  std::error_code error;
  if (std::filesystem::create_directory(folder, error)) made_.push_back(folder);
}

// Innermost first; only while empty, so another file's folder stays.
void PendingFile::RemoveFolders() {
  std::error_code ignored;
  for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
    std::filesystem::remove(*folder, ignored);
  made_.clear();
}

bool FileSource::Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why) const {
  if (!builtIn_) return ReadWholeFile(folder_ / PathFromUtf8(name), bytes, why);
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
  // Works on the text alone: scenes/../a.png becomes a.png, whether or not the file exists.
  return Utf8Name((folder_ / PathFromUtf8(name)).lexically_normal());
}

}  // namespace preview
