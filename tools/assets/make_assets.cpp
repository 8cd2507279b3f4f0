// Draws the bundled pictures: three flakes of clearly different sizes for the
// near, middle and far layers, and a 640x480 night landscape to fall over.
// The flakes are written as PNG and as 24-bit BMP (what an engine loads most
// simply), the night as PNG. Everything is computed from fixed numbers, so
// every build writes the same bytes.
//
//   flakefall-make-assets OUTDIR
//       writes near.png mid.png far.png near.bmp mid.bmp far.bmp night.png
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(const Rgb &a, const Rgb &b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // top row first

  Image(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  Rgb &At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::vector<uint8_t> RgbBytes(const Image &image) {
  std::vector<uint8_t> bytes;
  bytes.reserve(image.pixels.size() * 3);
  for (const Rgb &p : image.pixels) {
    for (double v : {p.r, p.g, p.b}) {
      bytes.push_back(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
    }
  }
  return bytes;
}

// Written under a temporary name and renamed when complete, so that a build
// never picks up half a picture.
bool WritePicture(const std::string &path, const Image &image) {
  const std::vector<uint8_t> bytes = RgbBytes(image);
  const std::string part = path + ".part";
  const bool bmp = path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
  // stb writes 3-component BMPs as plain 24-bit bottom-up bitmaps.
  const int written =
      bmp ? stbi_write_bmp(part.c_str(), image.width, image.height, 3, bytes.data())
          : stbi_write_png(part.c_str(), image.width, image.height, 3, bytes.data(), image.width * 3);
  if (written == 0 || std::rename(part.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "flakefall-make-assets: cannot write %s\n", path.c_str());
    std::remove(part.c_str());
    return false;
  }
  return true;
}

// Fraction of a pixel covered by a shape, from an 8x8 grid of samples.
double Coverage(int x, int y, const std::function<bool(double, double)> &inside) {
  constexpr int kSamples = 8;
  int hits = 0;
  for (int sy = 0; sy < kSamples; ++sy) {
    for (int sx = 0; sx < kSamples; ++sx) {
      hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
    }
  }
  return static_cast<double>(hits) / (kSamples * kSamples);
}

// ---------------------------------------------------------------- flakes

// The plug-in has no alpha: a pixel is either the flake's or the
// background's, so the flakes are drawn pixel by pixel with hard edges. Edges
// blended towards any one colour would show as a rim over every other
// background. Every flake colour is pale, lighter than the skies snow falls
// through. The key colour fills the rest, and the bottom-left corner, which
// holds the key, is never part of a flake.
const Rgb kKey{255, 0, 255};

struct FlakeStyle {
  const char *name;
  const char *const *rows;  // top row first; '#' is the flake
  int size;                 // rows and columns
  Rgb colour;
};

// Eight arms with forked tips.
constexpr const char *kNearRows[] = {
    ".................",  //
    "........#........",  //
    "......#.#.#......",  //
    ".......###.......",  //
    "....#...#...#....",  //
    ".....#..#..#.....",  //
    "..#...#.#.#...#..",  //
    "...#...###...#...",  //
    ".###############.",  //
    "...#...###...#...",  //
    "..#...#.#.#...#..",  //
    ".....#..#..#.....",  //
    "....#...#...#....",  //
    ".......###.......",  //
    "......#.#.#......",  //
    "........#........",  //
    ".................",  //
};
constexpr const char *kMidRows[] = {
    ".........",  //
    "....#....",  //
    "..#.#.#..",  //
    "...###...",  //
    ".#######.",  //
    "...###...",  //
    "..#.#.#..",  //
    "....#....",  //
    ".........",  //
};
constexpr const char *kFarRows[] = {
    ".....",  //
    "..#..",  //
    ".###.",  //
    "..#..",  //
    ".....",  //
};

Image DrawFlake(const FlakeStyle &style) {
  Image image(style.size, style.size, kKey);
  for (int y = 0; y < style.size; ++y) {
    for (int x = 0; x < style.size; ++x) {
      if (style.rows[y][x] == '#') image.At(x, y) = style.colour;
    }
  }
  return image;
}

// ---------------------------------------------------------------- night

// A small fixed generator: the same stars on every machine.
struct Random {
  uint32_t state;
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state & 0xFFFFFF) / static_cast<double>(0x1000000);
  }
};

double FarRidge(double x) {
  return 338 + 22 * std::sin(x * 0.011 + 0.8) + 11 * std::sin(x * 0.029 + 2.1) + 4 * std::sin(x * 0.083);
}
double NearRidge(double x) { return 402 + 18 * std::sin(x * 0.0075 + 2.6) + 7 * std::sin(x * 0.021 + 0.3); }

constexpr int kNightWidth = 640, kNightHeight = 480;
struct Moon {
  double x, y, radius;
};
constexpr Moon kMoon{508, 92, 25};

// The sky from deep blue to the horizon's, with a faint halo around the moon.
void PaintSky(Image &image) {
  const Rgb top{4, 7, 22}, horizon{34, 48, 88};
  for (int y = 0; y < kNightHeight; ++y) {
    const double t = std::pow(std::min(1.0, y / 360.0), 1.6);
    for (int x = 0; x < kNightWidth; ++x) {
      const Rgb sky = Mix(top, horizon, t);
      const double d = std::hypot(x + 0.5 - kMoon.x, y + 0.5 - kMoon.y);
      const double glow = 0.28 * std::exp(-std::pow(std::max(0.0, d - kMoon.radius) / 70.0, 1.3));
      image.At(x, y) = Mix(sky, Rgb{120, 135, 170}, glow);
    }
  }
}

// Stars above the far ridge and away from the moon; the brightest few get a
// small cross of light.
void PaintStars(Image &image, Random &random) {
  for (int i = 0; i < 170; ++i) {
    const int x = static_cast<int>(random.Next() * kNightWidth);
    const int y = static_cast<int>(std::pow(random.Next(), 1.3) * 330);
    const double brightness = 0.25 + 0.75 * std::pow(random.Next(), 2.5);
    if (std::hypot(x - kMoon.x, y - kMoon.y) < kMoon.radius + 12 || y >= FarRidge(x) - 4) continue;
    Rgb &p = image.At(x, y);
    p = Mix(p, Rgb{235, 238, 255}, brightness);
    if (brightness > 0.8) {
      for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
        if (nx >= 0 && nx < kNightWidth && ny >= 0) {
          image.At(nx, ny) = Mix(image.At(nx, ny), Rgb{200, 210, 240}, 0.35);
        }
      }
    }
  }
}

