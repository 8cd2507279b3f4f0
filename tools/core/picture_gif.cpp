#include "picture_gif.h"

#include <algorithm>

namespace tools {
namespace {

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

}  // namespace

std::string ReadGif(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture) {
  int64_t width = 0, height = 0;
  if (StbSize(file, width, height)) {
    if (std::string problem = SizeProblem(width, height, limit); !problem.empty()) return problem;
    if (GifTruncated(file)) return "truncated";
    // The canvas, the one before and which pixels the frame changed; the
    // first frame is all that is decoded.
    const auto pixels = static_cast<uint64_t>(width * height);
    const DecodeCost cost{file.size() + std::max(pixels * 9, ResultBytes(pixels, WantedChannels(file)))};
    if (std::string problem = CostProblem(cost); !problem.empty()) return problem;
  }
  return DecodeWithStb(file, picture, "GIF");
}

}  // namespace tools
