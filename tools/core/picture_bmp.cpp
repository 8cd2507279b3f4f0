#include "picture_bmp.h"

#include <algorithm>
#include <array>

#include "byte_order.h"

namespace tools {
namespace {

constexpr uint64_t kFileHeaderBytes = 14;

std::string Invalid(const std::string &what) { return "not a valid BMP (" + what + ")"; }

bool BitsFit(uint32_t compression, uint32_t bits, bool oldest) {
  switch (compression) {
    case kBmpPlain:
      return bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!oldest && (bits == 16 || bits == 32));
    case kBmpRle8:
      return bits == 8;
    case kBmpRle4:
      return bits == 4;
    default:  // colour masks
      return bits == 16 || bits == 32;
  }
}

// One colour's bits in a 16- or 32-bit pixel, widened to 8 bits by
// repeating them (5 bits 10110 become 10110101), so that full is 255.
struct Channel {
  uint32_t shift = 0;
  uint32_t valueMask = 0;
  std::array<uint8_t, 256> expand{};
  uint8_t Of(uint32_t pixel) const { return expand[(pixel >> shift) & valueMask]; }
};

Channel MakeChannel(uint32_t mask) {
  Channel channel;
  if (mask == 0) return channel;  // always 0
  uint32_t low = 0, high = 31;
  while ((mask >> low & 1u) == 0) ++low;
  while ((mask >> high & 1u) == 0) --high;
  uint32_t bits = high - low + 1;
  if (bits > 8) {  // only the 8 highest bits show
    low += bits - 8;
    bits = 8;
  }
  channel.shift = low;
  channel.valueMask = (1u << bits) - 1;
  for (uint32_t value = 0; value <= channel.valueMask; ++value) {
    uint32_t wide = 0, filled = 0;
    for (; filled < 8; filled += bits) wide = wide << bits | value;
    channel.expand[value] = static_cast<uint8_t>(wide >> (filled - 8));
  }
  return channel;
}

using Palette = std::array<std::array<uint8_t, 3>, 256>;

// Entries past the stored ones stay black: an index beyond them is the
// file's fault, not a reason to show stale memory.
Palette ReadPalette(const std::vector<uint8_t> &file, const BmpHeader &header) {
  Palette palette{};
  for (uint32_t i = 0; i < header.paletteEntries; ++i) {
    const uint8_t *entry = &file[header.paletteOffset + uint64_t{i} * header.paletteEntryBytes];
    palette[i] = {entry[2], entry[1], entry[0]};
  }
  return palette;
}

// Walks the run-length packets into one palette index a pixel, lowest row
// first as stored. Two bytes a packet: a count and a value, or 0 and an
// escape: 0 end of line, 1 end of bitmap, 2 a delta (right, up) in the
// next two bytes, 3 and more that many indices as they are, padded to an
// even number of bytes.
std::string WalkRunLengths(const std::vector<uint8_t> &file, const BmpHeader &header,
                           std::vector<uint8_t> &indices) {
  const bool four = header.compression == kBmpRle4;
  const auto width = static_cast<uint64_t>(header.width);
  const auto height = static_cast<uint64_t>(header.height);
  indices.assign(width * height, 0);
  uint64_t x = 0, y = 0;
  const auto put = [&](uint8_t index) {
    if (x < width && y < height) indices[y * width + x] = index;
    ++x;
  };
  const auto nibble = [](uint8_t byte, uint32_t i) {
    return static_cast<uint8_t>((i & 1u) != 0 ? byte & 15u : byte >> 4);
  };
  // In 64 bits, compared before adding: a pixel offset near 4 GB must not
  // wrap round to the start of the buffer where size_t has 32 bits.
  const uint64_t end = file.size();
  const auto fits = [end](uint64_t at, uint64_t bytes) { return at <= end && bytes <= end - at; };
  for (uint64_t at = header.pixelOffset;;) {
    // Some writers leave out the end-of-bitmap mark after the last row.
    if (!fits(at, 2)) return y >= height ? "" : "truncated";
    const uint32_t count = file[at];
    const uint8_t value = file[at + 1];
    at += 2;
    if (count > 0) {
      // Past the row's end a run is cut, not wrapped; x stays past it
      // until the next end of line.
      const uint32_t shown = x < width ? static_cast<uint32_t>(std::min<uint64_t>(count, width - x)) : 0;
      for (uint32_t i = 0; i < shown; ++i) put(four ? nibble(value, i) : value);
      x += count - shown;
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return "";
    } else if (value == 2) {
      if (!fits(at, 2)) return "truncated";
      x += file[at];
      y += file[at + 1];
      at += 2;
    } else {
      const uint64_t bytes = four ? (value + 1u) / 2 : value;
      const uint64_t padded = bytes + (bytes & 1u);
      if (!fits(at, padded)) return "truncated";
      for (uint32_t i = 0; i < value; ++i) put(four ? nibble(file[at + i / 2], i) : file[at + i]);
      at += padded;
    }
  }
}

}  // namespace

