// Reading a whole file at once, refused early and in the user's words when it
// cannot be: no such file (naming one that differs only in case), a folder
// or a device, larger than the reader takes, out of memory.
//
//   std::vector<uint8_t> bytes;
//   std::string why;
//   if (!ReadWholeFile(path, bytes, why, {1 << 20, "scene files"}))
//     Report(path, why);  // e.g. "is 3 MB; scene files may be at most 1 MB"
#ifndef FLAKEFALL_TOOLS_READ_WHOLE_FILE_H
#define FLAKEFALL_TOOLS_READ_WHOLE_FILE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools::desktop {

// The most a reader takes: files larger than this are refused before a byte
// is read, with "what" naming the kind ("scene files").
struct ReadLimit {
  uint64_t bytes;
  const char *what;
};

// Reads a regular file of at most limit.bytes; on failure why says what is
// wrong.
bool ReadWholeFile(const std::filesystem::path &path, std::vector<uint8_t> &bytes, std::string &why,
                   const ReadLimit &limit);

}  // namespace tools::desktop

#endif
