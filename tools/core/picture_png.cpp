#include "picture_png.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "byte_order.h"

namespace tools {
namespace {

// Every chunk must fit the file up to the end chunk: the decoder sizes its
// buffer from a chunk's claimed length before reading it (a 300-byte file
// can claim a gigabyte).
bool PngTruncated(const std::vector<uint8_t> &file) {
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = ReadBig32(file, at);
    if (length > file.size() - at - 12) return true;
    if (std::memcmp(&file[at + 4], "IEND", 4) == 0) return false;
    at += 12 + length;
  }
  return true;
}

// The CRC-32 each PNG chunk ends with, over its type and data (the one of
// zlib and Ethernet). Written here because the one library every front end
// compiles in, stb, keeps its own private.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(const uint8_t *bytes, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// A damaged critical chunk (its type's first letter upper case: the header,
// palette, pixel data, end) makes the picture wrong, so it is refused; a
// damaged ancillary one (text, gamma, time) holds nothing the preview uses
// and is only noted. Run after PngTruncated: every chunk fits.
std::string PngChecksumProblem(const std::vector<uint8_t> &file, std::vector<std::string> *notes) {
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = ReadBig32(file, at);
    const uint8_t *type = &file[at + 4];
    if (Crc32(type, length + 4) != ReadBig32(file, at + 8 + length)) {
      const bool named =
          std::all_of(type, type + 4, [](uint8_t c) { return (c | 0x20u) >= 'a' && (c | 0x20u) <= 'z'; });
      const std::string chunk =
          named ? "its " + std::string(type, type + 4) + " chunk" : "its chunk at byte " + std::to_string(at);
      if (!named || (type[0] & 0x20u) == 0) {
        return "not a valid PNG (the checksum of " + chunk + " is wrong: the file is damaged)";
      }
      if (notes != nullptr) notes->push_back("the checksum of " + chunk + " is wrong (ignored: not needed)");
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return {};
}

// The size from the header chunk, which must come first: the decoder
// refuses pictures past a gigabyte of its own as "corrupt", before any
// limit of ours could name the size.
std::string PngSize(const std::vector<uint8_t> &file, int64_t &width, int64_t &height) {
  if (file.size() < 8 + 12 + 13) return "truncated";
  if (ReadBig32(file, 8) != 13 || std::memcmp(&file[12], "IHDR", 4) != 0) {
    return "not a valid PNG (it does not begin with its header chunk)";
  }
  width = ReadBig32(file, 16);
  height = ReadBig32(file, 20);
  return {};
}

// What a PNG's pixel data inflates to, from its header: exact (a filter
// byte and the packed samples of each row, in each of the seven passes when
// interlaced) and the decoder's own first guess, the size of the buffer it
// inflates into before it grows it. False when the header is not one the
// decoder takes: it refuses the file itself before inflating anything.
struct PngHeader {
  uint64_t width = 0, height = 0;
  uint64_t channels = 0;  // samples a pixel as stored: a palette index is one
  uint32_t depth = 0;
  bool palette = false, interlaced = false;
  uint64_t exact = 0, guess = 0;
};

bool ReadPngHeader(const std::vector<uint8_t> &file, PngHeader &png) {
  png.width = ReadBig32(file, 16);
  png.height = ReadBig32(file, 20);
  png.depth = file[24];
  const uint32_t colour = file[25], interlaced = file[28];
  switch (colour) {
    case 0:
    case 3:
      png.channels = 1;
      break;
    case 2:
      png.channels = 3;
      break;
    case 4:
      png.channels = 2;
      break;
    case 6:
      png.channels = 4;
      break;
    default:
      return false;
  }
  if (png.depth == 0 || png.depth > 16 || interlaced > 1) return false;
  png.palette = colour == 3;
  png.interlaced = interlaced == 1;
  const uint64_t width = png.width, height = png.height;
  const auto rowBytes = [&](uint64_t columns) { return (columns * png.channels * png.depth + 7) / 8; };
  if (!png.interlaced) {
    png.exact = height * (1 + rowBytes(width));
  } else {
    // Adam7: each pass's first column and row, and its steps.
    constexpr uint64_t kX[7] = {0, 4, 0, 2, 0, 1, 0}, kY[7] = {0, 0, 4, 0, 2, 0, 1};
    constexpr uint64_t kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
      const uint64_t columns = width > kX[pass] ? (width - kX[pass] + kDx[pass] - 1) / kDx[pass] : 0;
      const uint64_t rows = height > kY[pass] ? (height - kY[pass] + kDy[pass] - 1) / kDy[pass] : 0;
      if (columns > 0) png.exact += rows * (1 + rowBytes(columns));
    }
  }
  png.guess = (width * png.depth + 7) / 8 * height * png.channels + height;
  return true;
}

// The most bytes a PNG's pixel data may inflate to: what its header implies,
// or the decoder's first guess when that is more (some writers add a
// little). 0 when the decoder refuses the header itself.
uint64_t PngInflatedBytesAtMost(const std::vector<uint8_t> &file) {
  PngHeader png;
  return ReadPngHeader(file, png) ? std::max(png.exact, png.guess) : 0;
}

// A small file whose pixel data inflates a thousandfold would make the
// decoder grow its buffer without end: the data is inflated here first,
// into no more than the header implies. Run after the size is checked
// against the limit.
std::string PngInflatesTooFar(const std::vector<uint8_t> &file) {
  const uint64_t most = PngInflatedBytesAtMost(file);
  if (most == 0 || most > INT32_MAX) return {};
  std::vector<char> data;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = ReadBig32(file, at);
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
      data.insert(data.end(), &file[at + 8], &file[at + 8] + length);
    }
    if (std::memcmp(&file[at + 4], "IEND", 4) == 0) break;
    at += 12 + length;
  }
  if (data.empty() || data.size() > INT32_MAX) return {};
  const std::unique_ptr<char[]> inflated(new (std::nothrow) char[most]);
  if (!inflated) return "out of memory";
  if (stbi_zlib_decode_buffer(inflated.get(), static_cast<int>(most), data.data(),
                              static_cast<int>(data.size())) >= 0) {
    return {};
  }
  // Other damage the decoder finds again, and names.
  const char *reason = stbi_failure_reason();
  if (reason == nullptr || std::strcmp(reason, "output buffer limit") != 0) return {};
  return "not a valid PNG (its picture data is larger than its size says)";
}

