// flakefall_page_core.wasm: the tools' core (tools/core) for the
// web page, so that the page decodes and prepares pictures, reads keys and
// sets numbers by the previews' own code. Built for WASI with Debian's
// sysroot; page_core.js gives it the few WASI calls it makes and wraps these
// calls. Each answer stays until the next call of its kind:
//
//   const input = CoreInput(0, size);   // room for the file's bytes
//   ... copy the bytes to input, the name to CoreInput(1, nameSize) ...
//   CoreFlake(size, nameSize);          // "" or why not
//   CoreFlakeBlock(), CoreFlakeBmp(), CoreFlakeWarnings() ...
//
// Texts are UTF-8 and end with a zero byte; lists of texts are lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flake.h"
#include "flakefall.h"
#include "keys.h"
#include "parameters.h"
#include "picture.h"

#define CORE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

using namespace tools;

struct CoreState {
  std::vector<uint8_t> inputs[2];
  std::string text;
};
CoreState s_core;

// The last flake prepared: its block as the plug-in receives it, the BMP
// file of it, and its pixels for a thumbnail (RGBA top row first, the key
// colour transparent, as the plug-in draws it).
struct FlakeStore {
  PreparedFlake flake;
  std::vector<uint8_t> bmp;
  std::vector<uint8_t> rgba;
  std::string warnings;
};
FlakeStore s_flake;

// The last background, in the frame's layout (lowest row first, blue, green,
// red).
struct BackgroundStore {
  std::vector<uint8_t> frame;
  std::string error;
};
BackgroundStore s_background;

// The numbers the page holds (see CoreNumbers).
Parameters s_numbers = kStartParameters;

std::string Input(int index, int32_t size) {
  return std::string(reinterpret_cast<const char *>(s_core.inputs[index].data()), static_cast<size_t>(size));
}

std::vector<uint8_t> InputBytes(int32_t size) {
  const std::vector<uint8_t> &input = s_core.inputs[0];
  return std::vector<uint8_t>(input.begin(), input.begin() + size);
}

const char *Lines(const std::vector<std::string> &lines) {
  s_core.text.clear();
  for (const std::string &line : lines) s_core.text += (s_core.text.empty() ? "" : "\n") + line;
  return s_core.text.c_str();
}

// An answer for the page: an "s" line of `lines` is "s" alone, its numbers
// (`parameters`) left in s_numbers.
const char *PageLines(std::vector<std::string> lines, const Parameters &parameters) {
  for (std::string &line : lines) {
    if (line.rfind("s,", 0) != 0) continue;
    line = "s";
    s_numbers = parameters;
  }
  return Lines(lines);
}

std::vector<uint8_t> ThumbnailRgba(const DibPicture &dib) {
  const size_t width = static_cast<size_t>(dib.width);
  const size_t height = static_cast<size_t>(dib.height);
  const size_t stride = FlakefallPictureStride(dib.width);
  std::vector<uint8_t> rgba(width * height * 4);
  const uint8_t *key = dib.bits.data();
  for (size_t y = 0; y < height; ++y) {
    const uint8_t *from = dib.bits.data() + (height - 1 - y) * stride;
    uint8_t *to = rgba.data() + y * width * 4;
    for (size_t x = 0; x < width; ++x, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = from[0] == key[0] && from[1] == key[1] && from[2] == key[2] ? 0 : 255;
    }
  }
  return rgba;
}

// The layers' values as the plug-in derives them, one text line per number
// of "s": three values, near first, or one the layers share.
std::string LayerValuesText(const Parameters &p) {
  std::string text;
  for (size_t field = 0; field < kParameterCount; ++field) {
    if (field > 0) text += "\n";
    if (field == kParameterCount - 1) {
      text += ShownValue(LayerValue(p, field, 0));
      continue;
    }
    for (size_t layer = 0; layer < FLAKEFALL_LAYER_COUNT; ++layer) {
      text += (layer == 0 ? "" : " ") + ShownValue(LayerValue(p, field, layer));
    }
  }
  return text;
}

}  // namespace

// Room for the next call's input (0: a file or a first text, 1: a second
// text), valid until the next CoreInput with that index.
CORE_EXPORT(CoreInput) uint8_t *CoreInput(int32_t index, int32_t size) {
  std::vector<uint8_t> &input = s_core.inputs[index == 0 ? 0 : 1];
  input.assign(static_cast<size_t>(size > 0 ? size : 0) + 1, 0);
  return input.data();
}

