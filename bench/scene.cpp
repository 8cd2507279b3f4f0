/*
 * Builds a repeatable flake scene, paints it in several ways and checks that they agree.
 * BuildScene loads the plug-in on a fixed seed, reads the flakes' placements from g_state and
 * derives from them the SDL blit lists, the spans and the 64-byte lines for both rectangles. The
 * painters then share scene.frame and leave its old contents in place, so whoever compares results
 * must refill it before each one. CheckScene does so, and needs the plug-in to hold the same
 * flakes as when the scene was built. Setup failures throw; mismatches come back as text.
 */
#include "scene.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/numeric.h"
#include "core/state.h"
#include "render/draw.h"

namespace bench {
namespace {

constexpr uint32_t kSeed = 3u;

[[noreturn]] void Fail(const std::string &what) { throw std::runtime_error(what); }

// Does no bounds check, so callers clip first. Row 0 is the sprite's lowest row.
uint32_t PixelAt(const testhost::Picture &picture, int32_t row, int32_t column) {
  return picture
      .pixels[static_cast<size_t>(row) * static_cast<size_t>(picture.width) + static_cast<size_t>(column)];
}

// The plain rule, per visible row lowest first and per visible column left
// to right, as spans of non-key pixels; calls emit(span, row, first column).
template <typename Emit>
void PlainSpans(const Scene &scene, const Placement &placement, const DrawRect &rect, Emit emit) {
  const testhost::Picture &picture = scene.pictures[static_cast<size_t>(placement.layer)];
  const int32_t w = picture.width;
  const int32_t h = picture.height;
  // The first stored pixel, a corner, defines the transparent colour, so a picture must leave that
  // corner unpainted.
  const uint32_t key = picture.pixels[0];
  // Clips the sprite to the rectangle, with endColumn exclusive and bottomRow inclusive. A
  // 16-pixel sprite at sx -4, y 100 on the full screen keeps columns 0 to 11 and rows 85 to 100. A
  // sprite wholly outside gives an empty range and emits nothing.
  const int32_t firstColumn = std::max(placement.sx, rect.left);
  const int32_t endColumn = std::min(placement.sx + w, rect.right);
  const int32_t topRow = std::max(placement.y - h + 1, rect.top);
  const int32_t bottomRow = std::min(placement.y, rect.bottom - 1);
  if (firstColumn >= endColumn || topRow > bottomRow) return;
  const uint32_t stride = static_cast<uint32_t>(scene.config.width) * 3;
  for (int32_t s = bottomRow; s >= topRow; --s) {
    const int32_t row = placement.y - s;
    int32_t c = firstColumn;
    while (c < endColumn) {
      if (PixelAt(picture, row, c - placement.sx) == key) {
        ++c;
        continue;
      }
      const int32_t start = c;
      while (c < endColumn && PixelAt(picture, row, c - placement.sx) != key) ++c;
      // The frame holds the lowest screen row first: at 640x480, row 100, column 5 is byte 379 *
      // 1920 + 15 = 727695. A run has at least one pixel, so length is never 0 and BuildScene may
      // subtract 1 from it.
      const Span span{
          static_cast<uint32_t>(scene.config.height - 1 - s) * stride + 3 * static_cast<uint32_t>(start),
          3 * static_cast<uint32_t>(c - start)};
      emit(span, row, start - placement.sx);
    }
  }
}

// Fills a frame with a varied pattern, or with its complement, in which every
// byte differs from the pattern's.
void FillBackground(std::vector<uint8_t> &frame, bool complement) {
  for (size_t i = 0; i < frame.size(); ++i) {
    // A byte and its complement add up to 255, an odd number, so they can't be equal: 7 becomes
    // 248. The i / 4093 term shifts the pattern along the frame, so it isn't a plain repeat of 251
    // bytes.
    const auto value = static_cast<uint8_t>((i * 7 + i / 4093) % 251);
    frame[i] = complement ? static_cast<uint8_t>(~value) : value;
  }
}

// Takes ownership of a newly created surface, or throws with SDL's error text when creation
// returned null.
Surface Wrap(SDL_Surface *surface, const char *what) {
  if (surface == nullptr) Fail(std::string(what) + ": " + SDL_GetError());
  return Surface(surface);
}

Surface KeyedSprite(const testhost::Picture &picture) {
  Surface surface =
      Wrap(SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32, SDL_PIXELFORMAT_XRGB8888),
           "32-bit sprite");
  // XRGB8888 keeps a pixel's three bytes in our order in memory.
  for (int32_t r = 0; r < picture.height; ++r) {
    // Copied row by row because SDL chooses the pitch, which may exceed width * 4. The rows keep
    // their order, so the sprite's lowest row becomes SDL row 0, as the flipped frame surface
    // needs.
    std::memcpy(static_cast<uint8_t *>(surface->pixels) + static_cast<ptrdiff_t>(r) * surface->pitch,
                &picture.pixels[static_cast<size_t>(r) * static_cast<size_t>(picture.width)],
                static_cast<size_t>(picture.width) * 4);
  }
  if (SDL_SetColorKey(surface.get(), SDL_TRUE, picture.pixels[0]) != 0) Fail(SDL_GetError());
  return surface;
}

Surface RleSprite(const testhost::Picture &picture) {
  Surface plain = KeyedSprite(picture);
  // The 32-bit key is dropped before the conversion and set again afterwards, as a value mapped to
  // the 24-bit format.
  SDL_SetColorKey(plain.get(), SDL_FALSE, 0);
  Surface surface = Wrap(SDL_ConvertSurfaceFormat(plain.get(), SDL_PIXELFORMAT_BGR24, 0), "24-bit sprite");
  const uint32_t key = picture.pixels[0];
  const uint32_t mapped = SDL_MapRGB(surface->format, static_cast<uint8_t>(key >> 16),
                                     static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key));
  // This requests RLE; SDL encodes the sprite when it is first blitted, which is why CheckArea
  // looks at the flag after painting.
  if (SDL_SetColorKey(surface.get(), SDL_TRUE, mapped) != 0 || SDL_SetSurfaceRLE(surface.get(), 1) != 0) {
    Fail(SDL_GetError());
  }
  return surface;
}

