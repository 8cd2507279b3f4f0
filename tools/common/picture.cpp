/*
 * Converts pictures and frames between two layouts: top row first in red, green, blue for decoding
 * and output, and lowest row first in blue, green, red for the plug-in. DecodePicture fills an
 * RgbPicture, which ToDib turns into a picture with padded rows and CoverFrame into a background
 * of the screen's size. FrameToRgb takes a drawn frame back the other way. Frames have no row
 * padding, unlike DIBs, whose row length comes from DibStride.
 */
#include "picture.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "flakefall.h"

namespace preview {

namespace {

// Top-row-first red-green-blue to lowest-row-first blue-green-red, or back:
// the same operation both ways.
void FlipRowsSwapRedBlue(const uint8_t *source, size_t sourceStride, uint8_t *target, size_t targetStride,
                         size_t width, size_t height) {
  // Of 3 rows, row 0 goes to row 2 and row 1 stays. Source and target must be separate buffers,
  // since working in place would overwrite rows not yet read.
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

}  // namespace

size_t DibStride(int32_t width) { return FlakefallPictureStride(width); }

bool DecodePicture(const std::vector<uint8_t> &file, RgbPicture &picture, std::string &why,
                   const PictureLimit &limit) {
  // The decoder takes the length as an int, so a larger size would not survive the cast below.
  if (file.size() > static_cast<size_t>(INT32_MAX)) {
    why = "file too large";
    return false;
  }
  // Runs before the decoder so that a file it refuses is never decoded. On each return of false,
  // picture is still as the caller passed it.
  if (std::string problem = CheckPictureFile(file, limit); !problem.empty()) {
    why = std::move(problem);
    return false;
  }
  int width = 0, height = 0, channels = 0;
  // The last argument asks for 3 channels whatever the file holds, which the size computed below
  // depends on. The unique_ptr frees the decoder's block on every way out, also if assign throws.
  std::unique_ptr<stbi_uc, void (*)(void *)> pixels(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3),
      stbi_image_free);
  if (!pixels) {
    // The decoder's reason may be missing or empty.
    const char *reason = stbi_failure_reason();
    why = reason != nullptr && *reason != '\0' ? reason : "cannot decode";
    return false;
  }
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(pixels.get(),
                        pixels.get() + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  return true;
}

DibPicture ToDib(const RgbPicture &picture) {
  DibPicture dib;
  dib.width = picture.width;
  dib.height = picture.height;
  const size_t w = static_cast<size_t>(picture.width);
  const size_t h = static_cast<size_t>(picture.height);
  const size_t stride = DibStride(picture.width);
  // Zero-filled first because the copy writes only width * 3 bytes of each row; the padding stays
  // 0.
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

// For a 400x300 screen and a 1000x600 picture the scale is max(0.4, 0.5) = 0.5, so the crop is
// 800x600, starting 100 pixels from the left. The clamp matters for extreme shapes: a 1000x1
// screen on a 100x100 picture rounds the crop height from 0.1 to 0, which becomes 1.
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
  // A crop of exactly the screen's size is copied row by row, so its pixels stay unchanged by
  // resampling.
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
  // Callers can pass the same buffer for each frame: at an unchanged size, resize allocates
  // nothing.
  rgb.resize(w * h * 3);
  FlipRowsSwapRedBlue(frame.data(), w * 3, rgb.data(), w * 3, w, h);
}

}  // namespace preview
