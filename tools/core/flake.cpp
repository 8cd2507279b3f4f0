#include "flake.h"

#include <algorithm>
#include <utility>

#include "byte_order.h"
#include "fringe.h"
#include "types.h"

namespace preview {
PreparedFlake PrepareFlakeFile(const std::vector<uint8_t> &file, const std::string &name) {
  PreparedFlake flake;
  RgbPicture picture;
  if (!DecodePicture(file, picture, flake.error)) return flake;
  const bool keyedByColour = picture.alpha.empty();
  FlakeReport report = PrepareFlake(file, picture);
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
  std::vector<uint8_t> out(kHeaders + dib.bits.size(), 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLittle(out, 2, static_cast<uint32_t>(out.size()), 4);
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
  std::copy(dib.bits.begin(), dib.bits.end(), out.begin() + kHeaders);
  return out;
}

std::string GamePicturesLine(std::string_view sceneLine) {
  if (sceneLine.size() < 2) return std::string(sceneLine);
  // As --save-flakes reads it: the byte after the letter skipped, the
  // names split at commas.
  const std::vector<std::string_view> names = Split(sceneLine.substr(2), ',');
  std::string line(sceneLine.substr(0, 2));
  for (size_t layer = 0; layer < kFlakeFileNames.size(); ++layer) {
    if (layer > 0) line += ',';
    if (layer < names.size() && !names[layer].empty()) line += kFlakeFileNames[layer];
  }
  return line;
}

}  // namespace preview
