/*
 * Checks a TGA's size, length and memory cost from its header and packets, then has stb decode it.
 * The checks run only when stb recognises the header; otherwise the file goes straight to
 * DecodeWithStb, whose refusal becomes the message that no known format fits. TgaTruncated
 * measures the file without decoding pixels.
 */
#include "picture_tga.h"

#include <algorithm>

#include "byte_order.h"

namespace tools {
namespace {

// Raw pixels are counted; run-length packets are walked until they cover
// the picture.
bool TgaTruncated(const std::vector<uint8_t> &file) {
  if (file.size() < 18) return true;
  const uint32_t type = file[2];
  // Entry sizes round up to whole bytes: 256 entries of 15 bits take 512.
  const uint64_t colourMapBytes = file[1] == 1 ? uint64_t{ReadLittle16(file, 5)} * ((file[7] + 7u) / 8) : 0;
  const uint64_t pixels = uint64_t{ReadLittle16(file, 12)} * ReadLittle16(file, 14);
  const uint64_t bytesPerPixel = (file[16] + 7u) / 8;
  uint64_t at = 18 + uint64_t{file[0]} + colourMapBytes;
  if (type < 8) return file.size() < at + pixels * bytesPerPixel;
  for (uint64_t covered = 0; covered < pixels;) {
    if (at >= file.size()) return true;
    const uint8_t packet = file[at++];
    const uint64_t count = (packet & 0x7Fu) + 1u;
    // Packet 0x83 repeats one stored pixel 4 times; 0x03 is followed by 4 stored pixels.
    at += (packet & 0x80u) != 0 ? bytesPerPixel : count * bytesPerPixel;
    covered += count;
  }
  // The last packet's pixels were stepped over unchecked, so its end is compared here.
  return file.size() < at;
}

}  // namespace

std::string ReadTga(const std::vector<uint8_t> &file, const PictureLimit &limit, RgbPicture &picture) {
  int64_t width = 0, height = 0;
  if (StbSize(file, width, height)) {
    if (std::string problem = SizeProblem(width, height, limit); !problem.empty()) return problem;
    if (IsTgaType(file.size() >= 3 ? file[2] : 0) && TgaTruncated(file)) return "truncated";
    // The stored pixels and their conversion.
    const auto pixels = static_cast<uint64_t>(width * height);
    const DecodeCost cost{file.size() + std::max(pixels * 8, ResultBytes(pixels, WantedChannels(file)))};
    if (std::string problem = CostProblem(cost); !problem.empty()) return problem;
  }
  if (!DecodeWithStb(file, picture, "").empty()) {
    return "not a picture this tool reads (PNG, BMP, JPEG, GIF or TGA)";
  }
  return {};
}

}  // namespace tools