// The memory decoding takes (picture_reader.h's DecodeCost), from the
// header and the chunks. Run after the truncation check: every chunk fits.
DecodeCost PngCost(const std::vector<uint8_t> &file, uint64_t wanted) {
  PngHeader png;
  if (!ReadPngHeader(file, png)) return {};
  uint64_t stored = 0;  // the pixel data's compressed bytes
  bool transparentColour = false;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = ReadBig32(file, at);
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) stored += length;
    if (std::memcmp(&file[at + 4], "tRNS", 4) == 0) transparentColour = true;
    if (std::memcmp(&file[at + 4], "IEND", 4) == 0) break;
    at += 12 + length;
  }
  const uint64_t pixels = png.width * png.height;
  const uint64_t sampleBytes = png.depth == 16 ? 2 : 1;
  const uint64_t outChannels = png.palette ? 1 : png.channels + (transparentColour ? 1 : 0);
  const uint64_t out = pixels * outChannels * sampleBytes;
  // The compressed data is gathered into a buffer that doubles; the pixel
  // data inflates into the first guess, copied into a larger block when it
  // needs more.
  const uint64_t gathered = 2 * stored;
  const uint64_t inflated = std::max(png.exact, png.guess);
  const uint64_t inflating = gathered + (png.exact > png.guess ? png.guess + png.exact : png.guess);
  // Interlaced: the whole picture, and one pass at a time beside it (the
  // last and largest: every other row).
  const uint64_t pass = png.interlaced ? png.width * (png.height / 2) * outChannels * sampleBytes : 0;
  uint64_t most = std::max(inflating, inflated + out + pass);
  if (png.palette) most = std::max(most, inflated + out + pixels * wanted);  // the indices made colours
  if (!png.palette && outChannels != wanted) most = std::max(most, out + pixels * wanted * sampleBytes);
  if (sampleBytes == 2) most = std::max(most, pixels * wanted * 3);  // 16 bits to 8
  most = std::max(most, pixels * (wanted + 3 + (wanted == 4 ? 1 : 0)));
  const char *fix = png.depth == 16  ? "save it with 8 bits a channel"
                    : png.interlaced ? "save it without interlacing"
                                     : "save it smaller";
  return {file.size() + most, fix};
}

}  // namespace

std::string ReadPng(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture) {
  int64_t width = 0, height = 0;
  if (std::string problem = PngSize(file, width, height); !problem.empty()) return problem;
  if (std::string problem = SizeProblem(width, height, limit); !problem.empty()) return problem;
  if (PngTruncated(file)) return "truncated";
  if (std::string problem = PngChecksumProblem(file, &picture.notes); !problem.empty()) return problem;
  if (std::string problem = CostProblem(PngCost(file, WantedChannels(file))); !problem.empty()) {
    return problem;
  }
  if (std::string problem = PngInflatesTooFar(file); !problem.empty()) return problem;
  return DecodeWithStb(file, picture, "PNG");
}

}  // namespace tools
