// Draws the pictures of the built-in preview scene: three flakes of clearly
// different sizes and brightness, and a 640x480 night landscape to fall over.
// Everything is computed from fixed numbers, so every build writes the same
// files.
//
//   flakefall-make-assets OUTDIR     writes near.png mid.png far.png night.png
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

constexpr double kPi = 3.14159265358979323846;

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

bool WritePng(const std::string &path, const Image &image) {
  std::vector<uint8_t> bytes;
  bytes.reserve(image.pixels.size() * 3);
  for (const Rgb &p : image.pixels) {
    for (double v : {p.r, p.g, p.b}) {
      bytes.push_back(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
    }
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, 3, bytes.data(), image.width * 3) == 0) {
    std::fprintf(stderr, "flakefall-make-assets: cannot write %s\n", path.c_str());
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

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// ---------------------------------------------------------------- flakes

// The key colour sits in the bottom-left corner, which no flake reaches. Edge
// pixels are blended towards a dusky blue rather than keyed, so the flakes
// look soft over both the dark sky and the pale ground without needing an
// alpha channel.
const Rgb kKey{255, 0, 255};
const Rgb kEdgeBlend{64, 74, 108};

struct FlakeStyle {
  int size;           // square side in pixels
  double armLength;   // pixels from the centre; 0 for a round dot
  double armWidth;    // pixels
  bool branches;      // small side twigs on each arm
  double coreRadius;  // solid middle
  Rgb colour;
};

Image DrawFlake(const FlakeStyle &style) {
  Image image(style.size, style.size, kKey);
  const double c = style.size / 2.0;
  auto inside = [&](double x, double y) {
    const double dx = x - c, dy = y - c;
    if (std::hypot(dx, dy) <= style.coreRadius) return true;
    for (int arm = 0; arm < (style.armLength > 0 ? 6 : 0); ++arm) {
      const double a = kPi / 2 + arm * kPi / 3;
      const double ex = c + style.armLength * std::cos(a), ey = c + style.armLength * std::sin(a);
      if (SegmentDistance(x, y, c, c, ex, ey) <= style.armWidth / 2) return true;
      if (!style.branches) continue;
      const double bx = c + 0.55 * style.armLength * std::cos(a),
                   by = c + 0.55 * style.armLength * std::sin(a);
      for (double side : {-1.0, 1.0}) {
        const double b = a + side * kPi / 3;
        const double tx = bx + 0.38 * style.armLength * std::cos(b),
                     ty = by + 0.38 * style.armLength * std::sin(b);
        if (SegmentDistance(x, y, bx, by, tx, ty) <= style.armWidth / 2.4) return true;
      }
    }
    return false;
  };
  for (int y = 0; y < style.size; ++y) {
    for (int x = 0; x < style.size; ++x) {
      const double cover = Coverage(x, y, inside);
      if (cover < 0.12) continue;
      image.At(x, y) = Mix(kEdgeBlend, style.colour, std::min(1.0, cover * 1.15));
    }
  }
  const Rgb corner = image.At(0, style.size - 1);
  if (corner.r != kKey.r || corner.g != kKey.g || corner.b != kKey.b) {
    std::fprintf(stderr, "flakefall-make-assets: a flake reaches its key corner\n");
    std::exit(1);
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

Image DrawNight() {
  constexpr int kWidth = 640, kHeight = 480;
  const Rgb top{4, 7, 22}, horizon{34, 48, 88};
  const Rgb moon{238, 236, 218};
  const double moonX = 508, moonY = 92, moonRadius = 25;
  Image image(kWidth, kHeight, top);

  for (int y = 0; y < kHeight; ++y) {
    const double t = std::pow(std::min(1.0, y / 360.0), 1.6);
    for (int x = 0; x < kWidth; ++x) {
      Rgb sky = Mix(top, horizon, t);
      // A faint halo around the moon.
      const double d = std::hypot(x + 0.5 - moonX, y + 0.5 - moonY);
      const double glow = 0.28 * std::exp(-std::pow(std::max(0.0, d - moonRadius) / 70.0, 1.3));
      image.At(x, y) = Mix(sky, Rgb{120, 135, 170}, glow);
    }
  }

  Random random{0x5EEDu};
  for (int i = 0; i < 170; ++i) {
    const int x = static_cast<int>(random.Next() * kWidth);
    const int y = static_cast<int>(std::pow(random.Next(), 1.3) * 330);
    const double brightness = 0.25 + 0.75 * std::pow(random.Next(), 2.5);
    if (std::hypot(x - moonX, y - moonY) < moonRadius + 12 || y >= FarRidge(x) - 4) continue;
    Rgb &p = image.At(x, y);
    p = Mix(p, Rgb{235, 238, 255}, brightness);
    if (brightness > 0.8) {  // the brightest few get a small cross of light
      for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
        if (nx >= 0 && nx < kWidth && ny >= 0) {
          image.At(nx, ny) = Mix(image.At(nx, ny), Rgb{200, 210, 240}, 0.35);
        }
      }
    }
  }

  for (int y = static_cast<int>(moonY - moonRadius) - 1; y <= moonY + moonRadius + 1; ++y) {
    for (int x = static_cast<int>(moonX - moonRadius) - 1; x <= moonX + moonRadius + 1; ++x) {
      const double cover = Coverage(
          x, y, [&](double px, double py) { return std::hypot(px - moonX, py - moonY) <= moonRadius; });
      if (cover > 0) image.At(x, y) = Mix(image.At(x, y), moon, cover);
    }
  }

  // Pines on the far ridge: stacked triangles.
  std::vector<std::pair<double, double>> pines;  // foot x, height
  for (double x = 18; x < kWidth; x += 22 + 60 * random.Next()) {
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

  const Rgb farHill{24, 32, 58}, pine{12, 16, 32};
  const Rgb snowTop{92, 104, 140}, snowBottom{54, 62, 92};
  // Edges are sampled finely; pixels wholly on one side are not.
  auto ridgeCover = [](int x, int y, double (*ridge)(double)) {
    const double lo = std::min(ridge(x), ridge(x + 1)), hi = std::max(ridge(x), ridge(x + 1));
    if (y + 1 <= lo - 1) return 0.0;
    if (y >= hi + 1) return 1.0;
    return Coverage(x, y, [ridge](double px, double py) { return py >= ridge(px); });
  };
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb &p = image.At(x, y);
      const double farCover = ridgeCover(x, y, FarRidge);
      if (farCover > 0) p = Mix(p, farHill, farCover);
      // Snow-covered ground in moonlight, darker towards the viewer.
      const double nearCover = ridgeCover(x, y, NearRidge);
      if (nearCover > 0) {
        const double t = std::clamp((y - NearRidge(x)) / (kHeight - NearRidge(x) + 1), 0.0, 1.0);
        p = Mix(p, Mix(snowTop, snowBottom, std::sqrt(t)), nearCover);
      }
    }
  }
  for (auto [foot, h] : pines) {
    const double base = FarRidge(foot) + 3;
    for (int y = static_cast<int>(base - h) - 1; y <= base + 1; ++y) {
      for (int x = static_cast<int>(foot - h * 0.3) - 1; x <= foot + h * 0.3 + 1; ++x) {
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight || ridgeCover(x, y, NearRidge) >= 1) continue;
        const double pineCover = Coverage(x, y, insidePine);
        if (pineCover > 0) {
          image.At(x, y) = Mix(image.At(x, y), pine, pineCover * (1 - ridgeCover(x, y, NearRidge)));
        }
      }
    }
  }
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flakefall-make-assets OUTDIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const FlakeStyle nearFlake{17, 7.6, 1.35, true, 1.6, {255, 255, 255}};
  const FlakeStyle midFlake{9, 3.9, 1.2, false, 1.2, {200, 212, 236}};
  const FlakeStyle farFlake{5, 0.0, 0.0, false, 1.75, {138, 152, 190}};
  const bool ok = WritePng(dir + "near.png", DrawFlake(nearFlake)) &&
                  WritePng(dir + "mid.png", DrawFlake(midFlake)) &&
                  WritePng(dir + "far.png", DrawFlake(farFlake)) && WritePng(dir + "night.png", DrawNight());
  return ok ? 0 : 1;
}