// The blits keep the placements' order and borrow the sprites' raw pointers, so the sprites must
// outlive them. In the flipped surface the sprite's first row lands at height - 1 - y: y 100 on a
// 480-row screen gives 379.
std::vector<SdlBlit> BlitsFor(const Scene &scene, const std::array<Surface, 3> &sprites) {
  std::vector<SdlBlit> blits;
  blits.reserve(scene.placements.size());
  for (const Placement &placement : scene.placements) {
    SDL_Surface *source = sprites[static_cast<size_t>(placement.layer)].get();
    blits.push_back(
        {source, SDL_Rect{placement.sx, scene.config.height - 1 - placement.y, source->w, source->h}});
  }
  return blits;
}

// Bytes two frames differ in, as "offset (byte a vs byte b)" of the first.
std::string FirstDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  // Both frames must have the same length, since b is read as far as a reaches.
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin());
  if (mismatch.first == a.end()) return "";
  const auto at = static_cast<size_t>(mismatch.first - a.begin());
  size_t count = 0;
  for (size_t i = at; i < a.size(); ++i) count += a[i] != b[i];
  return "first at byte " + std::to_string(at) + " (" + std::to_string(a[at]) + " vs " +
         std::to_string(b[at]) + "), " + std::to_string(count) + " bytes differ";
}

}  // namespace

testhost::Picture FlakePicture(int32_t side) {
  testhost::Picture picture;
  picture.width = side;
  picture.height = side;
  picture.pixels = FlakePixels(side);
  return picture;
}

// The order matters: starting the plug-in seeds its generator, so the fixed seed goes in after
// that and before "f" creates flakes. The pictures are registered before "i" names them.
void LoadPlugin(const SceneConfig &config) {
  testhost::Options options;
  options.screenWidth = config.width;
  options.screenHeight = config.height;
  testhost::StartPlugin(options);
  // Initialize seeds from an address, which moves from run to run; a fixed
  // seed gives every run the same flakes. Seed 3 is a middling scene: its
  // quarter rectangle holds a quarter of the runs drawn on the full screen,
  // as on average (with 216 flakes it ranged from 0.19 to 0.29 over the
  // seeds tried).
  SeedRandom(kSeed);
  for (size_t layer = 0; layer < 3; ++layer) {
    testhost::AddPicture(kPictureNames[layer], FlakePicture(config.sides[layer]));
  }
  testhost::Send(config.parameters);
  testhost::Send(std::string("i,") + kPictureNames[0] + "," + kPictureNames[1] + "," + kPictureNames[2]);
  testhost::Send("f");
  if (g_state.spriteBlock == nullptr || g_state.flakeBlock == nullptr || g_state.liveCount == 0) {
    Fail("scene " + config.name + ": the plug-in did not load");
  }
}

