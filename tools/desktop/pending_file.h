// A file written whole or not at all: under a temporary name beside its own
// (hidden, so that a viewer watching the folder never shows it), renamed
// into place by Commit. Until then the destructor removes it, and the
// folders it had to make. Throws std::runtime_error "cannot write PATH:
// reason" when the file cannot be made, written or put in place.
//
//   PendingFile file("out/snow.png");  // out/ made if missing
//   file.WriteAndClose(bytes, size);
//   file.Commit();                     // out/snow.png is there
//
// The temporary name is ".NAME.OWNER-N.part", OWNER being this run's random
// number (PendingOwner) and N another, with NAME cut (and marked by '~')
// where the whole would pass the file system's limit. It is made new, never
// opened if there (a link planted at it is not followed): a clash takes
// another N; on Windows it is also marked hidden until Commit. While any of
// its files in a folder is unfinished, the run holds the lock of its file
// ".flakefall-OWNER.lock" there (frontend.h's CreateLockFile): byte 0 for
// as long as it lives, byte 1 until EndOutputCheck. A run that is killed
// leaves such files, unlocked; unfinished_files.h finds them again by
// ReadPendingName, for any later run writing into that folder to remove.
#ifndef FLAKEFALL_TOOLS_PENDING_FILE_H
#define FLAKEFALL_TOOLS_PENDING_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools::desktop {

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
  std::filesystem::path lockKey_;            // the folder's lock, held till Commit
  int file_ = -1;                            // open until WriteAndClose
  std::vector<std::filesystem::path> made_;  // outermost first
  size_t size_ = 0;
  bool committed_ = false;
};

// The number this run's temporary names carry, random unless set (a test
// fixes it); set before the first file.
void SetPendingOwner(int64_t owner);
int64_t PendingOwner();

// For tests: where the random part N of the temporary names comes from
// (an empty function: the random numbers again).
void SetTemporaryNumbers(std::function<uint32_t()> numbers);

// This run has made sure that no other writes its outputs (FindLiveWriter):
// lets go of the lock byte that says it is still finding out, in the
// folders it holds now and those it comes to. A run checks once; a test
// that plays several runs starts anew with ended false (for the folders it
// comes to from then on).
void EndOutputCheck(bool ended = true);

// A run's lock file: ".flakefall-OWNER.lock", and back (nothing for a name
// of any other form).
std::string LockFileName(int64_t owner);
std::optional<int64_t> ReadLockFileName(const std::string &file);

// What a temporary name tells: the output's name as it appears there (whole,
// or cut and ending in '~') and the process that made it. Nothing for a file
// name of any other form.
struct PendingName {
  std::string name;
  int64_t owner;
};
std::optional<PendingName> ReadPendingName(const std::string &file);

// Whether a name from a temporary file stands for this one.
bool LeftoverNameFits(const std::string &leftover, const std::string &name);

}  // namespace tools::desktop

#endif
