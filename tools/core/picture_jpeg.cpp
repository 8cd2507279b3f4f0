#include "picture_jpeg.h"

#include <algorithm>

namespace tools {
namespace {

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

}  // namespace

std::string ReadJpeg(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture) {
  int64_t width = 0, height = 0;
  if (StbSize(file, width, height)) {
    if (std::string problem = SizeProblem(width, height, limit); !problem.empty()) return problem;
    JpegFrame jpeg;
    if (std::string problem = WalkJpeg(file, jpeg); !problem.empty()) return problem;
    // Each component's samples, and for a progressive file their
    // coefficients (two bytes each) too, beside the decoder's result.
    const auto pixels = static_cast<uint64_t>(width * height);
    const uint64_t decoding = jpeg.codedSamples * (jpeg.progressive ? 3 : 1) + pixels * 3;
    const DecodeCost cost{
        file.size() + std::max(decoding, ResultBytes(pixels, WantedChannels(file))),
        jpeg.progressive ? "save it as a baseline (not progressive) JPEG" : "save it smaller"};
    if (std::string problem = CostProblem(cost); !problem.empty()) return problem;
  }
  std::string problem = DecodeWithStb(file, picture, "JPEG");
  // Only a JPEG's length is not checked before: without its end mark it
  // was cut short.
  const uint8_t end[] = {0xFF, 0xD9};
  if (!problem.empty() && problem != "out of memory" &&
      std::search(file.begin(), file.end(), end, end + 2) == file.end()) {
    return "truncated";
  }
  return problem;
}

}  // namespace tools
