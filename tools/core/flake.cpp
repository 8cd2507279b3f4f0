/*
 * Turns a picture file into the 24-bit block the plug-in draws, and words the messages that go
 * with it. PrepareFlakeFile leads: it decodes the file, lets KeyFlakePicture replace transparency
 * by one key colour, adds a fringe warning where it applies, and converts the pixels last. The key
 * is whatever colour the bottom-left pixel holds, so the pixels must be final before the
 * conversion. The remaining functions write the block as a BMP file and rename the pictures in a
 * scene's i line.
 */
#include "flake.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include "byte_order.h"
#include "fringe.h"
#include "shown_text.h"
#include "types.h"

namespace tools {

namespace {

// Packs pixel i as 0xRRGGBB; i counts pixels, not bytes.
uint32_t ColourAt(const RgbPicture &picture, size_t i) {
  const uint8_t *p = &picture.pixels[3 * i];
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

void SetColour(RgbPicture &picture, size_t i, uint32_t colour) {
  picture.pixels[3 * i] = static_cast<uint8_t>(colour >> 16);
  picture.pixels[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
  picture.pixels[3 * i + 2] = static_cast<uint8_t>(colour);
}

std::string Hex(uint32_t colour) {
  // Room for '#', six digits and the terminating zero, so colour must not exceed 0xFFFFFF.
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", colour);
  return text;
}

}  // namespace

// Changes the picture in place. Each warning is worded to follow "picture 'name' ", which
// PrepareFlakeFile puts in front.
FlakeReport KeyFlakePicture(RgbPicture &picture) {
  FlakeReport report;
  const size_t count = picture.pixels.size() / 3;
  // With no pixels there is no corner to read, so the report stays empty.
  if (count == 0) return report;
  // Rows are stored top first, so the bottom-left pixel starts the last row: in a 4 by 3 picture
  // it is index 8.
  const size_t corner = static_cast<size_t>(picture.height - 1) * static_cast<size_t>(picture.width);

  if (!picture.alpha.empty()) {
    // Less than half opaque is see-through: the plug-in draws a pixel fully
    // or not at all.
    const auto clear = [&](size_t i) { return picture.alpha[i] < 128; };
    std::unordered_set<uint32_t> shown;
    size_t cleared = 0;
    for (size_t i = 0; i < count; ++i) {
      if (clear(i)) {
        ++cleared;
      } else {
        shown.insert(ColourAt(picture, i));
      }
    }
    if (cleared > 0) {
      uint32_t key = ColourAt(picture, corner);
      // A transparent corner keeps its own colour as key unless a visible pixel shares it.
      // Otherwise the search starts at #FF00FF and counts up, going from #FFFFFF to #000000.
      if (clear(corner)) {
        // Any colour no visible pixel has; magenta first, as people expect.
        if (shown.count(key) != 0) key = 0xFF00FF;
        while (shown.count(key) != 0) key = (key + 1) & 0xFFFFFFu;
        report.note = std::to_string(cleared) + " transparent pixels drawn see-through with the key colour " +
                      Hex(key) + ", written into the bottom-left pixel";
      } else {
        // A visible corner cannot be recoloured without changing the picture, so its colour
        // becomes the key and visible pixels that share it vanish too.
        report.warnings.push_back("its bottom-left pixel is not transparent, so its colour " + Hex(key) +
                                  " is the key: every pixel of that colour is see-through (make that "
                                  "pixel transparent)");
        report.note = std::to_string(cleared) +
                      " transparent pixels drawn see-through with the bottom-left "
                      "pixel's colour " +
                      Hex(key);
      }
      // This includes the corner when it is transparent, which is how the new key gets to the
      // place it is read from.
      for (size_t i = 0; i < count; ++i) {
        if (clear(i)) SetColour(picture, i, key);
      }
    }
    picture.alpha.clear();
  }

  for (const std::string &note : picture.notes) report.note += (report.note.empty() ? "" : "; ") + note;

  if (picture.format == "JPEG") {
    report.warnings.push_back(
        "is a JPEG: its compression smears the key colour, so the flake draws inside a box of noise; "
        "save it as PNG (with transparency) or BMP");
  }
  // Read again, since the loop above may have rewritten the corner. A fully transparent picture is
  // all key by now and gets the warning below.
  const uint32_t key = ColourAt(picture, corner);
  bool visible = false;
  for (size_t i = 0; i < count && !visible; ++i) visible = ColourAt(picture, i) != key;
  if (!visible) {
    report.warnings.push_back(
        "has no colour but its key (the bottom-left pixel's), so its layer draws nothing");
  }
  return report;
}

PreparedFlake PrepareFlakeFile(const std::vector<uint8_t> &file, const std::string &name) {
  PreparedFlake flake;
  RgbPicture picture;
  if (!DecodePicture(file, picture, flake.error)) return flake;
  // Must be noted before KeyFlakePicture, which empties alpha in either case. The fringe check is
  // only for pictures that came without transparency.
  const bool keyedByColour = picture.alpha.empty();
  FlakeReport report = KeyFlakePicture(picture);
  if (keyedByColour) {
    if (std::string fringe = NearKeyWarning(picture); !fringe.empty()) report.warnings.push_back(fringe);
  }
  const std::string shown = "picture '" + ShownName(name) + "'";
  for (const std::string &warning : report.warnings) flake.warnings.push_back(shown + " " + warning);
  if (!report.note.empty()) flake.note = shown + ": " + report.note;
  flake.dib = ToDib(picture);
  return flake;
}

namespace {

// The name as written, and the path it stands for when that says more.
std::string CannotLoad(const char *what, const std::string &name, const std::string &where,
                       const std::string &why) {
  const std::string shown = ShownName(name);
  // Name a.png, path pics/a.png and reason "not found" give: cannot load picture 'a.png'
  // (pics/a.png: not found). A path equal to the shown name is left out.
  return std::string("cannot load ") + what + " '" + shown + "' (" + (where == shown ? "" : where + ": ") +
         why + ")";
}

}  // namespace

std::string CannotLoadPicture(const std::string &name, const std::string &where, const std::string &why) {
  return CannotLoad("picture", name, where, why);
}

std::string CannotLoadBackground(const std::string &name, const std::string &where, const std::string &why) {
  return CannotLoad("background", name, where, why);
}

std::vector<uint8_t> BmpFile(const DibPicture &dib) {
  // The 14-byte file header, then the 40-byte information header.
  constexpr size_t kHeaders = 54;
  // Filled with zeros, so header fields not set below, such as compression, read as 0, meaning
  // uncompressed.
  std::vector<uint8_t> out(kHeaders + dib.bits.size(), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()), 4);
  // Where the pixels start: right after both headers, as there is no palette.
  PutLittle(out, 10, kHeaders, 4);
  PutLittle(out, 14, 40, 4);
  PutLittle(out, 18, static_cast<uint32_t>(dib.width), 4);
  PutLittle(out, 22, static_cast<uint32_t>(dib.height), 4);  // positive: lowest row first
  PutLittle(out, 26, 1, 2);                                  // planes
  PutLittle(out, 28, 24, 2);                                 // bits a pixel
  PutLittle(out, 34, static_cast<uint32_t>(dib.bits.size()), 4);
  // 2835 pixels a metre is 72 a inch, what painting programs write.
  PutLittle(out, 38, 2835, 4);
  PutLittle(out, 42, 2835, 4);
  // Copied unchanged, so the rows must already be lowest first and padded to a multiple of four
  // bytes.
  std::copy(dib.bits.begin(), dib.bits.end(), out.begin() + kHeaders);
  return out;
}

std::string GamePicturesLine(std::string_view sceneLine) {
  if (sceneLine.size() < 2) return std::string(sceneLine);
  // As --save-flakes reads it: the byte after the letter skipped, the
  // names split at commas.
  const std::vector<std::string_view> names = Split(sceneLine.substr(2), ',');
  std::string line(sceneLine.substr(0, 2));
  // Both commas are written even when names are missing, and names past the third are dropped:
  // "i,a.png" gives "i,near.bmp,,".
  for (size_t layer = 0; layer < kFlakeFileNames.size(); ++layer) {
    if (layer > 0) line += ',';
    if (layer < names.size() && !names[layer].empty()) line += kFlakeFileNames[layer];
  }
  return line;
}

}  // namespace tools
