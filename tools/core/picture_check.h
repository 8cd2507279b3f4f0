// Checks of a picture file before it is decoded: its size against a limit,
// read from the header so that a huge picture costs nothing, and whether the
// file ends before its format says it should (the decoder would quietly fill
// the rest).
//
//   std::string why = CheckPictureFile(file, kFlakePictureLimit, &notes);
//   if (!why.empty()) ...  // "truncated", the size and the limit, the
//                          // memory decoding it would take, or what else
//                          // is wrong; notes: what was let pass
#ifndef FLAKEFALL_TOOLS_PICTURE_CHECK_H
#define FLAKEFALL_TOOLS_PICTURE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace preview {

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

// Empty when the file may be decoded; otherwise why not. Files the decoder
// does not recognise pass: it says why itself. Damage that does not change
// the picture (a PNG text chunk's checksum) is added to notes, when given.
std::string CheckPictureFile(const std::vector<uint8_t> &file, const PictureLimit &limit,
                             std::vector<std::string> *notes = nullptr);

}  // namespace preview

#endif
