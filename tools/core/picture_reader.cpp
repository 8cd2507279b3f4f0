/*
 * Holds the size check, the memory reckoning and the stb decoding that a format's reader such as
 * ReadTga calls in turn. The sides from StbSize go to SizeProblem, the sums from WantedChannels
 * and ResultBytes go to CostProblem, and DecodeWithStb comes last, when the file has passed.
 * Nothing is kept between calls, so the header is parsed anew where it is needed.
 */
#include "picture_reader.h"

#include <stb_image.h>

#include <cstring>
#include <memory>

namespace tools {

std::string SizeProblem(int64_t width, int64_t height, const PictureLimit &limit) {
  if (width < 1 || height < 1) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels: no picture";
  }
  if (width > limit.maxSide || height > limit.maxSide) {
    const std::string side = std::to_string(limit.maxSide);
    return std::to_string(width) + "x" + std::to_string(height) + " pixels; " + limit.what +
           " may be at most " + side + "x" + side;
  }
  return {};
}

bool StbSize(const std::vector<uint8_t> &file, int64_t &width, int64_t &height) {
  int w = 0, h = 0, channels = 0;
  // stb takes the length as an int, so a larger file is refused before the cast could change its
  // size.
  if (file.size() > INT32_MAX ||
      stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels) == 0) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

uint64_t WantedChannels(const std::vector<uint8_t> &file) {
  int w = 0, h = 0, channels = 0;
  const bool alpha =
      file.size() <= INT32_MAX &&
      stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels) != 0 &&
      (channels == 2 || channels == 4);
  return alpha ? 4 : 3;
}

// A pixel takes wanted bytes in stb's buffer, three in pixels and one in alpha if kept: 6 or 8 in
// all, so 1000 by 1000 with alpha makes 8,000,000.
uint64_t ResultBytes(uint64_t pixels, uint64_t wanted) {
  return pixels * (wanted + 3 + (wanted == 4 ? 1 : 0));
}

std::string CostProblem(const DecodeCost &cost) {
  if (cost.bytes <= kMostDecodeBytes) return {};
  const auto megabytes = [](uint64_t bytes) { return std::to_string((bytes + 500000) / 1000000) + " MB"; };
  return "decoding it would take " + megabytes(cost.bytes) + ", more than the " +
         megabytes(kMostDecodeBytes) + " one picture may take: " + cost.fix;
}

std::string DecodeWithStb(const std::vector<uint8_t> &file, RgbPicture &picture, const std::string &format) {
  const int size = static_cast<int>(file.size());
  int width = 0, height = 0, channels = 0;
  // Alpha is kept for flakes made with transparency (KeyFlakePicture).
  const bool hasAlpha = stbi_info_from_memory(file.data(), size, &width, &height, &channels) != 0 &&
                        (channels == 2 || channels == 4);
  // stb must be told the channels before it decodes; the rule matches WantedChannels, so the
  // reckoned memory holds.
  const int wanted = hasAlpha ? 4 : 3;
  std::unique_ptr<stbi_uc, void (*)(void *)> pixels(
      stbi_load_from_memory(file.data(), size, &width, &height, &channels, wanted), stbi_image_free);
  if (!pixels) {
    const char *reason = stbi_failure_reason();
    if (reason != nullptr && std::strcmp(reason, "outofmem") == 0) return "out of memory";
    return "not a valid " + format + " (its picture data is corrupt)";
  }
  picture.width = width;
  picture.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  picture.pixels.resize(count * 3);
  // Alpha left from an earlier use of picture would otherwise outlast a file that has none.
  picture.alpha.clear();
  if (hasAlpha) picture.alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // With alpha, pixel 2 comes from bytes 8 to 10 and its alpha from byte 11; its colours go to
    // bytes 6 to 8.
    std::memcpy(&picture.pixels[3 * i], pixels.get() + wanted * i, 3);
    if (hasAlpha) picture.alpha[i] = pixels.get()[4 * i + 3];
  }
  return {};
}

}  // namespace tools
