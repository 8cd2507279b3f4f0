#include "outputs.h"

#include <gtest/gtest.h>

#include "preview_support.h"

namespace {

TEST(FrameNames, FillInTheFrameNumber) {
  struct Case {
    const char *pattern;
    int64_t index;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases = {
      {"snow-%04d.png", 7, "snow-0007.png"},
      {"snow-%04d.png", 12345, "snow-12345.png"},
      {"f%d.png", 3, "f3.png"},
      {"f%3d.png", 3, "f  3.png"},
      {"out/%02d/x.png", 5, "out/05/x.png"},
      {"snow.png", 0, std::nullopt},
      {"snow-%s.png", 0, std::nullopt},
      {"a%d-%d.png", 0, std::nullopt},
      {"100%-%04d.png", 0, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(preview::FormatFrameName(c.pattern, c.index), c.name) << c.pattern;
}

TEST(Outputs, KindFollowsFromTheTarget) {
  previewtest::ScratchFolder folder;
  const preview::Size screen{4, 4};
  const preview::OutputOptions options;
  for (const std::string &target :
       {(folder / "a.webp").string(), (folder / "a.png").string(), (folder / "seq-%03d.png").string(),
        folder.Path().string() + "/", folder.Path().string()}) {
    EXPECT_NO_THROW(preview::MakeSink(target, screen, options)) << target;
  }
  EXPECT_THROW(preview::MakeSink((folder / "a.gif").string(), screen, options), std::invalid_argument);
}

TEST(Outputs, SequenceAndStillWriteTheFramesTheyAreGiven) {
  previewtest::ScratchFolder folder;
  const preview::Size screen{2, 1};
  preview::OutputOptions options;
  options.stillFrame = 1;
  auto sequence = preview::MakeSink(folder.Path().string() + "/frames/", screen, options);
  auto still = preview::MakeSink((folder / "still.png").string(), screen, options);
  const std::vector<std::vector<uint8_t>> frames = {
      {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0}};
  for (size_t k = 0; k < frames.size(); ++k) {
    sequence->Add(frames[k], static_cast<int64_t>(k));
    still->Add(frames[k], static_cast<int64_t>(k));
  }
  sequence->Finish(3);
  still->Finish(3);
  EXPECT_EQ(previewtest::ReadPicture(folder / "frames/frame-0000.png").pixels,
            (std::vector<uint32_t>{0x010203, 0x040506}));
  EXPECT_EQ(previewtest::ReadPicture(folder / "frames/frame-0002.png").pixels, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(previewtest::ReadPicture(folder / "still.png").pixels,
            (std::vector<uint32_t>{0x070809, 0x0A0B0C}));

  // A still of a frame the scene never reaches is an error, not a silent
  // last frame.
  options.stillFrame = 3;
  auto late = preview::MakeSink((folder / "late.png").string(), screen, options);
  for (size_t k = 0; k < frames.size(); ++k) late->Add(frames[k], static_cast<int64_t>(k));
  EXPECT_THROW(late->Finish(3), std::runtime_error);
}

}  // namespace