std::vector<Placement> CurrentPlacements() {
  std::vector<Placement> placements;
  // From the farthest layer to the nearest, so near flakes end up on top. CheckScene compares the
  // lists element by element, so this order is part of the result.
  for (int layer = kLayerCount - 1; layer >= 0; --layer) {
    for (int32_t j = 0; j < g_state.count[layer]; ++j) {
      const Flake &flake = g_state.flakes[layer][j];
      if ((flake.phase & kRetiredBit) != 0) continue;
      // Subtracting maxSpriteWidth turns the drawn column into a screen column; a negative one
      // means the sprite hangs over the left edge.
      const int32_t xd = DrawnColumn(flake, g_state.swayAngle, g_state.swayOffset[layer], g_state.fieldWidth);
      placements.push_back({layer, xd - g_state.maxSpriteWidth, flake.y});
    }
  }
  return placements;
}

std::unique_ptr<Scene> BuildScene(const SceneConfig &config) {
  auto scene = std::make_unique<Scene>();
  scene->config = config;
  for (size_t layer = 0; layer < 3; ++layer) scene->pictures[layer] = FlakePicture(config.sides[layer]);
  LoadPlugin(config);
  scene->placements = CurrentPlacements();
  // The frame gets its final size before frameSurface is made, because the surface points straight
  // at these bytes and owns none of them. Resizing or replacing the vector later would leave SDL
  // writing into freed memory.
  scene->frame.assign(static_cast<size_t>(config.width) * static_cast<size_t>(config.height) * 3, 0);
  scene->background.resize(scene->frame.size());
  FillBackground(scene->background, false);
  scene->frameSurface =
      Wrap(SDL_CreateRGBSurfaceWithFormatFrom(scene->frame.data(), config.width, config.height, 24,
                                              config.width * 3, SDL_PIXELFORMAT_BGR24),
           "frame surface");
  for (size_t layer = 0; layer < 3; ++layer) {
    scene->keyedSprites[layer] = KeyedSprite(scene->pictures[layer]);
    scene->rleSprites[layer] = RleSprite(scene->pictures[layer]);
  }
  scene->keyedBlits = BlitsFor(*scene, scene->keyedSprites);
  scene->rleBlits = BlitsFor(*scene, scene->rleSprites);
  for (Area area : kAreas) {
    const auto index = static_cast<size_t>(area);
    const DrawRect rect = AreaRect(config, area);
    for (const Placement &placement : scene->placements) {
      PlainSpans(*scene, placement, rect, [&](const Span &span, int32_t, int32_t) {
        scene->spans[index].push_back(span);
        // Overlapping sprites count each time they write a byte, so this sum can exceed the number
        // of distinct bytes touched.
        scene->bytesWritten[index] += span.length;
      });
    }
    // Every line by address (the frame need not start on a line boundary),
    // once: the first of its bytes that a span writes.
    const auto base = reinterpret_cast<uintptr_t>(scene->frame.data());
    std::map<uintptr_t, uint32_t> first;
    for (const Span &span : scene->spans[index]) {
      for (uintptr_t line = (base + span.offset) / 64; line <= (base + span.offset + span.length - 1) / 64;
           ++line) {
        // Clamps to the span's start, then goes back to a frame offset. With base 16 past a line
        // boundary, a span at offset 40 of length 30 covers two lines and yields offsets 40 and
        // 48.
        const auto at = static_cast<uint32_t>(std::max<uintptr_t>(line * 64, base + span.offset) - base);
        auto [where, added] = first.emplace(line, at);
        // Sprites overlap, so a later span may reach an earlier byte of a line already seen. The
        // map's key order then puts the offsets in address order.
        if (!added) where->second = std::min(where->second, at);
      }
    }
    for (const auto &[line, at] : first) scene->lines[index].push_back(at);
  }
  return scene;
}

void PaintDraw(Scene &scene, Area area) {
  const DrawRect rect = AreaRect(scene.config, area);
  Draw(scene.frame.data(), &rect);
}

void PaintSdl(Scene &scene, const std::vector<SdlBlit> &blits, Area area) {
  const DrawRect rect = AreaRect(scene.config, area);
  // Screen rows top to bottom - 1 are SDL rows height - bottom to height - 1 - top.
  const SDL_Rect clip{rect.left, scene.config.height - rect.bottom, rect.right - rect.left,
                      rect.bottom - rect.top};
  // The rows flip along with the frame: on 480 rows, top 10 and bottom 30 become y 450 and height
  // 20. The clip stays on the surface, so it is set on each call.
  SDL_SetClipRect(scene.frameSurface.get(), &clip);
  SDL_Surface *target = scene.frameSurface.get();
  for (const SdlBlit &blit : blits) {
    SDL_Rect where = blit.target;  // SDL writes the clipped rectangle back
    SDL_BlitSurface(blit.source, nullptr, target, &where);
  }
}

