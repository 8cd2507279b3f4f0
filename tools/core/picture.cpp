#include "picture.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <unordered_set>
#include <utility>

#include "flakefall.h"
#include "picture_bmp.h"

namespace preview {

namespace {

// Top-row-first red-green-blue to lowest-row-first blue-green-red, or back:
// the same operation both ways.
void FlipRowsSwapRedBlue(const uint8_t *source, size_t sourceStride, uint8_t *target, size_t targetStride,
                         size_t width, size_t height) {
  for (size_t r = 0; r < height; ++r) {
    const uint8_t *from = source + r * sourceStride;
    uint8_t *to = target + (height - 1 - r) * targetStride;
    for (size_t c = 0; c < width; ++c) {
      to[3 * c] = from[3 * c + 2];
      to[3 * c + 1] = from[3 * c + 1];
      to[3 * c + 2] = from[3 * c];
    }
  }
}

uint64_t g_decodePictureCalls = 0;

}  // namespace

uint64_t DecodePictureCalls() { return g_decodePictureCalls; }

std::string PictureFormat(const std::vector<uint8_t> &file) {
  const auto starts = [&](std::initializer_list<uint8_t> mark) {
    return file.size() >= mark.size() && std::equal(mark.begin(), mark.end(), file.begin());
  };
  if (starts({0x89, 'P', 'N', 'G'})) return "PNG";
  if (starts({0xFF, 0xD8})) return "JPEG";
  if (starts({'B', 'M'})) return "BMP";
  if (starts({'G', 'I', 'F', '8'})) return "GIF";
  return {};
}

bool DecodePicture(const std::vector<uint8_t> &file, RgbPicture &picture, std::string &why,
                   const PictureLimit &limit) {
  ++g_decodePictureCalls;
  if (file.size() > static_cast<size_t>(INT32_MAX)) {
    why = "file too large";
    return false;
  }
  const std::string format = PictureFormat(file);
  const auto refuse = [&](std::string problem) {
    why = problem == "truncated" && !format.empty() ? "not a valid " + format + " (truncated)"
                                                    : std::move(problem);
    return false;
  };
  picture.notes.clear();
  if (std::string problem = CheckPictureFile(file, limit, &picture.notes); !problem.empty()) {
    return refuse(std::move(problem));
  }
  if (format == "BMP") {
    // stb reads only some of the BMPs Windows tools write (no run-length
    // ones, no pixels past a palette block at 16 bits and more): ours, all.
    BmpHeader header;
    std::string problem = ReadBmpHeader(file, header);
    if (problem.empty()) problem = DecodeBmp(file, header, picture.pixels, picture.alpha);
    if (!problem.empty()) return refuse(std::move(problem));
    picture.width = static_cast<int32_t>(header.width);
    picture.height = static_cast<int32_t>(header.height);
    return true;
  }
  const int size = static_cast<int>(file.size());
  int width = 0, height = 0, channels = 0;
  // Alpha is kept for flakes made with transparency (PrepareFlake).
  const bool hasAlpha = stbi_info_from_memory(file.data(), size, &width, &height, &channels) != 0 &&
                        (channels == 2 || channels == 4);
  const int wanted = hasAlpha ? 4 : 3;
  std::unique_ptr<stbi_uc, void (*)(void *)> pixels(
      stbi_load_from_memory(file.data(), size, &width, &height, &channels, wanted), stbi_image_free);
  if (!pixels) {
    // The decoder's own words ("IDAT", "outofdata") mean nothing to a user;
    // the file is whole (checked above), so what it refuses is damaged.
    if (format.empty()) return refuse("not a picture this tool reads (PNG, BMP, JPEG, GIF or TGA)");
    const char *reason = stbi_failure_reason();
    if (reason != nullptr && std::strcmp(reason, "outofmem") == 0) return refuse("out of memory");
    // Only a JPEG's length is not checked before: without its end mark it
    // was cut short.
    const uint8_t end[] = {0xFF, 0xD9};
    if (format == "JPEG" && std::search(file.begin(), file.end(), end, end + 2) == file.end()) {
      return refuse("truncated");
    }
    return refuse("not a valid " + format + " (its picture data is corrupt)");
  }
  picture.width = width;
  picture.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  picture.pixels.resize(count * 3);
  picture.alpha.clear();
  if (hasAlpha) picture.alpha.resize(count);
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(&picture.pixels[3 * i], pixels.get() + wanted * i, 3);
    if (hasAlpha) picture.alpha[i] = pixels.get()[4 * i + 3];
  }
  return true;
}

