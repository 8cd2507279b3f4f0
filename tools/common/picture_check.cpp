#include "picture_check.h"

#include <stb_image.h>

#include <algorithm>
#include <cstring>

namespace preview {
namespace {

// Little-endian fields; 0 past the end (the size checks come first).
uint32_t Read16(const std::vector<uint8_t> &file, size_t at) {
  return at + 2 <= file.size() ? static_cast<uint32_t>(file[at] | file[at + 1] << 8) : 0;
}
uint32_t Read32(const std::vector<uint8_t> &file, size_t at) {
  return at + 4 <= file.size() ? Read16(file, at) | Read16(file, at + 2) << 16 : 0;
}

bool StartsWith(const std::vector<uint8_t> &file, const char *magic) {
  const size_t length = std::strlen(magic);
  return file.size() >= length && std::memcmp(file.data(), magic, length) == 0;
}

// Uncompressed pixels end at the pixel offset plus the rows; compressed
// ones at the offset plus the stored image size, when the header gives one.
bool BmpTruncated(const std::vector<uint8_t> &file) {
  const uint64_t pixelOffset = Read32(file, 10);
  const uint32_t headerSize = Read32(file, 14);
  if (file.size() < 14 + uint64_t{headerSize} || pixelOffset < 14 + uint64_t{headerSize}) return false;
  uint64_t width, height, bitsPerPixel, compression = 0, imageSize = 0;
  if (headerSize == 12) {
    width = Read16(file, 18);
    height = Read16(file, 20);
    bitsPerPixel = Read16(file, 24);
  } else {
    const auto signedHeight = static_cast<int32_t>(Read32(file, 22));
    width = Read32(file, 18);
    height = signedHeight < 0 ? 0 - static_cast<int64_t>(signedHeight) : signedHeight;
    bitsPerPixel = Read16(file, 28);
    compression = Read32(file, 30);
    imageSize = Read32(file, 34);
  }
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  const uint64_t rows = uncompressed ? (width * bitsPerPixel + 31) / 32 * 4 * height : imageSize;
  return file.size() < pixelOffset + rows;
}

// Raw pixels are counted; run-length packets are walked until they cover
// the picture.
bool TgaTruncated(const std::vector<uint8_t> &file) {
  if (file.size() < 18) return true;
  const uint32_t type = file[2];
  const uint64_t colourMapBytes = file[1] == 1 ? uint64_t{Read16(file, 5)} * ((file[7] + 7u) / 8) : 0;
  const uint64_t pixels = uint64_t{Read16(file, 12)} * Read16(file, 14);
  const uint64_t bytesPerPixel = (file[16] + 7u) / 8;
  uint64_t at = 18 + uint64_t{file[0]} + colourMapBytes;
  if (type < 8) return file.size() < at + pixels * bytesPerPixel;
  for (uint64_t covered = 0; covered < pixels;) {
    if (at >= file.size()) return true;
    const uint8_t packet = file[at++];
    const uint64_t count = (packet & 0x7Fu) + 1u;
    at += (packet & 0x80u) != 0 ? bytesPerPixel : count * bytesPerPixel;
    covered += count;
  }
  return file.size() < at;
}

// The first picture is all that is decoded: the file must hold its blocks
// up to the terminator of its pixel data.
bool GifTruncated(const std::vector<uint8_t> &file) {
  const auto colourTable = [](uint8_t flags) { return (flags & 0x80u) != 0 ? 3u << ((flags & 7u) + 1) : 0u; };
  const auto skipBlocks = [&file](uint64_t &at) {
    while (at < file.size() && file[at] != 0) at += 1u + file[at];
    return at++ < file.size();
  };
  uint64_t at = 13 + uint64_t{colourTable(file.size() > 10 ? file[10] : 0)};
  while (at < file.size()) {
    const uint8_t kind = file[at++];
    if (kind == 0x21) {  // an extension: its label, then blocks
      ++at;
      if (!skipBlocks(at)) return true;
    } else if (kind == 0x2C) {  // the picture: its place, flags, colours, code size, then blocks
      if (at + 9 > file.size()) return true;
      at += 9 + uint64_t{colourTable(file[at + 8])} + 1;
      return !skipBlocks(at);
    } else {
      return false;  // the trailer, or something the decoder will refuse
    }
  }
  return true;
}

// The decoder's palette holds what the file gives, (pixel offset - headers)
// / 4 colours (3 bytes each after the smallest header), and it takes a
// pixel's colour from its palette array whatever the index: an index past
// the palette reads colours it never set. Rows of 1, 4 or 8 bits a pixel
// from the pixel offset, each padded to 4 bytes; bytes past the end read 0.
bool BmpPixelOutsidePalette(const std::vector<uint8_t> &file) {
  const uint32_t headerSize = Read32(file, 14);
  const bool smallest = headerSize == 12;
  const uint32_t bitsPerPixel = Read16(file, smallest ? 24 : 28);
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8) return false;
  const int64_t pixelOffset = Read32(file, 10);
  const int64_t colours = smallest ? (pixelOffset - 38) / 3 : (pixelOffset - 14 - int64_t{headerSize}) / 4;
  const uint64_t width = smallest ? Read16(file, 18) : Read32(file, 18);
  const auto signedHeight = static_cast<int32_t>(smallest ? Read16(file, 20) : Read32(file, 22));
  const uint64_t height = signedHeight < 0 ? 0 - static_cast<int64_t>(signedHeight) : signedHeight;
  const uint64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t column = 0; column < width; ++column) {
      const uint64_t bit = column * bitsPerPixel;
      const uint64_t at = static_cast<uint64_t>(pixelOffset) + row * stride + bit / 8;
      const unsigned byte = at < file.size() ? file[at] : 0;
      const unsigned index = (byte >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1);
      if (index >= colours) return true;
    }
  }
  return false;
}

