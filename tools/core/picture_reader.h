// What every picture format's reader (picture_png.h, picture_jpeg.h,
// picture_bmp.h, picture_gif.h, picture_tga.h) reads into and shares: the
// decoded picture, the limits a file is held to, the reckoning of the
// memory its decoding takes, and stb's decoding of the formats stb reads.
// picture.h chooses the reader for a file.
#ifndef FLAKEFALL_TOOLS_PICTURE_READER_H
#define FLAKEFALL_TOOLS_PICTURE_READER_H

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// A decoded picture, top row first, each pixel red, green, blue; alpha, one
// byte a pixel, only when the file has it. Notes: damage that was let pass
// because it does not change the picture, for --verbose. format: as
// PictureFormat names the file's.
struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> alpha;
  std::vector<std::string> notes;
  std::string format;
};

struct PictureLimit {
  int32_t maxSide;   // in pixels, each side
  const char *what;  // for messages: "flake pictures", "backgrounds"
};

// A flake picture is drawn once per flake, a background is scaled to the
// screen: beyond these a picture only costs memory.
constexpr PictureLimit kFlakePictureLimit{1024, "flake pictures"};
constexpr PictureLimit kBackgroundLimit{8192, "backgrounds"};

// The most memory decoding one picture may take, its file included, as
// the decoder's buffers need it at their fullest (reckoned from the header
// before anything is decoded): an 8-bit picture at the background limit in
// a small file fits, the largest an interlaced PNG with alpha at 671 MB
// (685 MB measured in the tool); a 16-bit PNG or a progressive JPEG of full
// colour resolution that large does not (1074 and 805 MB).
constexpr uint64_t kMostDecodeBytes = 700'000'000;

// A reader takes a file whose mark is its format's, checks it and decodes
// it: empty when decoded, else why not, in a user's words ("truncated" is
// said as "not a valid PNG (truncated)" by DecodePicture). Each checks, in
// this order, the size from the header against the limit (read there so
// that a huge picture costs nothing), whether the file ends before its
// format says it should (the decoder would quietly fill the rest), other
// damage, and the memory decoding it would take. A file the decoder does
// not recognise passes the checks: it says why itself.

// Why a picture of these sides cannot be taken under limit; empty when it
// can.
std::string SizeProblem(int64_t width, int64_t height, const PictureLimit &limit);

// The sides stb reads from the header; false when stb does not recognise it.
bool StbSize(const std::vector<uint8_t> &file, int64_t &width, int64_t &height);

// The channels asked of the decoder: 4 when the file has alpha, else 3.
uint64_t WantedChannels(const std::vector<uint8_t> &file);

// The most memory the decoder and DecodePicture hold at once for a picture,
// the file's own bytes included (each format's buffers as the decoder
// allocates them, at the step where most of them live), and what to do when
// that is too much.
struct DecodeCost {
  uint64_t bytes = 0;
  const char *fix = "save it smaller";
};
// The decoder's result beside the picture's pixels and alpha, which every
// cost ends with.
uint64_t ResultBytes(uint64_t pixels, uint64_t wanted);
// Why the cost is too much; empty when it is not.
std::string CostProblem(const DecodeCost &cost);

// Decodes with stb. Empty when decoded, "out of memory", or "not a valid
// FORMAT (its picture data is corrupt)": the decoder's own words ("IDAT",
// "outofdata") mean nothing to a user, and the file is whole (checked
// before), so what it refuses is damaged.
std::string DecodeWithStb(const std::vector<uint8_t> &file, RgbPicture &picture, const std::string &format);

}  // namespace tools

#endif
