#include "picture_check.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "byte_order.h"
#include "picture_bmp.h"

namespace preview {
namespace {

bool StartsWith(const std::vector<uint8_t> &file, const char *magic) {
  const size_t length = std::strlen(magic);
  return file.size() >= length && std::memcmp(file.data(), magic, length) == 0;
}

// Plain pixels end at the pixel offset plus the rows; compressed ones at
// the offset plus the stored size, when the header gives one (the walk
// through the runs finds the rest).
bool BmpTruncated(const std::vector<uint8_t> &file) {
  BmpHeader header;
  return ReadBmpHeader(file, header).empty() && file.size() < BmpPixelsEnd(header);
}

// Raw pixels are counted; run-length packets are walked until they cover
// the picture.
bool TgaTruncated(const std::vector<uint8_t> &file) {
  if (file.size() < 18) return true;
  const uint32_t type = file[2];
  const uint64_t colourMapBytes = file[1] == 1 ? uint64_t{ReadLittle16(file, 5)} * ((file[7] + 7u) / 8) : 0;
  const uint64_t pixels = uint64_t{ReadLittle16(file, 12)} * ReadLittle16(file, 14);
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

// What a JPEG's frame header says of the decoder's memory.
struct JpegFrame {
  bool progressive = false;
  uint64_t codedSamples = 0;  // each component's samples, padded to whole blocks as the decoder keeps them
};

// libjpeg's progressive script writes 10 scans (6 for grey, 24 for four
// components), and a baseline file has one scan per component at most:
// ten times the common case leaves room for any encoder's own script.
constexpr int kMostJpegScans = 100;

// A JPEG scan that uses a Huffman table the file never defined makes the
// decoder read a table it never filled in, and past its own arrays; one
// whose frame uses a quantization table not defined before the scan makes it
// multiply by memory it never set; one that ends before its first scan gives
// pixels never decoded. Each is refused: the reason, or empty.
// Baseline scans use both Huffman tables of their components; progressive
// ones the DC tables (first DC pass) or the AC tables. A file of more scans
// than an encoder writes is refused too, before the walk goes on: each scan
// is a pass of the decoder over the whole picture (a 22 KB file of 2000
// empty scans took 17.5 s). Also gives what the frame header says, for the
// decoder's memory.
std::string WalkJpeg(const std::vector<uint8_t> &file, JpegFrame &jpeg) {
  unsigned defined[2] = {0, 0};  // bit t: DC (0) or AC (1) table t was defined
  unsigned quantizationDefined = 0;
  unsigned quantizationUsed = 0;  // bit t: a frame component takes table t
  bool progressive = false;
  int scans = 0;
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
      // Components: their id, sampling (across, down), quantization table.
      uint64_t across = 1, down = 1;
      for (size_t p = begin + 6, c = 0; c < file[begin + 5] && p + 3 <= end; ++c, p += 3) {
        quantizationUsed |= 1u << (file[p + 2] & 15);
        across = std::max<uint64_t>(across, file[p + 1] >> 4);
        down = std::max<uint64_t>(down, file[p + 1] & 15u);
      }
      // The decoder keeps whole blocks of whole units of the largest sampling.
      const uint64_t height = uint64_t{file[begin + 1]} << 8 | file[begin + 2];
      const uint64_t width = uint64_t{file[begin + 3]} << 8 | file[begin + 4];
      const uint64_t unitsAcross = (width + 8 * across - 1) / (8 * across);
      const uint64_t unitsDown = (height + 8 * down - 1) / (8 * down);
      jpeg.codedSamples = 0;
      for (size_t p = begin + 6, c = 0; c < file[begin + 5] && p + 3 <= end; ++c, p += 3) {
        jpeg.codedSamples += unitsAcross * 8 * (file[p + 1] >> 4) * unitsDown * 8 * (file[p + 1] & 15u);
      }
    }
    at = end;
    if (marker != 0xDA) continue;
    if (++scans > kMostJpegScans) {
      return "a JPEG of more than " + std::to_string(kMostJpegScans) +
             " scans, which no encoder writes (each costs a pass over the whole picture): save it again";
    }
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
  jpeg.progressive = progressive;
  // Without a scan the decoder hands out pixels it never wrote.
  return scans > 0 ? "" : "a JPEG without a scan (no pixels)";
}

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

// The most memory the decoder and DecodePicture hold at once for a picture
// of these pixels, the file's own bytes included: each format's buffers as
// the decoder allocates them, at the step where most of them live, ending
// with the decoder's result beside the picture's pixels and alpha. Run after
// the truncation checks (every PNG chunk fits, a JPEG was walked). wanted:
// the channels asked of the decoder, 4 when the file has alpha, else 3.
struct DecodeCost {
  uint64_t bytes = 0;
  const char *fix = "save it smaller";
};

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

DecodeCost Cost(const std::vector<uint8_t> &file, uint64_t pixels, uint64_t wanted, const JpegFrame &jpeg) {
  const uint64_t result = pixels * (wanted + 3 + (wanted == 4 ? 1 : 0));
  if (StartsWith(file, "\x89PNG")) return PngCost(file, wanted);
  if (StartsWith(file, "\xFF\xD8")) {
    // Each component's samples, and for a progressive file their
    // coefficients (two bytes each) too, beside the decoder's result.
    const uint64_t decoding = jpeg.codedSamples * (jpeg.progressive ? 3 : 1) + pixels * 3;
    return {file.size() + std::max(decoding, result),
            jpeg.progressive ? "save it as a baseline (not progressive) JPEG" : "save it smaller"};
  }
  // The canvas, the one before and which pixels the frame changed; the
  // first frame is all that is decoded.
  if (StartsWith(file, "GIF8")) return {file.size() + std::max(pixels * 9, result)};
  // Ours: pixels, alpha, and for run lengths one index a pixel.
  if (StartsWith(file, "BM")) return {file.size() + pixels * 5};
  // TGA: the stored pixels and their conversion.
  return {file.size() + std::max(pixels * 8, result)};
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

std::string CheckPictureFile(const std::vector<uint8_t> &file, const PictureLimit &limit,
                             std::vector<std::string> *notes) {
  // The decoder reads these too, but its 16-bit PNM path reads past its
  // block: only the five formats the preview documents are taken.
  for (const char *other : {"8BPS", "\x53\x80\xF6\x34", "P5", "P6", "#?"}) {
    if (StartsWith(file, other)) return "not a PNG, BMP, JPEG, GIF or TGA file";
  }
  // The size from the header, read here where the decoder's own reading
  // stops short (a top-down BMP's negative height, a PNG past its limits).
  int64_t width = 0, height = 0;
  const bool png = StartsWith(file, "\x89PNG");
  if (StartsWith(file, "BM")) {
    BmpHeader header;
    if (std::string problem = ReadBmpHeader(file, header); !problem.empty()) return problem;
    width = header.width;
    height = header.height;
  } else if (png) {
    if (std::string problem = PngSize(file, width, height); !problem.empty()) return problem;
  } else {
    int w = 0, h = 0, channels = 0;
    if (file.size() > INT32_MAX ||
        stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels) == 0) {
      return {};
    }
    width = w;
    height = h;
  }
  if (width < 1 || height < 1) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels: no picture";
  }
  if (width > limit.maxSide || height > limit.maxSide) {
    const std::string side = std::to_string(limit.maxSide);
    return std::to_string(width) + "x" + std::to_string(height) + " pixels; " + limit.what +
           " may be at most " + side + "x" + side;
  }
  if (Truncated(file)) return "truncated";
  JpegFrame jpeg;
  if (png) {
    if (std::string problem = PngChecksumProblem(file, notes); !problem.empty()) return problem;
  } else if (StartsWith(file, "\xFF\xD8")) {
    if (std::string problem = WalkJpeg(file, jpeg); !problem.empty()) return problem;
  }
  int w = 0, h = 0, channels = 0;
  const bool alpha =
      file.size() <= INT32_MAX &&
      stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels) != 0 &&
      (channels == 2 || channels == 4);
  const DecodeCost cost = Cost(file, static_cast<uint64_t>(width * height), alpha ? 4 : 3, jpeg);
  if (cost.bytes > kMostDecodeBytes) {
    const auto megabytes = [](uint64_t bytes) { return std::to_string((bytes + 500000) / 1000000) + " MB"; };
    return "decoding it would take " + megabytes(cost.bytes) + ", more than the " +
           megabytes(kMostDecodeBytes) + " one picture may take: " + cost.fix;
  }
  return png ? PngInflatesTooFar(file) : std::string();
}

}  // namespace preview
