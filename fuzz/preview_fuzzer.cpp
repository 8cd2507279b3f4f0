// Feeds arbitrary bytes to the preview's inputs: the scene parser, and
// picture files through the same checks and decoder the host uses for flake
// pictures and backgrounds. The first byte picks which; the rest is the file.
// What must hold: no crash or sanitizer report, memory bounded by the
// picture limits (a picture past them is refused before it is decoded), and
// results that agree with what they claim.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "picture.h"
#include "scene.h"

namespace {

[[noreturn]] void Fail(const char *condition, int line) {
  std::fprintf(stderr, "preview_fuzzer:%d: broken: %s\n", line, condition);
  std::abort();
}

#define REQUIRE(condition)                        \
  do {                                            \
    if (!(condition)) Fail(#condition, __LINE__); \
  } while (false)

void ParseSceneText(std::string_view text) {
  const preview::ParsedScene parsed = preview::ParseScene(text);
  int previous = 0;
  for (const preview::SceneError &error : parsed.errors) {
    REQUIRE(error.line > previous);
    REQUIRE(!error.message.empty());
    // One printable line each, however binary the input.
    for (const char c : error.message) REQUIRE(static_cast<unsigned char>(c) >= 0x20);
    previous = error.line;
  }
  for (const preview::Step &step : parsed.scene.steps) {
    REQUIRE(step.text.find('\0') == std::string::npos);
    REQUIRE(step.kind == preview::StepKind::kCommand || step.kind == preview::StepKind::kBackground ||
            step.count >= 1);
  }
  REQUIRE(preview::PlannedFrames(parsed.scene) >= 0);
}

void LoadPicture(const std::vector<uint8_t> &file, bool background) {
  // Backgrounds get the flake limit too: 8192 x 8192 is 200 MB a decode,
  // which is not what a fuzzer should spend its memory on.
  const preview::PictureLimit &limit = preview::kFlakePictureLimit;
  preview::RgbPicture picture;
  std::string why;
  if (!preview::DecodePicture(file, picture, why, limit)) {
    REQUIRE(!why.empty());
    return;
  }
  REQUIRE(picture.width >= 1 && picture.height >= 1);
  REQUIRE(picture.width <= limit.maxSide && picture.height <= limit.maxSide);
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  REQUIRE(picture.pixels.size() == pixels * 3);
  if (background) {
    const preview::Size screen{static_cast<int32_t>(1 + file.size() % 97),
                               static_cast<int32_t>(1 + file.size() % 61)};
    REQUIRE(preview::CoverFrame(screen, picture).size() ==
            static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
  } else {
    const preview::DibPicture dib = preview::ToDib(picture);
    REQUIRE(dib.bits.size() == preview::DibStride(dib.width) * static_cast<size_t>(dib.height));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> file(data + 1, data + size);
  switch (data[0] % 3) {
    case 0:
      ParseSceneText(std::string_view(reinterpret_cast<const char *>(file.data()), file.size()));
      break;
    case 1:
      LoadPicture(file, false);
      break;
    default:
      LoadPicture(file, true);
      break;
  }
  return 0;
}