// A JPEG scan that uses a Huffman table the file never defined makes the
// decoder read a table it never filled in, and past its own arrays; one
// whose frame uses a quantization table not defined before the scan makes it
// multiply by memory it never set; one that ends before its first scan gives
// pixels never decoded. Each is refused: the reason, or null.
// Baseline scans use both Huffman tables of their components; progressive
// ones the DC tables (first DC pass) or the AC tables.
const char *JpegUsesUndefinedTable(const std::vector<uint8_t> &file) {
  unsigned defined[2] = {0, 0};  // bit t: DC (0) or AC (1) table t was defined
  unsigned quantizationDefined = 0;
  unsigned quantizationUsed = 0;  // bit t: a frame component takes table t
  bool progressive = false;
  bool scanned = false;
  size_t at = 2;
  while (at + 4 <= file.size()) {
    if (file[at] != 0xFF) {  // not where a marker should be: the decoder skips to the next one
      ++at;
      continue;
    }
    const uint8_t marker = file[at + 1];
    if (marker == 0xD9) break;  // the end
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    const size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];  // big-endian
    const size_t begin = at + 4;
    const size_t end = std::min(file.size(), at + 2 + length);
    if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) progressive = true;
    if (marker == 0xC4) {
      for (size_t p = begin; p + 17 <= end;) {
        const uint8_t kind = file[p];
        size_t values = 0;
        for (size_t k = 1; k <= 16; ++k) values += file[p + k];
        if ((kind >> 4) < 2) defined[kind >> 4] |= 1u << (kind & 15);
        p += 17 + values;
      }
    }
    if (marker == 0xDB) {  // each table: precision and number, then 64 values of 1 or 2 bytes
      for (size_t p = begin; p < end;) {
        quantizationDefined |= 1u << (file[p] & 15);
        p += 1 + ((file[p] >> 4) != 0 ? 128 : 64);
      }
    }
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && begin + 6 <= end) {  // precision, height, width, components of 3 bytes: the last its table
      for (size_t p = begin + 6, c = 0; c < file[begin + 5] && p + 3 <= end; ++c, p += 3) {
        quantizationUsed |= 1u << (file[p + 2] & 15);
      }
    }
    at = end;
    if (marker != 0xDA) continue;
    scanned = true;
    if ((quantizationUsed & ~quantizationDefined) != 0) {
      return "a JPEG frame uses a quantization table the file does not define";
    }
    // The scan: its components' tables, then entropy-coded bytes up to the
    // next marker that is not a restart.
    const size_t components = begin < end ? file[begin] : 0;
    const uint8_t spectralStart = begin + 1 + 2 * components < end ? file[begin + 1 + 2 * components] : 0;
    const uint8_t approximation = begin + 3 + 2 * components < end ? file[begin + 3 + 2 * components] : 0;
    const bool usesDc = !progressive || (spectralStart == 0 && (approximation >> 4) == 0);
    const bool usesAc = !progressive || spectralStart != 0;
    for (size_t c = 0; c < components && begin + 2 + 2 * c < end; ++c) {
      const uint8_t tables = file[begin + 2 + 2 * c];
      const char *const huffman = "a JPEG scan uses a Huffman table the file does not define";
      if (usesDc && (tables >> 4) < 4 && (defined[0] >> (tables >> 4) & 1u) == 0) return huffman;
      if (usesAc && (tables & 15) < 4 && (defined[1] >> (tables & 15) & 1u) == 0) return huffman;
    }
    while (at + 1 < file.size() &&
           !(file[at] == 0xFF && file[at + 1] != 0 && (file[at + 1] < 0xD0 || file[at + 1] > 0xD7))) {
      ++at;
    }
  }
  // Without a scan the decoder hands out pixels it never wrote.
  return scanned ? nullptr : "a JPEG without a scan (no pixels)";
}