// Prepares a flake picture file (input 0, size bytes) named by input 1;
// returns the previews' message when it cannot be used (the name standing
// for the path they give), empty when it can. The CoreFlake* calls
// then give what became of it.
CORE_EXPORT(CoreFlake) const char *CoreFlake(int32_t size, int32_t nameSize) {
  const std::string name = Input(1, nameSize);
  s_flake.flake = PrepareFlakeFile(InputBytes(size), name);
  PreparedFlake &flake = s_flake.flake;
  if (!flake.error.empty()) flake.error = CannotLoadPicture(name, name, flake.error);
  s_flake.bmp = flake.error.empty() ? BmpFile(flake.dib) : std::vector<uint8_t>{};
  s_flake.rgba = flake.error.empty() ? ThumbnailRgba(flake.dib) : std::vector<uint8_t>{};
  s_flake.warnings = Lines(flake.warnings);
  return flake.error.c_str();
}
CORE_EXPORT(CoreFlakeWidth) int32_t CoreFlakeWidth() { return s_flake.flake.dib.width; }
CORE_EXPORT(CoreFlakeHeight) int32_t CoreFlakeHeight() { return s_flake.flake.dib.height; }
// The warnings, one a line.
CORE_EXPORT(CoreFlakeWarnings) const char *CoreFlakeWarnings() { return s_flake.warnings.c_str(); }
// What was done to it (transparency turned into the key colour), or empty.
CORE_EXPORT(CoreFlakeNote) const char *CoreFlakeNote() { return s_flake.flake.note.c_str(); }
CORE_EXPORT(CoreFlakeBlock) const uint8_t *CoreFlakeBlock() { return s_flake.flake.dib.bits.data(); }
// The bytes from one row of the block to the next.
CORE_EXPORT(CoreFlakeStride) int32_t CoreFlakeStride() {
  return static_cast<int32_t>(FlakefallPictureStride(s_flake.flake.dib.width));
}
CORE_EXPORT(CoreFlakeBlockSize) int32_t CoreFlakeBlockSize() {
  return static_cast<int32_t>(s_flake.flake.dib.bits.size());
}
CORE_EXPORT(CoreFlakeBmp) const uint8_t *CoreFlakeBmp() { return s_flake.bmp.data(); }
CORE_EXPORT(CoreFlakeBmpSize) int32_t CoreFlakeBmpSize() { return static_cast<int32_t>(s_flake.bmp.size()); }
// Width * height * 4 bytes.
CORE_EXPORT(CoreFlakeRgba) const uint8_t *CoreFlakeRgba() { return s_flake.rgba.data(); }

// A background picture file (input 0, size bytes) named by input 1, scaled
// to cover the screen; returns the previews' message when it cannot be used,
// empty when it can. CoreFrame then gives the frame, width * height * 3 bytes.
CORE_EXPORT(CoreBackground)
const char *CoreBackground(int32_t size, int32_t nameSize, int32_t width, int32_t height) {
  RgbPicture picture;
  std::string why;
  s_background.error.clear();
  s_background.frame.clear();
  if (DecodePicture(InputBytes(size), picture, why, kBackgroundLimit)) {
    s_background.frame = CoverFrame(Size{width, height}, picture);
  } else {
    const std::string name = Input(1, nameSize);
    s_background.error = CannotLoadBackground(name, name, why);
  }
  return s_background.error.c_str();
}

// A background of one colour, for CoreFrame.
CORE_EXPORT(CoreSolidBackground)
void CoreSolidBackground(int32_t red, int32_t green, int32_t blue, int32_t width, int32_t height) {
  s_background.error.clear();
  s_background.frame =
      SolidFrame(Size{width, height},
                 Colour{static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)});
}
CORE_EXPORT(CoreFrame) const uint8_t *CoreFrame() { return s_background.frame.data(); }

// The five numbers of "s" as the page keeps them, in and out: the page
// writes the numbers in force before a call that reads them, and a call
// whose answer sets new ones leaves them here. The page writes the line out
// itself, once, from its numbers.
CORE_EXPORT(CoreNumbers) int32_t *CoreNumbers() { return s_numbers.data(); }

// The lines the key named by input 0 sends, the numbers in force being
// CoreNumbers (see PageLines).
CORE_EXPORT(CoreKeyCommands) const char *CoreKeyCommands(int32_t keySize, int32_t paused) {
  const std::string key = Input(0, keySize);
  const KeyEffect effect = EffectOfKey(key);
  const Parameters next =
      effect.action == KeyAction::kAdjust ? Adjusted(s_numbers, effect.field, effect.steps) : s_numbers;
  return PageLines(KeyCommands(key, FormatParameters(s_numbers), paused != 0), next);
}

// The lines that set one number of CoreNumbers to value (see PageLines).
CORE_EXPORT(CoreSetNumber) const char *CoreSetNumber(int32_t field, int32_t value) {
  const size_t index = field < 0 ? 0 : static_cast<size_t>(field) % kParameterCount;
  const Parameters next = WithValue(s_numbers, index, value);
  return PageLines(NumbersCommands(next), next);
}

// The layers' values for CoreNumbers (see LayerValuesText).
CORE_EXPORT(CoreLayerValues) const char *CoreLayerValues() {
  s_core.text = LayerValuesText(s_numbers);
  return s_core.text.c_str();
}
