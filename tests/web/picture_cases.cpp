// flakefall_picture_cases DIR: writes the flake pictures the page test loads
// into the page and into flakefall-preview --save-flakes, one of each kind a
// user brings: a keyed BMP (and a red cross on magenta), a GIF, a PNG with soft edges, a PNG whose
// bottom-left pixel is opaque, a JPEG, a truncated PNG, a picture over the
// flake limit, a background over the background limit, a big flake, and two
// different pictures that share the name flake.png (in a/ and b/).
#include <stb_image_write.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture.h"

namespace {

std::filesystem::path g_folder;

void WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
  const std::filesystem::path path = g_folder / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void AppendBytes(void *context, void *data, int size) {
  auto *out = static_cast<std::vector<uint8_t> *>(context);
  const auto *bytes = static_cast<const uint8_t *>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// A snowflake-ish star: how far (x, y) lies inside it, 0 outside to 1 at the
// centre, over a side of `side` pixels.
double Coverage(int x, int y, int side) {
  const double c = (side - 1) / 2.0;
  const double dx = x - c, dy = y - c;
  const double r = std::sqrt(dx * dx + dy * dy) / c;
  const bool arm = std::abs(dx) < 1.2 || std::abs(dy) < 1.2 || std::abs(std::abs(dx) - std::abs(dy)) < 1.2;
  return std::fmax(0.0, std::fmin(1.0, (arm ? 1.15 : 0.55) - r));
}

// RGBA top row first: white flake, alpha from the coverage; `opaqueCorner`
// makes the bottom-left pixel an opaque dark blue.
std::vector<uint8_t> FlakeRgba(int side, bool soft, bool opaqueCorner) {
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t *p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      const double cover = Coverage(x, y, side);
      p[0] = 255;
      p[1] = static_cast<uint8_t>(200 + 55 * cover);
      p[2] = 255;
      p[3] = static_cast<uint8_t>(soft ? std::lround(255 * cover) : (cover > 0.3 ? 255 : 0));
    }
  }
  if (opaqueCorner) {
    uint8_t *corner = &rgba[static_cast<size_t>(side - 1) * side * 4];
    corner[0] = 20, corner[1] = 30, corner[2] = 60, corner[3] = 255;
  }
  return rgba;
}

std::vector<uint8_t> Png(int width, int height, int channels, const std::vector<uint8_t> &pixels) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(AppendBytes, &out, width, height, channels, pixels.data(), width * channels);
  return out;
}

// The flake keyed on magenta, as an artist saves a BMP or a JPEG.
std::vector<uint8_t> KeyedRgb(int side) {
  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t *p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
      const bool in = Coverage(x, y, side) > 0.3;
      p[0] = 255, p[1] = in ? 230 : 0, p[2] = 255;
    }
  }
  return rgb;
}

// A red plus sign on a magenta key, for the page test's own picture.
std::vector<uint8_t> CrossRgb(int side) {
  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
  const int middle = side / 2;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint8_t *p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
      const bool red = (x == middle || y == middle) && x > 0 && y < side - 1;
      p[0] = 255, p[1] = 0, p[2] = red ? 0 : 255;
    }
  }
  return rgb;
}

// A 9 x 9 GIF in two colours (magenta key, pale blue flake), its pixel codes
// kept 3 bits wide by a clear code before every two pixels.
std::vector<uint8_t> Gif() {
  constexpr int kSide = 9;
  std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a', kSide, 0, kSide, 0, 0x81, 0, 0};
  for (uint8_t c : {0xFF, 0x00, 0xFF, 0xC8, 0xE0, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})
    file.push_back(c);
  for (uint8_t c : {0x2C, 0, 0, 0, 0, kSide, 0, kSide, 0, 0, 2}) file.push_back(c);
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  int count = 0;
  const auto put = [&](uint32_t code) {
    bits |= code << count;
    count += 3;
    for (; count >= 8; count -= 8, bits >>= 8) data.push_back(static_cast<uint8_t>(bits));
  };
  for (int pixel = 0; pixel < kSide * kSide; ++pixel) {
    if (pixel % 2 == 0) put(4);  // clear
    put(Coverage(pixel % kSide, pixel / kSide, kSide) > 0.3 ? 1 : 0);
  }
  put(5);  // end
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  file.push_back(static_cast<uint8_t>(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  file.push_back(0);
  file.push_back(0x3B);
  return file;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flakefall_picture_cases DIR\n");
    return 2;
  }
  g_folder = argv[1];
  constexpr int kSide = 15;
  const std::vector<uint8_t> soft = Png(kSide, kSide, 4, FlakeRgba(kSide, true, false));
  WriteBytes("soft.png", soft);
  WriteBytes("opaque-corner.png", Png(kSide, kSide, 4, FlakeRgba(kSide, true, true)));
  WriteBytes("truncated.png", std::vector<uint8_t>(soft.begin(), soft.begin() + soft.size() / 2));

  std::vector<uint8_t> bmp;
  stbi_write_bmp_to_func(AppendBytes, &bmp, kSide, kSide, 3, KeyedRgb(kSide).data());
  WriteBytes("keyed.bmp", bmp);
  bmp.clear();
  stbi_write_bmp_to_func(AppendBytes, &bmp, kSide, kSide, 3, CrossRgb(kSide).data());
  WriteBytes("cross.bmp", bmp);
  std::vector<uint8_t> jpeg;
  stbi_write_jpg_to_func(AppendBytes, &jpeg, kSide, kSide, 3, KeyedRgb(kSide).data(), 90);
  WriteBytes("photo.jpg", jpeg);
  WriteBytes("flake.gif", Gif());

  // Two pictures, one name.
  WriteBytes("a/flake.png", Png(kSide, kSide, 4, FlakeRgba(kSide, false, false)));
  WriteBytes("b/flake.png", Png(9, 9, 4, FlakeRgba(9, false, false)));

  // One pixel a row past each limit: a few hundred bytes, refused from the
  // header.
  const int flakeLimit = tools::kFlakePictureLimit.maxSide;
  const int backgroundLimit = tools::kBackgroundLimit.maxSide;
  WriteBytes("too-wide.png",
             Png(flakeLimit + 1, 1, 3, std::vector<uint8_t>(static_cast<size_t>(flakeLimit + 1) * 3)));
  WriteBytes(
      "too-wide-background.png",
      Png(backgroundLimit + 1, 1, 3, std::vector<uint8_t>(static_cast<size_t>(backgroundLimit + 1) * 3)));
  // Big, but within the limit: its size sets the flake field for the layers.
  WriteBytes("big.png", Png(1000, 1000, 4, FlakeRgba(1000, false, false)));
  return 0;
}