// Every chunk must fit the file up to the end chunk: the decoder sizes its
// buffer from a chunk's claimed length before reading it (a 300-byte file
// can claim a gigabyte).
bool PngTruncated(const std::vector<uint8_t> &file) {
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = static_cast<size_t>(file[at]) << 24 | static_cast<size_t>(file[at + 1]) << 16 |
                          static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
    if (length > file.size() - at - 12) return true;
    if (std::memcmp(&file[at + 4], "IEND", 4) == 0) return false;
    at += 12 + length;
  }
  return true;
}

bool Truncated(const std::vector<uint8_t> &file) {
  if (StartsWith(file, "BM")) return BmpTruncated(file);
  if (StartsWith(file, "\x89PNG")) return PngTruncated(file);
  if (StartsWith(file, "GIF8")) return GifTruncated(file);
  // The decoder takes a file for TGA when no other format's mark fits.
  if (StartsWith(file, "\xFF\xD8")) return false;
  const uint8_t type = file.size() >= 3 ? file[2] : 0;
  const bool tga = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  return tga && TgaTruncated(file);
}

}  // namespace

std::string CheckPictureFile(const std::vector<uint8_t> &file, const PictureLimit &limit) {
  // The decoder reads these too, but its 16-bit PNM path reads past its
  // block: only the five formats the preview documents are taken.
  for (const char *other : {"8BPS", "\x53\x80\xF6\x34", "P5", "P6", "#?"}) {
    if (StartsWith(file, other)) return "not a PNG, BMP, JPEG, GIF or TGA file";
  }
  int width = 0, height = 0, channels = 0;
  if (file.size() > INT32_MAX ||
      stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels) == 0) {
    return {};
  }
  if (width < 1 || height < 1)
    return std::to_string(width) + "x" + std::to_string(height) + " pixels: no picture";
  if (width > limit.maxSide || height > limit.maxSide) {
    const std::string side = std::to_string(limit.maxSide);
    return std::to_string(width) + "x" + std::to_string(height) + " pixels; " + limit.what +
           " may be at most " + side + "x" + side;
  }
  if (Truncated(file)) return "truncated";
  if (StartsWith(file, "BM") && BmpPixelOutsidePalette(file))
    return "a BMP pixel uses a colour past its palette";
  if (StartsWith(file, "\xFF\xD8")) {
    if (const char *why = JpegUsesUndefinedTable(file)) return why;
  }
  return {};
}

}  // namespace preview