std::string ReadBmpHeader(const std::vector<uint8_t> &file, BmpHeader &header) {
  header = BmpHeader{};
  if (file.size() < kFileHeaderBytes + 4) return "truncated";
  const uint32_t headerBytes = ReadLittle32(file, kFileHeaderBytes);
  if (headerBytes == 16 || headerBytes == 64) {
    return "an OS/2 2 BMP, which this tool does not read (save it as a Windows BMP or a PNG)";
  }
  if (headerBytes != 12 && headerBytes != 40 && headerBytes != 52 && headerBytes != 56 &&
      headerBytes != 108 && headerBytes != 124) {
    return Invalid("its header is " + std::to_string(headerBytes) + " bytes, which no BMP header is");
  }
  if (file.size() < kFileHeaderBytes + headerBytes) return "truncated";
  const bool oldest = headerBytes == 12;
  uint32_t planes = 0;
  if (oldest) {
    header.width = ReadLittle16(file, 18);
    header.height = ReadLittle16(file, 20);
    planes = ReadLittle16(file, 22);
    header.bitsPerPixel = ReadLittle16(file, 24);
  } else {
    header.width = static_cast<int32_t>(ReadLittle32(file, 18));
    const int64_t height = static_cast<int32_t>(ReadLittle32(file, 22));
    header.topDown = height < 0;
    header.height = header.topDown ? -height : height;
    planes = ReadLittle16(file, 26);
    header.bitsPerPixel = ReadLittle16(file, 28);
    header.compression = ReadLittle32(file, 30);
    header.imageSize = ReadLittle32(file, 34);
  }
  if (planes != 1) return Invalid("its header says " + std::to_string(planes) + " colour planes, not 1");
  const uint32_t compression = header.compression;
  if (compression == 4 || compression == 5) {
    return "a BMP holding a JPEG or PNG, which this tool does not read (save it as a PNG or an uncompressed "
           "BMP)";
  }
  if (compression > kBmpBitFields && compression != kBmpAlphaBitFields) {
    return Invalid("unknown compression " + std::to_string(compression));
  }
  const uint32_t bits = header.bitsPerPixel;
  if (!BitsFit(compression, bits, oldest)) {
    if (compression == kBmpPlain) {
      return "a BMP of " + std::to_string(bits) +
             " bits a pixel, which this tool does not read (save it with 8, 24 or 32)";
    }
    return Invalid(std::to_string(bits) + " bits a pixel cannot have its compression " +
                   std::to_string(compression));
  }
  if (header.topDown && (compression == kBmpRle8 || compression == kBmpRle4)) {
    return Invalid("a top-down picture cannot be run-length compressed");
  }

  // Colour masks follow the 40-byte header; larger headers hold them.
  uint64_t masksAfter = 0;
  if (headerBytes == 40 && compression == kBmpBitFields) masksAfter = 12;
  if (headerBytes == 40 && compression == kBmpAlphaBitFields) masksAfter = 16;
  header.paletteOffset = kFileHeaderBytes + headerBytes + masksAfter;
  if (file.size() < header.paletteOffset) return "truncated";
  if (compression == kBmpBitFields || compression == kBmpAlphaBitFields) {
    const uint64_t at = headerBytes == 40 ? kFileHeaderBytes + 40 : 54;
    const bool alpha = compression == kBmpAlphaBitFields || headerBytes >= 56;
    for (uint64_t k = 0; k < (alpha ? 4u : 3u); ++k) header.masks[k] = ReadLittle32(file, at + 4 * k);
    if (header.masks[0] == 0 || header.masks[1] == 0 || header.masks[2] == 0) {
      return Invalid("its red, green or blue colour mask is empty");
    }
  } else if (bits == 16) {
    header.masks[0] = 0x7C00;
    header.masks[1] = 0x03E0;
    header.masks[2] = 0x001F;
  } else if (bits == 32) {
    // The fourth byte counts as alpha unless it is zero throughout.
    header.masks[0] = 0x00FF0000;
    header.masks[1] = 0x0000FF00;
    header.masks[2] = 0x000000FF;
    header.masks[3] = 0xFF000000;
  }

  header.pixelOffset = ReadLittle32(file, 10);
  if (header.pixelOffset < header.paletteOffset) return Invalid("its pixels would start inside its header");
  if (bits <= 8) {
    // As many entries as the header says, at most one an index, and no
    // more than fit before the pixels.
    header.paletteEntryBytes = oldest ? 3 : 4;
    const uint32_t indices = 1u << bits;
    const uint32_t used = oldest ? 0 : ReadLittle32(file, 46);
    const uint64_t room = (header.pixelOffset - header.paletteOffset) / header.paletteEntryBytes;
    header.paletteEntries =
        static_cast<uint32_t>(std::min<uint64_t>(used == 0 || used > indices ? indices : used, room));
    if (file.size() < header.paletteOffset + uint64_t{header.paletteEntries} * header.paletteEntryBytes) {
      return "truncated";
    }
  }
  return {};
}

