// The benchmark scenes: the plug-in loaded with round flakes and filled, the
// positions its draw pass uses, and the peers painting the same sprites at
// the same positions: SDL2's keyed blit from 32-bit sprites, SDL2's RLE blit
// from 24-bit sprites, and the floor: one store into every 64-byte line of
// the frame that the scene writes into, each line once, in address order
// (plainly, and with each line prefetched for writing a little ahead). No
// painter of the frame can do less than receive each of those lines.
#ifndef FLAKEFALL_BENCH_SCENE_H
#define FLAKEFALL_BENCH_SCENE_H

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flakefall.h"
#include "scenes.h"
#include "test_host.h"

namespace bench {

// FlakePixels as a picture for the test host.
testhost::Picture FlakePicture(int32_t side);

// Starts the plug-in afresh on the scene: pictures, "s", "i" and "f". The same
// scene always gives the same flakes.
void LoadPlugin(const SceneConfig &config);

// One flake as the draw pass places it: sprite's left screen column and the
// screen row of its lowest row.
struct Placement {
  int layer;
  int32_t sx;
  int32_t y;
  bool operator==(const Placement &other) const {
    return layer == other.layer && sx == other.sx && y == other.y;
  }
};

// Placements in drawing order, from the plug-in's state and its draw pass's
// own column rule.
std::vector<Placement> CurrentPlacements();

// Frame bytes written by one run of one row, in writing order.
struct Span {
  uint32_t offset;
  uint32_t length;
};

struct SurfaceDeleter {
  void operator()(SDL_Surface *surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct SdlBlit {
  SDL_Surface *source;
  SDL_Rect target;
};

struct Scene {
  SceneConfig config;
  std::array<testhost::Picture, 3> pictures;
  std::vector<Placement> placements;
  std::vector<uint8_t> frame;       // what every timed run paints into
  std::vector<uint8_t> background;  // a host's background, copied into the rectangle before a Draw
  // The bottom-up frame seen as a top-down surface of the flipped image: a
  // sprite's stored rows then also run top-down, with its first row at SDL
  // row height - 1 - y.
  Surface frameSurface;
  std::array<Surface, 3> keyedSprites;  // 32-bit, colour key
  std::array<Surface, 3> rleSprites;    // 24-bit, colour key, RLE
  std::vector<SdlBlit> keyedBlits;
  std::vector<SdlBlit> rleBlits;
  std::array<std::vector<Span>, 2> spans;  // per area
  // Per area, a frame offset inside each 64-byte line some span writes into,
  // each line once, in address order.
  std::array<std::vector<uint32_t>, 2> lines;
  size_t bytesWritten[2] = {};
};

// Builds the scene from a freshly loaded plug-in; the plug-in is left loaded.
std::unique_ptr<Scene> BuildScene(const SceneConfig &config);

// The painters that are timed; each paints scene.frame.
void PaintDraw(Scene &scene, Area area);
void PaintSdl(Scene &scene, const std::vector<SdlBlit> &blits, Area area);
void PaintLines(Scene &scene, Area area);
void PaintLinesPrefetched(Scene &scene, Area area);
// PaintLines into another frame of the scene's size whose start lies as far
// past a 64-byte boundary as scene.frame's, so that its lines are the same.
void PaintLinesInto(const Scene &scene, uint8_t *frame, Area area);

// Copies the background's rows of the rectangle into frame, in address
// order, as a host repaints what Draw is about to paint over.
void CopyBackground(const Scene &scene, uint8_t *frame, Area area);

// A frame of the scene's size in its own mapping, starting as far past a
// 64-byte boundary as scene.frame does, optionally in transparent huge pages
// (madvise(MADV_HUGEPAGE)): what a host that asks for them gives Draw.
class MappedFrame {
 public:
  MappedFrame(const Scene &scene, bool hugePages);
  ~MappedFrame();
  MappedFrame(const MappedFrame &) = delete;
  MappedFrame &operator=(const MappedFrame &) = delete;
  uint8_t *Bytes() { return bytes_; }
  // Kernel-reported bytes of the mapping that lie in huge pages.
  size_t HugeBytes() const;

 private:
  void *mapping_;
  size_t mappingSize_;
  uint8_t *bytes_;
};

// Checks that Draw paints what the plain per-pixel rule paints, that both SDL
// peers paint the very same bytes, and that the floor's lines are exactly
// the lines Draw writes into. Returns a description of the first mismatch, or "".
std::string CheckScene(Scene &scene);

}  // namespace bench

#endif