namespace {

uint32_t ColourAt(const RgbPicture &picture, size_t i) {
  const uint8_t *p = &picture.pixels[3 * i];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

void SetColour(RgbPicture &picture, size_t i, uint32_t colour) {
  picture.pixels[3 * i] = static_cast<uint8_t>(colour >> 16);
  picture.pixels[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
  picture.pixels[3 * i + 2] = static_cast<uint8_t>(colour);
}

std::string Hex(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

}  // namespace

FlakeReport PrepareFlake(const std::vector<uint8_t> &file, RgbPicture &picture) {
  FlakeReport report;
  const size_t count = picture.pixels.size() / 3;
  if (count == 0) return report;
  const size_t corner = static_cast<size_t>(picture.height - 1) * static_cast<size_t>(picture.width);

  if (!picture.alpha.empty()) {
    // Less than half opaque is see-through: the plug-in draws a pixel fully
    // or not at all.
    const auto clear = [&](size_t i) { return picture.alpha[i] < 128; };
    std::unordered_set<uint32_t> shown;
    size_t cleared = 0;
    for (size_t i = 0; i < count; ++i) {
      if (clear(i)) {
        ++cleared;
      } else {
        shown.insert(ColourAt(picture, i));
      }
    }
    if (cleared > 0) {
      uint32_t key = ColourAt(picture, corner);
      if (clear(corner)) {
        // Any colour no visible pixel has; magenta first, as people expect.
        if (shown.count(key) != 0) key = 0xFF00FF;
        while (shown.count(key) != 0) key = (key + 1) & 0xFFFFFFu;
        report.note = std::to_string(cleared) + " transparent pixels drawn see-through with the key colour " +
                      Hex(key) + ", written into the bottom-left pixel";
      } else {
        report.warnings.push_back("its bottom-left pixel is not transparent, so its colour " + Hex(key) +
                                  " is the key: every pixel of that colour is see-through (make that "
                                  "pixel transparent)");
        report.note = std::to_string(cleared) +
                      " transparent pixels drawn see-through with the bottom-left "
                      "pixel's colour " +
                      Hex(key);
      }
      for (size_t i = 0; i < count; ++i) {
        if (clear(i)) SetColour(picture, i, key);
      }
    }
    picture.alpha.clear();
  }

  for (const std::string &note : picture.notes) report.note += (report.note.empty() ? "" : "; ") + note;

  if (PictureFormat(file) == "JPEG") {
    report.warnings.push_back(
        "is a JPEG: its compression smears the key colour, so the flake draws inside a box of noise; "
        "save it as PNG (with transparency) or BMP");
  }
  const uint32_t key = ColourAt(picture, corner);
  bool visible = false;
  for (size_t i = 0; i < count && !visible; ++i) visible = ColourAt(picture, i) != key;
  if (!visible) {
    report.warnings.push_back(
        "has no colour but its key (the bottom-left pixel's), so its layer draws nothing");
  }
  return report;
}

DibPicture ToDib(const RgbPicture &picture) {
  DibPicture dib;
  dib.width = picture.width;
  dib.height = picture.height;
  const size_t w = static_cast<size_t>(picture.width);
  const size_t h = static_cast<size_t>(picture.height);
  const size_t stride = FlakefallPictureStride(picture.width);
  dib.bits.assign(stride * h, 0);
  FlipRowsSwapRedBlue(picture.pixels.data(), w * 3, dib.bits.data(), stride, w, h);
  return dib;
}

std::vector<uint8_t> SolidFrame(Size screen, Colour colour) {
  const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  std::vector<uint8_t> frame(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    frame[3 * i] = colour.blue;
    frame[3 * i + 1] = colour.green;
    frame[3 * i + 2] = colour.red;
  }
  return frame;
}

std::vector<uint8_t> CoverFrame(Size screen, const RgbPicture &picture) {
  // The largest part of the picture with the screen's proportions, centred.
  const double scale = std::max(static_cast<double>(screen.width) / picture.width,
                                static_cast<double>(screen.height) / picture.height);
  const int cropWidth = std::clamp(static_cast<int>(std::lround(screen.width / scale)), 1, picture.width);
  const int cropHeight = std::clamp(static_cast<int>(std::lround(screen.height / scale)), 1, picture.height);
  const size_t left = static_cast<size_t>((picture.width - cropWidth) / 2);
  const size_t top = static_cast<size_t>((picture.height - cropHeight) / 2);
  const size_t sourceStride = static_cast<size_t>(picture.width) * 3;

  std::vector<uint8_t> rgb(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
  const uint8_t *crop = picture.pixels.data() + top * sourceStride + left * 3;
  if (cropWidth == screen.width && cropHeight == screen.height) {
    for (int r = 0; r < screen.height; ++r) {
      std::memcpy(&rgb[static_cast<size_t>(r) * screen.width * 3], crop + r * sourceStride,
                  static_cast<size_t>(screen.width) * 3);
    }
  } else {
    stbir_resize_uint8(crop, cropWidth, cropHeight, static_cast<int>(sourceStride), rgb.data(), screen.width,
                       screen.height, screen.width * 3, 3);
  }

  std::vector<uint8_t> frame(rgb.size());
  const size_t w = static_cast<size_t>(screen.width);
  FlipRowsSwapRedBlue(rgb.data(), w * 3, frame.data(), w * 3, w, static_cast<size_t>(screen.height));
  return frame;
}

void FrameToRgb(const std::vector<uint8_t> &frame, Size screen, std::vector<uint8_t> &rgb) {
  const size_t w = static_cast<size_t>(screen.width);
  const size_t h = static_cast<size_t>(screen.height);
  rgb.resize(w * h * 3);
  FlipRowsSwapRedBlue(frame.data(), w * 3, rgb.data(), w * 3, w, h);
}

}  // namespace preview
