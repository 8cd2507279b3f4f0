/*
 * Decodes picture files to red-green-blue pixels, top row first, and builds the blue-green-red
 * images, lowest row first, that are drawn on. DecodePicture picks a reader by the file's first
 * bytes and passes on its result or its complaint. ToDib and CoverFrame convert a decoded picture,
 * and FrameToRgb turns a finished frame back, all three through FlipRowsSwapRedBlue. Frames have
 * no padding between rows, while ToDib uses the stride from FlakefallPictureStride. The only
 * shared state is a count of decoding calls.
 */
#include "picture.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "flakefall.h"
#include "picture_bmp.h"
#include "picture_gif.h"
#include "picture_jpeg.h"
#include "picture_png.h"
#include "picture_tga.h"

namespace tools {

namespace {

// Top-row-first red-green-blue to lowest-row-first blue-green-red, or back:
// the same operation both ways.
void FlipRowsSwapRedBlue(const uint8_t *source, size_t sourceStride, uint8_t *target, size_t targetStride,
                         size_t width, size_t height) {
  // Source row 0 lands in the last target row, so the two buffers must not overlap: rows still to
  // be read would be overwritten. Bytes of a target row past 3 * width are left as they were.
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

// Counts failed calls too, as it is raised before the first check.
uint64_t g_decodePictureCalls = 0;

}  // namespace

uint64_t DecodePictureCalls() { return g_decodePictureCalls; }

namespace {

// The formats whose marks a file may start with; a file with none of them
// is read as TGA, which has no mark of its own (and no name here).
enum class Format { kPng, kJpeg, kBmp, kGif, kTga };
struct Marked {
  Format format;
  const char *name;
  std::string_view mark;
};
// TGA stays out of this list: its empty mark would match every file.
constexpr Marked kMarks[] = {
    {Format::kPng, "PNG", kPngMark},
    {Format::kJpeg, "JPEG", kJpegMark},
    {Format::kBmp, "BMP", kBmpMark},
    {Format::kGif, "GIF", kGifMark},
};
constexpr Marked kUnmarked{Format::kTga, "", {}};

bool StartsWith(const std::vector<uint8_t> &file, std::string_view mark) {
  // The size is checked first because std::equal reads as many file bytes as the mark has. The
  // cast matters for mark bytes from 0x80 up, which are negative where char is signed.
  return file.size() >= mark.size() &&
         std::equal(mark.begin(), mark.end(), file.begin(),
                    [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

const Marked &FormatOf(const std::vector<uint8_t> &file) {
  for (const Marked &marked : kMarks) {
    if (StartsWith(file, marked.mark)) return marked;
  }
  return kUnmarked;
}

// The format's reader: its checks and its decoding.
std::string Read(Format format, const std::vector<uint8_t> &file, const PictureLimit &limit,
                 RgbPicture &picture) {
  // A reader returns an empty string for success, otherwise the reason it refused the file.
  switch (format) {
    case Format::kPng:
      return ReadPng(file, limit, picture);
    case Format::kJpeg:
      return ReadJpeg(file, limit, picture);
    case Format::kBmp:
      return ReadBmp(file, limit, picture);
    case Format::kGif:
      return ReadGif(file, limit, picture);
    case Format::kTga:
      break;
  }
  return ReadTga(file, limit, picture);
}

}  // namespace

// Empty for a file without a known mark, which may be TGA or no picture at all.
std::string PictureFormat(const std::vector<uint8_t> &file) { return FormatOf(file).name; }

std::string NamedPictureFormat(const std::vector<uint8_t> &file) {
  // Only gives a name: DecodePicture has no WebP reader and treats such a file as unmarked. The
  // size check keeps bytes 8 to 11 within the file.
  if (file.size() >= 12 && std::equal(file.begin() + 8, file.begin() + 12, "WEBP")) return "WebP";
  return PictureFormat(file);
}

bool DecodePicture(const std::vector<uint8_t> &file, RgbPicture &picture, std::string &why,
                   const PictureLimit &limit) {
  ++g_decodePictureCalls;
  if (file.size() > static_cast<size_t>(INT32_MAX)) {
    why = "file too large";
    return false;
  }
  const Marked &marked = FormatOf(file);
  const std::string format = marked.name;
  // A picture object used again would otherwise keep the notes of the file before.
  picture.notes.clear();
  // The decoder reads these too, but its 16-bit PNM path reads past its
  // block: only the five formats the preview documents are taken.
  std::string problem;
  // Files that start like this have no mark in kMarks and would otherwise go to ReadTga.
  for (const char *other : {"8BPS", "\x53\x80\xF6\x34", "P5", "P6", "#?"}) {
    if (StartsWith(file, other)) problem = "not a PNG, BMP, JPEG, GIF or TGA file";
  }
  if (problem.empty()) problem = Read(marked.format, file, limit, picture);
  if (!problem.empty()) {
    // A bare "truncated" gains the format's name, as in "not a valid PNG (truncated)"; with no
    // mark there is no name to add, and the word stays alone.
    why = problem == "truncated" && !format.empty() ? "not a valid " + format + " (truncated)"
                                                    : std::move(problem);
    return false;
  }
  picture.format = format;
  return true;
}

DibPicture ToDib(const RgbPicture &picture) {
  DibPicture dib;
  dib.width = picture.width;
  dib.height = picture.height;
  const size_t w = static_cast<size_t>(picture.width);
  const size_t h = static_cast<size_t>(picture.height);
  const size_t stride = FlakefallPictureStride(picture.width);
  // Zeroes the padding at the end of each row, which the flip does not write.
  dib.bits.assign(stride * h, 0);
  FlipRowsSwapRedBlue(picture.pixels.data(), w * 3, dib.bits.data(), stride, w, h);
  return dib;
}

std::vector<uint8_t> SolidFrame(Size screen, Colour colour) {
  const size_t pixels = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height);
  std::vector<uint8_t> frame(pixels * 3);
  // With a single colour the row order makes no difference; only the blue-green-red order does.
  for (size_t i = 0; i < pixels; ++i) {
    frame[3 * i] = colour.blue;
    frame[3 * i + 1] = colour.green;
    frame[3 * i + 2] = colour.red;
  }
  return frame;
}

// Fills the screen without distortion by cutting off what sticks out. For an 800x600 screen and a
// 400x400 picture the ratios are 2 and 1.5; the larger gives a 400x300 crop starting at row 50.
// Both sides of the picture must be at least 1, as they are divisors and upper bounds of the
// clamps.
std::vector<uint8_t> CoverFrame(Size screen, const RgbPicture &picture) {
  // The largest part of the picture with the screen's proportions, centred.
  const double scale = std::max(static_cast<double>(screen.width) / picture.width,
                                static_cast<double>(screen.height) / picture.height);
  // Rounding could give 0 for a very narrow picture, or a size beyond its edge; the clamp prevents
  // both.
  const int cropWidth = std::clamp(static_cast<int>(std::lround(screen.width / scale)), 1, picture.width);
  const int cropHeight = std::clamp(static_cast<int>(std::lround(screen.height / scale)), 1, picture.height);
  const size_t left = static_cast<size_t>((picture.width - cropWidth) / 2);
  const size_t top = static_cast<size_t>((picture.height - cropHeight) / 2);
  const size_t sourceStride = static_cast<size_t>(picture.width) * 3;

  std::vector<uint8_t> rgb(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
  const uint8_t *crop = picture.pixels.data() + top * sourceStride + left * 3;
  // At scale 1 the pixels are copied unchanged. It goes row by row because the picture's rows may
  // be wider than the crop: a 1000x600 picture on an 800x600 screen skips 100 columns on each
  // side.
  if (cropWidth == screen.width && cropHeight == screen.height) {
    for (int r = 0; r < screen.height; ++r) {
      std::memcpy(&rgb[static_cast<size_t>(r) * screen.width * 3], crop + r * sourceStride,
                  static_cast<size_t>(screen.width) * 3);
    }
  } else {
    // Passing the whole picture's stride lets the resizer step over the cut columns, so the crop
    // needs no copy of its own.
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
  // The caller's buffer is resized, not replaced, so one kept for frames of the same size needs no
  // new memory. It must not be the frame itself.
  rgb.resize(w * h * 3);
  FlipRowsSwapRedBlue(frame.data(), w * 3, rgb.data(), w * 3, w, h);
}

}  // namespace tools
