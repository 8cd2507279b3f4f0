// The fixed-width fields of picture files, read and written byte by byte so
// that the host's own byte order never matters. Reads past the end give 0:
// a reader checks the length first, and a field it missed reads as absent
// rather than as memory beyond the file.
//
//   uint32_t width = ReadLittle32(bmp, 18);   // BMP: lowest byte first
//   uint32_t length = ReadBig32(png, 8);      // PNG: highest byte first
//   PutLittle(out, 2, fileSize, 4);           // out already sized
#ifndef FLAKEFALL_TOOLS_BYTE_ORDER_H
#define FLAKEFALL_TOOLS_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

inline uint32_t ReadLittle16(const std::vector<uint8_t> &file, uint64_t at) {
  return at + 2 <= file.size() ? static_cast<uint32_t>(file[at] | file[at + 1] << 8) : 0;
}

inline uint32_t ReadLittle32(const std::vector<uint8_t> &file, uint64_t at) {
  return at + 4 <= file.size() ? ReadLittle16(file, at) | ReadLittle16(file, at + 2) << 16 : 0;
}

inline uint32_t ReadBig32(const std::vector<uint8_t> &file, uint64_t at) {
  return at + 4 <= file.size()
             ? static_cast<uint32_t>(file[at]) << 24 | static_cast<uint32_t>(file[at + 1]) << 16 |
                   static_cast<uint32_t>(file[at + 2]) << 8 | file[at + 3]
             : 0;
}

// The lowest `bytes` bytes of value at out[at], lowest first.
inline void PutLittle(std::vector<uint8_t> &out, size_t at, uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace tools

#endif