void PaintLines(Scene &scene, Area area) { PaintLinesInto(scene, scene.frame.data(), area); }

void PaintLinesInto(const Scene &scene, uint8_t *frame, Area area) {
  for (const uint32_t offset : scene.lines[static_cast<size_t>(area)]) frame[offset] = 0xA5;
}

void CopyBackground(const Scene &scene, uint8_t *frame, Area area) {
  const DrawRect rect = AreaRect(scene.config, area);
  const size_t stride = static_cast<size_t>(scene.config.width) * 3;
  const size_t left = static_cast<size_t>(rect.left) * 3;
  const size_t bytes = static_cast<size_t>(rect.right - rect.left) * 3;
  // Starts at the rectangle's lowest screen row, which comes first in memory. For the quarter
  // rectangle at 640x480 this copies 960 bytes from each of rows 120 to 359, the first at byte
  // 230880.
  for (int32_t row = scene.config.height - rect.bottom; row < scene.config.height - rect.top; ++row) {
    const size_t at = static_cast<size_t>(row) * stride + left;
    std::memcpy(frame + at, scene.background.data() + at, bytes);
  }
}

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

MappedFrame::MappedFrame(const Scene &scene, bool hugePages) {
  // A huge page's worth more than needed, so that the frame can start on a
  // huge-page boundary plus scene.frame's offset within its line.
  const size_t misalign = reinterpret_cast<uintptr_t>(scene.frame.data()) % 64;
  // Rounds frame plus misalign up to whole huge pages and adds one more, which covers the bytes
  // skipped to reach a boundary. A 921600-byte frame maps 4 MiB.
  mappingSize_ = (scene.frame.size() + misalign + 2 * kHugePage - 1) / kHugePage * kHugePage;
  mapping_ = mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) Fail("cannot map a frame of " + std::to_string(mappingSize_) + " bytes");
  const auto start = reinterpret_cast<uintptr_t>(mapping_);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  // The advice must come before the first write, since the kernel picks the page size when a page
  // is first touched. The mapping is released by hand because a throwing constructor never runs
  // the destructor.
  if (hugePages && madvise(mapping_, mappingSize_, MADV_HUGEPAGE) != 0) {
    munmap(mapping_, mappingSize_);
    Fail("madvise(MADV_HUGEPAGE) refused; /sys/kernel/mm/transparent_hugepage/enabled must allow madvise");
  }
  bytes_ = reinterpret_cast<uint8_t *>(aligned + misalign);
  // Also touches the frame's pages, so later painting doesn't pay for their first faults.
  std::memcpy(bytes_, scene.background.data(), scene.frame.size());
}

MappedFrame::~MappedFrame() { munmap(mapping_, mappingSize_); }

size_t MappedFrame::HugeBytes() const {
  // /proc/self/smaps: a mapping's line "START-END ...", then its fields.
  std::ifstream smaps("/proc/self/smaps");
  const auto start = reinterpret_cast<uintptr_t>(mapping_);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0;
    unsigned long to = 0;
    char dash = 0;
    std::istringstream fields(line);
    // Tells a header from a field line: "AnonHugePages:" also starts with a hex digit, but no dash
    // follows it.
    if (fields >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= start && start < to;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      // The figure is in kB, so 2048 gives 2097152 bytes. If no such line is found, the result is
      // 0.
      return std::stoul(line.substr(14)) * 1024;
    }
  }
  return 0;
}

void PaintLinesPrefetched(Scene &scene, Area area) {
  // Far enough ahead to cover a memory access at a store a nanosecond or so.
  constexpr size_t kAhead = 16;
  uint8_t *frame = scene.frame.data();
  const std::vector<uint32_t> &lines = scene.lines[static_cast<size_t>(area)];
  const size_t count = lines.size();
  for (size_t i = 0; i < count; ++i) {
    // The guard keeps the index inside the list, so the last 16 rounds prefetch nothing. The
    // arguments ask for write access and high locality.
    if (i + kAhead < count) __builtin_prefetch(frame + lines[i + kAhead], 1, 3);
    frame[lines[i]] = 0xA5;
  }
}

