#include "read_whole_file.h"

#include <cerrno>
#include <fstream>
#include <new>
#include <system_error>

#include "file_names.h"
#include "platform_words.h"
#include "shown_text.h"
#include "types.h"

namespace tools::desktop {

namespace {

// Folds A to Z alone, whatever the locale, so the bytes of a non-ASCII UTF-8 letter are compared
// as they stand.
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
  // A bare file name has an empty parent path, which cannot be listed; "." stands for the working
  // folder.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (!std::filesystem::is_directory(folder, error)) return "no such file (nor its folder)";
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = Utf8Name(entry->path().filename());
    // The exact name can turn up in the listing even here: a symbolic link whose target is gone
    // does not exist to status(). It must not be offered as a different spelling.
    if (name != wanted && SameButCase(name, wanted)) {
      return "no such file; there is '" + ShownName(name) + "', which differs only in case";
    }
  }
  return "no such file";
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why,
                   const ReadLimit &limit) {
  if (std::string problem = NameProblem(Utf8Name(path)); !problem.empty()) {
    why = problem;
    return false;
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) {
    // A status that could not be read, for want of permission say, also counts as not existing, so
    // the error code decides between the system's reason and the search for a similar name.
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
  // Millions of bytes, rounded to the nearest: 2,600,000 gives "3 MB".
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
  // Asking for one byte more than the size makes even a good read run into the end of the file,
  // which sets eofbit and failbit. Only badbit tells of a real read error here.
  if (in.bad()) {
    why = "read error";
    return false;
  }
  // For a size of 100 the buffer held 101 bytes: 101 read means the file grew, while 100 or fewer
  // are accepted as the whole file.
  if (bytes.size() > size) {
    why = "grew while it was read";
    return false;
  }
  return true;
}

}  // namespace tools::desktop
