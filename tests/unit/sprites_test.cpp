/*
 * Checks how host pictures become the plug-in's own pixels: ConvertDIB alone on a block laid out
 * by hand, SpriteBlockSize alone on extreme sides, and the whole load by sending "i" texts. The
 * load tests start the plug-in, register pictures by name and then send the text, in that order,
 * because the names are looked up while the text is handled. Results are read from g_state, the
 * host's log and the fake platform's block events. An "s" sent beforehand supplies the parameters
 * without which the load builds no flake storage.
 */
#include "sim/sprites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/state.h"
#include "fake_platform.h"
#include "test_host.h"

namespace {

using testhost::AddPicture;
using testhost::Log;
using testhost::MakePicture;
using testhost::Send;

// A host block laid out by hand, cut right after the last pixel's third byte.
struct HandMadeDIB {
  std::vector<uint8_t> bytes;
  DIBInfo info{};
  HandMadeDIB(int32_t width, int32_t height) {
    const size_t stride = FlakefallPictureStride(width);
    // For 5 x 3 this is 2 * 16 + 15 = 47 bytes, so reading the last row's fill byte, or the last
    // pixel as four bytes, runs past the vector. The height must be at least 1, or the unsigned
    // subtraction wraps.
    bytes.assign((static_cast<size_t>(height) - 1) * stride + 3 * static_cast<size_t>(width), 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    info.width = width;
    info.height = height;
    // Points into this object's own vector, so a copy of the struct would still refer to the
    // original's bytes.
    info.bits = bytes.data();
  }
};

TEST(ConvertDIB, SkipsTheFillBytesOfEachRow) {
  // Width 5: 15 bytes of pixels and 1 fill byte, so rows are 16 bytes apart.
  // Width 4: 12 bytes, no fill.
  for (int32_t width : {4, 5}) {
    HandMadeDIB dib(width, 3);
    const size_t stride = width == 5 ? 16 : 12;
    std::vector<uint32_t> out(static_cast<size_t>(width) * 3 + 1, 0xAAAAAAAAu);
    uint32_t *end = ConvertDIB(&dib.info, out.data());
    ASSERT_EQ(end, out.data() + width * 3);
    for (size_t r = 0; r < 3; ++r) {
      for (size_t c = 0; c < static_cast<size_t>(width); ++c) {
        const uint8_t *p = &dib.bytes[r * stride + 3 * c];
        // The first byte goes lowest and the top byte stays 0. At width 5, row 1 starts at byte
        // 16, which holds 17, so its first pixel is 0x131211.
        const uint32_t expected = p[0] | p[1] << 8 | p[2] << 16;
        EXPECT_EQ(out[r * static_cast<size_t>(width) + c], expected) << width << " " << r << " " << c;
      }
    }
    EXPECT_EQ(out.back(), 0xAAAAAAAAu);  // nothing written past the end
  }
}

TEST(LoadSprites, LaysTheThreeLayersOutBackToBack) {
  testhost::StartPlugin();
  AddPicture("a", MakePicture(5, 3, 0x111111, {{4, 2, 0x123456}}));
  AddPicture("b", MakePicture(4, 2, 0x222222));
  AddPicture("c", MakePicture(7, 1, 0x333333, {{6, 0, 0xABCDEF}}));
  Send("i,a,b,c");
  ASSERT_NE(g_state.spriteBlock, nullptr);
  EXPECT_EQ(static_cast<void *>(g_state.spritePixels[0]), g_state.spriteBlock);
  // The pictures have 15, 8 and 7 pixels, so the layers start at pixels 0, 15 and 23.
  EXPECT_EQ(g_state.spritePixels[1], g_state.spritePixels[0] + 15);
  EXPECT_EQ(g_state.spritePixels[2], g_state.spritePixels[0] + 23);
  // 30 pixels of 4 bytes, then each picture's 3-byte copy (rounded up to 4),
  // run index per row plus one, and room for (width + 1) / 2 runs a row:
  // 5x3: 48 + 16 + 36, 4x2: 24 + 12 + 16, 7x1: 24 + 8 + 16.
  EXPECT_EQ(g_state.spriteBlockSize, 120u + 100u + 52u + 48u);
  EXPECT_EQ(fake::Blocks().lastSize, g_state.spriteBlockSize);  // no parameters yet: no flake block
  EXPECT_EQ(g_state.spritePixels[0][0], 0x111111u);             // the bottom-left pixel: the key
  // Column 4 of row 2 lands at 2 * 5 + 4 = 14, the layer's last pixel.
  EXPECT_EQ(g_state.spritePixels[0][14], 0x123456u);
  EXPECT_EQ(g_state.spritePixels[1][7], 0x222222u);
  EXPECT_EQ(g_state.spritePixels[2][6], 0xABCDEFu);
  EXPECT_EQ(g_state.maxSpriteWidth, 7);
  EXPECT_EQ(g_state.maxSpriteHeight, 3);
  // The field is the 640 x 480 screen plus the widest and the tallest picture, which may be
  // different ones: 640 + 7 and 480 + 3.
  EXPECT_EQ(g_state.fieldWidth, 647);
  EXPECT_EQ(g_state.fieldHeight, 483);
}

TEST(LoadSprites, HandsEveryRecordBackOnceAndPassesNamesAsSplit) {
  testhost::StartPlugin();
  AddPicture(" near ", MakePicture(3, 3, 1));
  Send("i, near ,,far.png");
  EXPECT_EQ(Log().allocNames, (std::vector<std::string>{" near ", "", "far.png"}));
  EXPECT_EQ(Log().freeRecords, Log().allocRecords);  // each record handed back, in order
  // Unknown names leave the record empty: those layers have no picture.
  EXPECT_EQ(g_state.spriteWidth[1], 0);
  EXPECT_EQ(g_state.spriteWidth[2], 0);
}

TEST(LoadSprites, ReplacingPicturesReleasesBothBlocksBeforeObtainingNewOnes) {
  testhost::StartPlugin();
  AddPicture("a", MakePicture(5, 3, 1, {{4, 2, 2}}));
  Send("s,4,4,0,0,0");
  Send("i,a,a,a");
  const void *oldSprites = g_state.spriteBlock;
  const void *oldFlakes = g_state.flakeBlock;
  const size_t oldSpriteSize = g_state.spriteBlockSize;
  const size_t oldFlakeSize = g_state.flakeBlockSize;
  // Marks where the event log stands, so that only what the second "i" does is judged.
  const size_t before = fake::BlockEvents().size();
  Send("i,a,a,a");
  using Event = fake::BlockEvent;
  const std::vector<Event> events(fake::BlockEvents().begin() + static_cast<std::ptrdiff_t>(before),
                                  fake::BlockEvents().end());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(events[0].kind == Event::kRelease && events[0].block == oldSprites &&
              events[0].size == oldSpriteSize);
  EXPECT_TRUE(events[1].kind == Event::kRelease && events[1].block == oldFlakes &&
              events[1].size == oldFlakeSize);
  EXPECT_TRUE(events[2].kind == Event::kObtain && events[2].block == g_state.spriteBlock);
  EXPECT_TRUE(events[3].kind == Event::kObtain && events[3].block == g_state.flakeBlock);
  // Obtaining a new block while both old ones were still held would have raised this to 3.
  EXPECT_EQ(fake::PeakLiveBlocks(), 2);
}

TEST(LoadSprites, AFailedPixelBlockStillFreesRecordsAndBuildsStorage) {
  testhost::StartPlugin();
  AddPicture("a", MakePicture(10, 40, 1));
  Send("s,4,4,0,0,0");
  // The pixel block is asked for first, so the single refusal hits it and the flake block is still
  // had.
  fake::FailNextObtains(1);
  Send("i,a,a,a");
  EXPECT_EQ(Log().freeRecords.size(), 3u);
  EXPECT_EQ(g_state.spriteBlock, nullptr);
  for (int layer = 0; layer < kLayerCount; ++layer) EXPECT_EQ(g_state.spritePixels[layer], nullptr);
  // The sides come from the records, not from the pixel block, so the field still grows: 640 + 10
  // and 480 + 40.
  EXPECT_EQ(g_state.fieldWidth, 650);
  EXPECT_EQ(g_state.fieldHeight, 520);
  EXPECT_NE(g_state.flakeBlock, nullptr);
  Send("f");
  std::vector<uint8_t> frame = testhost::MakeFrame(7);
  const std::vector<uint8_t> before = frame;
  const DrawRect all{0, 0, 640, 480};
  Draw(frame.data(), &all);
  EXPECT_EQ(frame, before);
}

TEST(LoadSprites, FieldMarginsOnlyGrow) {
  testhost::StartPlugin();
  AddPicture("big", MakePicture(32, 30, 1));
  AddPicture("w20", MakePicture(20, 5, 1));
  AddPicture("w10", MakePicture(10, 5, 1));
  AddPicture("w15", MakePicture(15, 5, 1));
  Send("i,big,w10,w10");
  Send("i,w20,w10,w15");
  EXPECT_EQ(g_state.maxSpriteWidth, 32);
  EXPECT_EQ(g_state.maxSpriteHeight, 30);
  // The second load's widest picture is 20, but the 32 of the first still counts: 640 + 32.
  EXPECT_EQ(g_state.fieldWidth, 672);
  EXPECT_EQ(g_state.spriteWidth[0], 20);
}

TEST(SpriteBlockSize, IsComputedWithoutOverflow) {
  const int32_t largest[3] = {65535, 65535, 65535};
  // 4294836225 just fits 32 bits; four bytes for each pixel no longer do.
  const uint64_t pixels = 65535ull * 65535ull;
  const uint64_t runs = 65535ull * 32768ull * 4;
  const uint64_t expected = 3 * (pixels * 4 + ((pixels * 3 + 3) & ~3ull) + 65536ull * 4 + runs);
  if (sizeof(size_t) == 8) {
    EXPECT_EQ(SpriteBlockSize(largest, largest), expected);
  } else {
    EXPECT_EQ(SpriteBlockSize(largest, largest), 0u);  // cannot be represented: no block
  }
  const int32_t none[3] = {0, 0, 0};
  // A layer without a picture must not even be charged the one extra row index entry.
  EXPECT_EQ(SpriteBlockSize(none, none), 0u);
}

TEST(LoadSprites, AUniformPictureIsNeverVisible) {
  testhost::StartPlugin();
  AddPicture("dot", MakePicture(1, 1, 0xFFFFFF));
  AddPicture("flat", MakePicture(6, 4, 0x808080));
  Send("s,1,1,0,0,0");
  Send("i,dot,flat,flat");
  Send("f");
  // Flakes must exist, or the unchanged frame would prove nothing about the key colour.
  ASSERT_GT(Send("n"), 0);
  std::vector<uint8_t> frame = testhost::MakeFrame(9);
  const DrawRect all{0, 0, 640, 480};
  Draw(frame.data(), &all);
  EXPECT_EQ(frame, testhost::MakeFrame(9));
}

}  // namespace