void PaintMoon(Image &image) {
  const Rgb moon{238, 236, 218};
  for (int y = static_cast<int>(kMoon.y - kMoon.radius) - 1; y <= kMoon.y + kMoon.radius + 1; ++y) {
    for (int x = static_cast<int>(kMoon.x - kMoon.radius) - 1; x <= kMoon.x + kMoon.radius + 1; ++x) {
      const double cover = Coverage(
          x, y, [&](double px, double py) { return std::hypot(px - kMoon.x, py - kMoon.y) <= kMoon.radius; });
      if (cover > 0) image.At(x, y) = Mix(image.At(x, y), moon, cover);
    }
  }
}

// How much of pixel (x, y) lies below a ridge line. Edges are sampled finely;
// pixels wholly on one side are not.
double RidgeCover(int x, int y, double (*ridge)(double)) {
  const double lo = std::min(ridge(x), ridge(x + 1)), hi = std::max(ridge(x), ridge(x + 1));
  if (y + 1 <= lo - 1) return 0.0;
  if (y >= hi + 1) return 1.0;
  return Coverage(x, y, [ridge](double px, double py) { return py >= ridge(px); });
}

// The far hill, and snow-covered ground in moonlight, darker towards the
// viewer.
void PaintHills(Image &image) {
  const Rgb farHill{24, 32, 58};
  const Rgb snowTop{92, 104, 140}, snowBottom{54, 62, 92};
  for (int y = 0; y < kNightHeight; ++y) {
    for (int x = 0; x < kNightWidth; ++x) {
      Rgb &p = image.At(x, y);
      const double farCover = RidgeCover(x, y, FarRidge);
      if (farCover > 0) p = Mix(p, farHill, farCover);
      const double nearCover = RidgeCover(x, y, NearRidge);
      if (nearCover > 0) {
        const double t = std::clamp((y - NearRidge(x)) / (kNightHeight - NearRidge(x) + 1), 0.0, 1.0);
        p = Mix(p, Mix(snowTop, snowBottom, std::sqrt(t)), nearCover);
      }
    }
  }
}

// Pines on the far ridge, stacked triangles, behind the near ground.
void PaintPines(Image &image, Random &random) {
  std::vector<std::pair<double, double>> pines;  // foot x, height
  for (double x = 18; x < kNightWidth; x += 22 + 60 * random.Next()) {
    pines.emplace_back(x, 16 + 22 * random.Next());
  }
  auto insidePine = [&](double px, double py) {
    for (auto [foot, h] : pines) {
      const double base = FarRidge(foot) + 3;
      if (py > base || py < base - h) continue;
      const double up = (base - py) / h;             // 0 at the foot, 1 at the tip
      const double tier = std::fmod(up * 3.0, 1.0);  // three tiers
      const double half = h * 0.28 * (1 - up) * (0.55 + 0.45 * (1 - tier)) + 0.4;
      if (std::abs(px - foot) <= half) return true;
    }
    return false;
  };
  const Rgb pine{12, 16, 32};
  for (auto [foot, h] : pines) {
    const double base = FarRidge(foot) + 3;
    for (int y = static_cast<int>(base - h) - 1; y <= base + 1; ++y) {
      for (int x = static_cast<int>(foot - h * 0.3) - 1; x <= foot + h * 0.3 + 1; ++x) {
        if (x < 0 || x >= kNightWidth || y < 0 || y >= kNightHeight || RidgeCover(x, y, NearRidge) >= 1) {
          continue;
        }
        const double pineCover = Coverage(x, y, insidePine);
        if (pineCover > 0) {
          image.At(x, y) = Mix(image.At(x, y), pine, pineCover * (1 - RidgeCover(x, y, NearRidge)));
        }
      }
    }
  }
}

// The stars and the pines draw from one generator, in this order.
Image DrawNight() {
  Image image(kNightWidth, kNightHeight, Rgb{0, 0, 0});
  Random random{0x5EEDu};
  PaintSky(image);
  PaintStars(image, random);
  PaintMoon(image);
  PaintHills(image);
  PaintPines(image, random);
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flakefall-make-assets OUTDIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // Farther flakes are smaller and a little greyer-blue.
  const FlakeStyle flakes[] = {{"near", kNearRows, 17, {255, 255, 255}},
                               {"mid", kMidRows, 9, {236, 241, 250}},
                               {"far", kFarRows, 5, {214, 222, 240}}};
  bool ok = true;
  for (const FlakeStyle &style : flakes) {
    const Image flake = DrawFlake(style);
    const std::string name = dir + style.name;
    ok = ok && WritePicture(name + ".png", flake) && WritePicture(name + ".bmp", flake);
  }
  ok = ok && WritePicture(dir + "night.png", DrawNight());
  return ok ? 0 : 1;
}
