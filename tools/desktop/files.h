// Where a scene's picture names are looked up: the scene file's folder, or
// the pictures built into the tool for its default scene.
#ifndef FLAKEFALL_TOOLS_FILES_H
#define FLAKEFALL_TOOLS_FILES_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builtin.h"
#include "types.h"

namespace preview {

// File names are UTF-8 strings everywhere in the tools. These convert at
// std::filesystem's edge: on Windows a path made from a plain string reads it
// in the ANSI code page, which loses every other character.
std::filesystem::path PathFromUtf8(const std::string &name);
std::string Utf8Name(const std::filesystem::path &path);

// Why a file of this name cannot be made, in the user's words ("name too
// long: ..."), or empty. Each part of the path must fit the file system's
// limit of 255.
std::string NameProblem(const std::string &utf8);

// The most a reader takes: files larger than this are refused before a byte
// is read, with "what" naming the kind ("scene files").
struct ReadLimit {
  uint64_t bytes;
  const char *what;
};
// Reads a regular file of at most limit.bytes. On failure why says what is
// wrong in the user's words: no such file (naming one that differs only in
// case), a folder or a device, too large, out of memory.
bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why,
                   const ReadLimit &limit);

// Why files a person may have made are kept: the first `named` of them by
// name, how many more, and that --force replaces them.
std::string KeptFilesProblem(const std::vector<std::string> &there, size_t named);

// Copies every built-in file (builtin.h) into folder, creating it if needed. Files that
// are there already are kept (and nothing is written) unless replace is set.
bool WriteBuiltInFiles(const std::filesystem::path &folder, bool replace, std::string &why);

// A file written whole or not at all: under a temporary name beside its own
// (hidden, so that a viewer watching the folder never shows it), renamed
// into place by Commit. Until then the destructor removes it, and the
// folders it had to make. Throws std::runtime_error "cannot write PATH:
// reason" when the file cannot be made, written or put in place.
//
// The temporary name is ".NAME.OWNER-N.part", OWNER being the process set by
// SetPendingOwner and N a random number, with NAME cut (and marked by '~')
// where the whole would pass the file system's limit. It is made new, never
// opened if there (a link planted at it is not followed): a clash takes
// another N; on Windows it is marked hidden until Commit. A run that is
// killed leaves such files; any later run writing into that folder removes
// them with RemoveDeadLeftovers.
//
//   PendingFile file("out/snow.png");  // out/ made if missing
//   file.WriteAndClose(bytes, size);
//   file.Commit();                     // out/snow.png is there
class PendingFile {
 public:
  // target is a UTF-8 file name.
  explicit PendingFile(const std::string &target);
  ~PendingFile();
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  // The whole content, then the file is closed.
  void WriteAndClose(const uint8_t *bytes, size_t size);
  void Commit();
  size_t Size() const { return size_; }

 private:
  // Empty, or why a folder could not be made.
  std::string MakeFolders(const std::filesystem::path &folder);
  void RemoveFolders();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int file_ = -1;                            // open until WriteAndClose
  std::vector<std::filesystem::path> made_;  // outermost first
  size_t size_ = 0;
  bool committed_ = false;
};

// The process whose id the temporary names carry.
void SetPendingOwner(int64_t processId);

// Removes the temporary files in folder that a process no longer alive left
// for an output name that matches (given the name as it appears in the
// temporary name: whole, or cut and ending in '~'). Returns how many.
int RemoveDeadLeftovers(const std::filesystem::path &folder,
                        const std::function<bool(const std::string &)> &matches,
                        const std::function<bool(int64_t)> &alive);
// An unfinished file in folder that another live process is writing for an
// output name that matches: two runs writing one output at once would mix
// their files, so the later one refuses. Called once this run's own
// temporary files are made, so that of two runs starting together at least
// one sees the other.
struct LiveWriter {
  int64_t owner;
  std::filesystem::path file;
};
std::optional<LiveWriter> FindLiveWriter(const std::filesystem::path &folder,
                                         const std::function<bool(const std::string &)> &matches,
                                         const std::function<bool(int64_t)> &alive);
// Whether a name from a temporary file stands for this one.
bool LeftoverNameFits(const std::string &leftover, const std::string &name);

class FileSource {
 public:
  static FileSource Folder(std::filesystem::path folder) { return FileSource(std::move(folder), false); }
  static FileSource BuiltIn() { return FileSource({}, true); }

  // Absolute names are taken as they are; others are relative to the folder.
  bool Read(const std::string &name, std::vector<uint8_t> &bytes, std::string &why,
            const ReadLimit &limit) const;
  // How a name is shown in messages: the path it resolves to, cut.
  std::string Describe(const std::string &name) const;
  // The file a name stands for; empty for a built-in one.
  std::filesystem::path PathOf(const std::string &name) const;

 private:
  FileSource(std::filesystem::path folder, bool builtIn) : folder_(std::move(folder)), builtIn_(builtIn) {}
  std::filesystem::path folder_;
  bool builtIn_;
};

}  // namespace preview

#endif