uint64_t BmpPixelsEnd(const BmpHeader &header) {
  if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
    return header.imageSize == 0 ? 0 : header.pixelOffset + header.imageSize;
  }
  const uint64_t stride = (static_cast<uint64_t>(header.width) * header.bitsPerPixel + 31) / 32 * 4;
  return header.pixelOffset + stride * static_cast<uint64_t>(header.height);
}

std::string DecodeBmp(const std::vector<uint8_t> &file, const BmpHeader &header, std::vector<uint8_t> &rgb,
                      std::vector<uint8_t> &alpha) {
  const auto width = static_cast<size_t>(header.width);
  const auto height = static_cast<size_t>(header.height);
  rgb.assign(width * height * 3, 0);
  alpha.clear();
  const Palette palette = ReadPalette(file, header);
  // Stored row r is the picture's row RowOf(r), counted from the top.
  const auto rowOf = [&](size_t r) { return header.topDown ? r : height - 1 - r; };

  if (header.compression == kBmpRle8 || header.compression == kBmpRle4) {
    std::vector<uint8_t> indices;
    if (std::string problem = WalkRunLengths(file, header, indices); !problem.empty()) return problem;
    for (size_t r = 0; r < height; ++r) {
      uint8_t *to = &rgb[rowOf(r) * width * 3];
      const uint8_t *from = &indices[r * width];
      for (size_t x = 0; x < width; ++x) std::copy_n(palette[from[x]].data(), 3, to + 3 * x);
    }
    return {};
  }

  if (BmpPixelsEnd(header) > file.size()) return "truncated";
  const uint32_t bits = header.bitsPerPixel;
  const uint64_t stride = (uint64_t{width} * bits + 31) / 32 * 4;
  const Channel red = MakeChannel(header.masks[0]), green = MakeChannel(header.masks[1]),
                blue = MakeChannel(header.masks[2]), opacity = MakeChannel(header.masks[3]);
  const bool hasAlpha = header.masks[3] != 0 && bits >= 16;
  if (hasAlpha) alpha.assign(width * height, 0);
  bool anyAlpha = false;
  for (size_t r = 0; r < height; ++r) {
    const uint8_t *from = &file[static_cast<size_t>(header.pixelOffset + r * stride)];
    const size_t y = rowOf(r);
    uint8_t *to = &rgb[y * width * 3];
    if (bits <= 8) {
      const uint32_t indexMask = (1u << bits) - 1;
      for (size_t x = 0; x < width; ++x) {
        const size_t bit = x * bits;
        const uint32_t index = from[bit / 8] >> (8 - bits - bit % 8) & indexMask;
        std::copy_n(palette[index].data(), 3, to + 3 * x);
      }
    } else if (bits == 24) {
      for (size_t x = 0; x < width; ++x) {
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    } else {
      const size_t bytes = bits / 8;
      for (size_t x = 0; x < width; ++x) {
        const uint8_t *p = from + bytes * x;
        uint32_t pixel = uint32_t{p[0]} | uint32_t{p[1]} << 8;
        if (bytes == 4) pixel |= uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        to[3 * x] = red.Of(pixel);
        to[3 * x + 1] = green.Of(pixel);
        to[3 * x + 2] = blue.Of(pixel);
        if (hasAlpha) {
          const uint8_t a = opacity.Of(pixel);
          alpha[y * width + x] = a;
          anyAlpha = anyAlpha || a != 0;
        }
      }
    }
  }
  // Writers that never meant alpha leave the fourth byte zero: opaque.
  if (!anyAlpha) alpha.clear();
  return {};
}

std::string ReadBmp(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture) {
  // The size from the header, read here where the decoder's own reading
  // stops short (a top-down BMP's negative height).
  BmpHeader header;
  if (std::string problem = ReadBmpHeader(file, header); !problem.empty()) return problem;
  if (std::string problem = SizeProblem(header.width, header.height, limit); !problem.empty()) return problem;
  // Plain pixels end at the pixel offset plus the rows; compressed ones at
  // the offset plus the stored size, when the header gives one (the walk
  // through the runs finds the rest).
  if (file.size() < BmpPixelsEnd(header)) return "truncated";
  // Pixels, alpha, and for run lengths one index a pixel.
  const auto pixels = static_cast<uint64_t>(header.width * header.height);
  if (std::string problem = CostProblem({file.size() + pixels * 5}); !problem.empty()) return problem;
  if (std::string problem = DecodeBmp(file, header, picture.pixels, picture.alpha); !problem.empty()) {
    return problem;
  }
  picture.width = static_cast<int32_t>(header.width);
  picture.height = static_cast<int32_t>(header.height);
  return {};
}

}  // namespace tools