namespace {

// "what: where they differ", or "" when the frames agree.
std::string Compare(const char *what, const std::vector<uint8_t> &got, const std::vector<uint8_t> &want) {
  std::string difference = FirstDifference(got, want);
  if (difference.empty()) return difference;
  std::string message = what;
  message += ": ";
  message += difference;
  return message;
}

std::string CheckArea(Scene &scene, Area area) {
  const DrawRect rect = AreaRect(scene.config, area);
  std::vector<uint8_t> plain(scene.frame.size());
  FillBackground(plain, false);
  // Goes through the placements in drawing order, so where sprites overlap the later one wins, as
  // it must in Draw.
  for (const Placement &placement : scene.placements) {
    const testhost::Picture &picture = scene.pictures[static_cast<size_t>(placement.layer)];
    PlainSpans(scene, placement, rect, [&](const Span &span, int32_t row, int32_t column) {
      for (uint32_t k = 0; k < span.length / 3; ++k) {
        const uint32_t p = PixelAt(picture, row, column + static_cast<int32_t>(k));
        uint8_t *d = &plain[span.offset + 3 * k];
        d[0] = static_cast<uint8_t>(p);
        d[1] = static_cast<uint8_t>(p >> 8);
        d[2] = static_cast<uint8_t>(p >> 16);
      }
    });
  }

  // Draw on a background and on its complement: the bytes where the two
  // results agree are exactly the bytes Draw wrote.
  FillBackground(scene.frame, false);
  PaintDraw(scene, area);
  const std::vector<uint8_t> drawn = scene.frame;
  if (std::string p = Compare("Draw vs the plain rule", drawn, plain); !p.empty()) return p;
  FillBackground(scene.frame, true);
  PaintDraw(scene, area);
  std::vector<uint8_t> written(drawn.size());
  // scene.frame still holds the result over the complement here, so this has to run before the
  // next refill.
  for (size_t i = 0; i < drawn.size(); ++i) written[i] = drawn[i] == scene.frame[i];
  // Without this, an empty scene would pass the comparisons below with nothing tested.
  if (std::count(written.begin(), written.end(), 1) == 0) return "Draw painted nothing";

  FillBackground(scene.frame, false);
  PaintSdl(scene, scene.keyedBlits, area);
  if (std::string p = Compare("SDL keyed vs Draw", scene.frame, drawn); !p.empty()) return p;
  FillBackground(scene.frame, false);
  PaintSdl(scene, scene.rleBlits, area);
  if (std::string p = Compare("SDL RLE vs Draw", scene.frame, drawn); !p.empty()) return p;
  for (const Surface &sprite : scene.rleSprites) {
    if ((sprite->flags & SDL_RLEACCEL) == 0) return "SDL did not RLE-encode a sprite";
  }

  std::vector<uint8_t> covered(drawn.size(), 0);
  for (const Span &span : scene.spans[static_cast<size_t>(area)]) {
    std::fill_n(covered.begin() + span.offset, span.length, uint8_t{1});
  }
  if (std::string p = Compare("the spans' bytes vs the bytes Draw wrote", covered, written); !p.empty())
    return p;
  // The floor's lines against the lines Draw wrote into.
  const auto base = reinterpret_cast<uintptr_t>(scene.frame.data());
  // Bytes are visited in ascending order, so comparing with the last entry is enough to list each
  // line once. scene.lines is in address order too, so the two lists can be compared directly.
  std::vector<uintptr_t> drawnLines;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] != 0 && (drawnLines.empty() || drawnLines.back() != (base + i) / 64)) {
      drawnLines.push_back((base + i) / 64);
    }
  }
  std::vector<uintptr_t> floorLines;
  for (const uint32_t offset : scene.lines[static_cast<size_t>(area)])
    floorLines.push_back((base + offset) / 64);
  if (floorLines != drawnLines) {
    return "the floor touches " + std::to_string(floorLines.size()) + " lines, Draw writes into " +
           std::to_string(drawnLines.size());
  }
  return "";
}

}  // namespace

// Overwrites scene.frame and stops at the first problem. Prefixes are added from the inside out,
// giving "heavy scene, quarter rectangle: " before the mismatch.
std::string CheckScene(Scene &scene) {
  // The state the timed Draw runs see must be the one the peers were given.
  std::string problem;
  if (CurrentPlacements() != scene.placements) problem = "the plug-in's flakes differ from the recorded ones";
  for (Area area : kAreas) {
    if (!problem.empty()) break;
    problem = CheckArea(scene, area);
    if (!problem.empty()) problem.insert(0, std::string(AreaName(area)) + " rectangle: ");
  }
  if (!problem.empty()) problem.insert(0, scene.config.name + " scene, ");
  return problem;
}

}  // namespace bench
