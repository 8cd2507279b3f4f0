// A flake picture file made ready for the plug-in, the one way every front
// end does it (the previews' AllocDIB, --save-flakes and the web page): decoded
// within the flake limit, transparency turned into the key colour, warnings
// for what will not look as meant, then the 24-bit block the plug-in copies.
//
//   const PreparedFlake flake = PrepareFlakeFile(bytes, "near.png");
//   if (!flake.error.empty()) report CannotLoadPicture("near.png", path, flake.error);
//   for (const std::string &w : flake.warnings) warn(w);  // "picture 'near.png' is a JPEG: ..."
//   const std::vector<uint8_t> bmp = BmpFile(flake.dib);   // as the engine loads it
#ifndef FLAKEFALL_TOOLS_FLAKE_H
#define FLAKEFALL_TOOLS_FLAKE_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture.h"

namespace tools {

// A decoded flake picture made ready for a 24-bit plug-in whose
// transparent colour is the bottom-left pixel's: pixels less than half
// opaque all get one key colour, also written into the bottom-left pixel
// when that is among them, chosen so that no visible pixel has it; then
// alpha is dropped. Warnings name what will not look as meant (a JPEG, a
// single colour); the note says what was done, and the picture's notes, for
// --verbose.
struct FlakeReport {
  std::vector<std::string> warnings;
  std::string note;
};
FlakeReport KeyFlakePicture(RgbPicture &picture);

// The whole way, from the file's bytes to the block: decoded within the
// flake limit, keyed, warned about (each warning naming the picture).
struct PreparedFlake {
  std::string error;                  // why it cannot be used; empty when it can
  DibPicture dib;                     // empty on error
  std::vector<std::string> warnings;  // each naming the picture
  std::string note;                   // what was done, naming the picture; may be empty
};
PreparedFlake PrepareFlakeFile(const std::vector<uint8_t> &file, const std::string &name);

// The message for a picture that cannot be loaded; where says where it was
// looked for (a path), why what is wrong with it.
std::string CannotLoadPicture(const std::string &name, const std::string &where, const std::string &why);
// The same for a background.
std::string CannotLoadBackground(const std::string &name, const std::string &where, const std::string &why);

// What a layer's picture is saved as, nearest layer first (--save-flakes,
// the web page's Save BMP).
constexpr std::array<const char *, 3> kFlakeFileNames = {"near.bmp", "mid.bmp", "far.bmp"};
// The i line a game sends for the pictures saved from a scene's i line:
// each layer it names gets its saved file's name, so that what is printed
// or copied for a script works with those files. "i,flocon.png,,x.png"
// gives "i,near.bmp,,far.bmp"; an empty line stays empty.
std::string GamePicturesLine(std::string_view sceneLine);

// A 24-bit uncompressed BMP file holding the block as it stands: the format
// every engine's loader reads, the key colour in the bottom-left pixel.
std::vector<uint8_t> BmpFile(const DibPicture &dib);

}  // namespace tools

#endif
