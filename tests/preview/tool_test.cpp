// Runs the built flakefall-preview as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app.h"
#include "builtin.h"
#include "preview_support.h"
#include "webp_reader.h"

namespace {

using previewtest::RunTool;
using previewtest::ScratchFolder;
using previewtest::TestPicture;

// One colour but for a single black pixel, so a side of 2 or more leaves pixels that differ from
// the key.
TestPicture Square(int side, uint32_t colour) {
  TestPicture picture{side, side, std::vector<uint32_t>(static_cast<size_t>(side) * side, colour)};
  // The first pixel of the last row: for side 4 this is index 12, in a list of 16.
  picture.pixels[static_cast<size_t>(side) * (side - 1)] = 0x000000;  // bottom-left: the key
  return picture;
}

// GoogleTest builds a new fixture for every test, so each starts with its own folder holding these
// four pictures, and scenes can name them without a path.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previewtest::WritePicture(folder_ / "near.png", Square(4, 0xFFFFFF));
    previewtest::WritePicture(folder_ / "mid.png", Square(3, 0xAAAAAA));
    previewtest::WritePicture(folder_ / "far.png", Square(2, 0x666666));
    TestPicture sky{8, 4, {}};
    // All 32 colours differ, from 0x102040 to 0x10205F, so a shifted or flipped background changes
    // the pixels.
    for (int i = 0; i < 32; ++i) sky.pixels.push_back(0x102040u + static_cast<uint32_t>(i));
    previewtest::WritePicture(folder_ / "sky.png", sky);
  }
  ScratchFolder folder_;
};

// Checks three kinds of output from one run against each other rather than against stored
// pictures, so no reference images need to be kept.
TEST_F(ToolTest, WritesAnimationStillAndSequenceFromOneRendering) {
  folder_.Write("snow.scene",
                "screen 48x32\n"
                "background sky.png\n"
                "s,2,2,1,1,9\n"
                "i,near.png,mid.png,far.png\n"
                "f\n"
                "run 6\n"
                "hold 2\n");
  // No --quality is given, so the animation is lossless and can be compared with the PNGs pixel by
  // pixel. 25 fps also gives a whole 40 ms per frame.
  const previewtest::ToolRun run =
      RunTool({"snow.scene", "--fps", "25", "-o", "out/snow.webp", "-o", "still.png", "-o", "frames/"},
              folder_.Path());
  // Stops the test here on failure, since everything below reads the files this run writes.
  ASSERT_EQ(run.status, 0) << run.err;

  const previewtest::Animation animation = previewtest::ReadAnimation(folder_ / "out/snow.webp");
  EXPECT_EQ(animation.width, 48);
  EXPECT_EQ(animation.height, 32);
  // In WebP a loop count of 0 means that the animation repeats without end.
  EXPECT_EQ(animation.loopCount, 0);
  // Eight frames of 40 ms (25 fps); the two held ones are stored as one
  // longer frame.
  EXPECT_EQ(animation.frames.size(), 6u);
  EXPECT_EQ(animation.endTimes.back(), 8 * 40);
  // Spreads the six stored frames over the 25 fps clock again, so the long last one counts three
  // times and the total is eight.
  const std::vector<TestPicture> frames = previewtest::FramesAtRate(animation, 25);
  ASSERT_EQ(frames.size(), 8u);
  for (size_t k = 0; k < 8; ++k) {
    const TestPicture png =
        previewtest::ReadPicture(folder_ / ("frames/frame-000" + std::to_string(k) + ".png"));
    EXPECT_EQ(png.pixels, frames[k].pixels) << "frame " << k;
  }
  // Numbers start at 0, so eight frames end at 0007 and this would be a ninth.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "frames/frame-0008.png"));
  // Without --frame, a .png output takes the last frame.
  EXPECT_EQ(previewtest::ReadPicture(folder_ / "still.png").pixels, frames[7].pixels);
  // The hold frames repeat the last ticked one.
  EXPECT_EQ(frames[5].pixels, frames[7].pixels);
  // Without this check, a scene in which nothing moves would pass the comparisons between frames
  // above.
  EXPECT_NE(frames[4].pixels, frames[5].pixels);
}

// Lossy pixels cannot be compared exactly, so only the size and the number of frames are checked.
// No --fps is given, and reading at 30 per second must find the three frames of `run 3`.
TEST_F(ToolTest, LossyAnimationHasTheSameFrames) {
  folder_.Write("snow.scene", "s,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nrun 3\n");
  const previewtest::ToolRun run =
      RunTool({"snow.scene", "--size", "40x30", "--quality", "60", "-o", "snow.webp"}, folder_.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const previewtest::Animation animation = previewtest::ReadAnimation(folder_ / "snow.webp");
  EXPECT_EQ(animation.width, 40);
  EXPECT_EQ(previewtest::FramesAtRate(animation, 30).size(), 3u);
}

TEST_F(ToolTest, MissingOrBrokenPictureNamesTheFileAndTheLine) {
  folder_.Write("broken.png", "not a picture");
  struct Case {
    const char *scene;
    const char *file;
    const char *where;
  };
  const std::vector<Case> cases = {
      {"s,4,4,1,3,5\n# pictures:\ni,near.png,absent.png,far.png\nrun 3\n", "absent.png", "bad.scene:3:"},
      {"s,4,4,1,3,5\ni,near.png,mid.png,broken.png\nrun 3\n", "broken.png", "bad.scene:2:"},
      {"background absent-sky.png\nrun 3\n", "absent-sky.png", "bad.scene:1:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    folder_.Write("bad.scene", c.scene);
    const previewtest::ToolRun run = RunTool({"bad.scene", "-o", "out.png"}, folder_.Path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.png"));
  }
}

TEST_F(ToolTest, BadSceneLinesAreAllReported) {
  folder_.Write("bad.scene", "s,4,4,1,3,5\nrun\ni,near.png\nrun 2\nwobble\n");
  const previewtest::ToolRun run = RunTool({"bad.scene", "-o", "out.png"}, folder_.Path());
  EXPECT_NE(run.status, 0);
  for (const char *where : {"bad.scene:2:", "bad.scene:3:", "bad.scene:5:"}) {
    EXPECT_NE(run.err.find(where), std::string::npos) << run.err;
  }
  EXPECT_EQ(run.err.find("bad.scene:4:"), std::string::npos) << run.err;
}

// A file that is no scene at all: the first few bad lines, then a count.
TEST_F(ToolTest, AGarbageSceneStopsAfterTheFirstFewErrors) {
  std::string garbage;
  // The letter E is written as \x45 because it is a hex digit itself: directly after \x7f it would
  // be read as part of that escape.
  for (int i = 0; i < 2000; ++i) garbage += "\x7f\x45LF" + std::to_string(i) + "\n";
  folder_.Write("garbage.scene", garbage);
  const previewtest::ToolRun run = RunTool({"garbage.scene", "-o", "out.png"}, folder_.Path());
  EXPECT_NE(run.status, 0);
  // Five error lines and one line with the count make six; of the 2000 bad lines, 1995 are left
  // for the count.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 6) << run.err;
  EXPECT_NE(run.err.find("garbage.scene:5:"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("garbage.scene:6:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("and 1995 more bad lines not shown"), std::string::npos) << run.err;
}

// Files keep a bounded number of frames; counts that large must not wrap.
TEST_F(ToolTest, EndlessScenesAreRefusedForFiles) {
  // The first is one frame over the limit, the second is the largest signed 32-bit number, and the
  // third adds the largest signed 64-bit number to itself. That sum cannot be held, so the message
  // must stop at the maximum instead of showing a negative or small number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run 9001\n", "up to 9001 frames"},
      {"run 2147483647\n", "up to 2147483647 frames"},
      {"run 9223372036854775807\nrun 9223372036854775807\n", "up to 9223372036854775807 frames"},
  };
  for (const auto &[runs, expected] : cases) {
    folder_.Write("long.scene", "s,2,2,1,1,9\ni,near.png,mid.png,far.png\n" + runs);
    const previewtest::ToolRun run = RunTool({"long.scene", "-o", "out.webp"}, folder_.Path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("more than the 9000 a file output takes"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.webp"));
  }
}

// An empty value is still a value given: it must be refused and not be taken as if --size had been
// left out.
TEST_F(ToolTest, AnEmptySizeIsRefused) {
  folder_.Write("snow.scene", "s,2,2,1,1,9\ni,near.png,mid.png,far.png\nrun 2\n");
  const previewtest::ToolRun run = RunTool({"snow.scene", "--size", "", "-o", "out.png"}, folder_.Path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("--size: expected a size like 640x480"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.png"));
}

// Returns the whole file, unchanged by any line-end conversion. A file that cannot be opened gives
// an empty string, so two missing files compare equal; callers first check that the run succeeded
// or that the content is not empty.
std::string FileBytes(const std::filesystem::path &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One seed gives the same frames run after run, from --seed or the scene's
// seed line, and --seed wins over the line.
TEST_F(ToolTest, TheSeedRepeatsTheFrames) {
  // Both scenes share this body, so they differ in nothing but the seed line.
  const std::string body = "s,3,6,2,4,6\ni,near.png,mid.png,far.png\nf\nrun 40\n";
  folder_.Write("snow.scene", "screen 160x120\n" + body);
  folder_.Write("seeded.scene", "seed 70000\nscreen 160x120\n" + body);
  struct Case {
    std::vector<std::string> arguments;
    std::string said;  // what -v says of the seed
  };
  // 70000 is 0x11170 (65536 + 4464), so the first three runs use one seed written in different
  // ways. The last two use another, once without and once against a seed line.
  const Case cases[] = {
      {{"snow.scene", "--seed", "70000", "-o", "a.png"}, "seed 0x00011170 (--seed)"},
      {{"snow.scene", "--seed", "0x11170", "-o", "b.png"}, "seed 0x00011170 (--seed)"},
      {{"seeded.scene", "-o", "c.png"}, "seed 0x00011170 (the scene's seed line)"},
      {{"snow.scene", "--seed", "0x3ff00", "-o", "d.png"}, "seed 0x0003ff00 (--seed)"},
      {{"seeded.scene", "--seed", "0x3ff00", "-o", "e.png"}, "seed 0x0003ff00 (--seed)"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // The seed and where it came from are looked for in what -v prints to the error output.
    arguments.emplace_back("-v");
    const previewtest::ToolRun run = RunTool(arguments, folder_.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  const std::string a = FileBytes(folder_ / "a.png");
  EXPECT_EQ(previewtest::ReadPicture(folder_ / "a.png").width, 160);
  // Whole files are compared, not only pixels, so the encoder must repeat itself too.
  EXPECT_EQ(FileBytes(folder_ / "b.png"), a) << "one seed, two runs";
  EXPECT_EQ(FileBytes(folder_ / "c.png"), a) << "the scene's seed line";
  // Shows that the seed matters at all; a tool that ignored it would pass the equalities.
  EXPECT_NE(FileBytes(folder_ / "d.png"), a) << "another seed";
  // The scene of e.png says 70000, so its match with d.png shows that the option won.
  EXPECT_EQ(FileBytes(folder_ / "e.png"), FileBytes(folder_ / "d.png")) << "--seed over the seed line";
}

// Seeds no front end can give are refused before anything is written, with
// the range and why.
TEST_F(ToolTest, SeedsOutsideTheRangeAreRefused) {
  folder_.Write("snow.scene", "s,3,6,2,4,6\ni,near.png,mid.png,far.png\nrun 2\n");
  // Besides numbers outside the range (0x40000 is 262144, one too high), there is one that needs
  // more than 32 bits, a negative one, one with a letter after good digits, and a hex prefix with
  // no digits.
  for (const char *seed : {"3", "65535", "0x40000", "4294967296", "-70000", "70000x", "0x"}) {
    const previewtest::ToolRun run = RunTool({"snow.scene", "--seed", seed, "-o", "out.png"}, folder_.Path());
    EXPECT_EQ(run.status, tools::desktop::kExitUsage) << seed;
    EXPECT_NE(run.err.find("--seed: expected a seed from 65536 to 262143 (0x10000 to 0x3ffff)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("address of the host's FreeDIB"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out.png")) << seed;
  }
  // The first scene has a good seed in the wrong place, after an s line; the second has a seed in
  // the right place but out of range. Messages about scenes start with file and line instead of
  // the option's name.
  folder_.Write("late.scene", "s,3,6,2,4,6\nseed 70000\nrun 2\n");
  folder_.Write("low.scene", "seed 4096\nrun 2\n");
  const previewtest::ToolRun late = RunTool({"late.scene", "-o", "out.png"}, folder_.Path());
  EXPECT_NE(late.err.find("late.scene:2: seed must come before every line but screen"), std::string::npos)
      << late.err;
  const previewtest::ToolRun low = RunTool({"low.scene", "-o", "out.png"}, folder_.Path());
  EXPECT_NE(low.err.find("low.scene:1: seed: expected a seed from 65536"), std::string::npos) << low.err;
}

// A scene saved as Notepad's "Unicode" (UTF-16 either end first) or as
// UTF-8 with a byte order mark plays the frames of its plain UTF-8 twin; a
// picture name with an accent is found in each.
TEST_F(ToolTest, ScenesWithAByteOrderMarkPlayAsTheirUtf8Twin) {
  // Copies a picture to a name outside ASCII, so a scene decoded wrongly fails to find it.
  std::filesystem::copy_file(folder_ / "near.png", folder_ / "flocon-\u00e9.png");
  // Lines end in \r\n as Windows editors write them, so the \r must not become part of a picture
  // name or number.
  const std::u16string scene =
      u"screen 40x30\r\ns,2,3,1,2,7\r\ni,flocon-\u00e9.png,mid.png,far.png\r\nf\r\nrun 12\r\n";
  std::string utf8;
  for (const char16_t unit : scene) {
    // Every unit from 0x80 up becomes this one letter, which holds only while the scene has no
    // other character outside ASCII.
    utf8 += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : std::string("\u00e9");
  }
  // The mark is U+FEFF, written in the byte order of the text after it. The first letter, s
  // (0x0073), becomes 00 73 with the big end first and 73 00 with the little end first.
  const auto utf16 = [&](bool bigEnd) {
    std::string bytes = bigEnd ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : scene) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      bytes += bigEnd ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  folder_.Write("plain.scene", utf8);
  folder_.Write("marked.scene", "\xEF\xBB\xBF" + utf8);
  folder_.Write("little.scene", utf16(false));
  folder_.Write("big.scene", utf16(true));
  for (const char *name : {"plain", "marked", "little", "big"}) {
    // All four runs get the same seed, as their frames could not be compared otherwise. Each
    // writes to a folder of its own.
    const previewtest::ToolRun run = RunTool(
        {std::string(name) + ".scene", "--seed", "70000", "-o", std::string(name) + "/"}, folder_.Path());
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << name << ": " << run.err;
  }
  // The first and the last of the twelve frames. The extra zero keeps four digits: frame-0000.png
  // and frame-0011.png.
  for (int frame : {0, 11}) {
    const std::string file =
        "/frame-00" + std::string(frame < 10 ? "0" : "") + std::to_string(frame) + ".png";
    const std::string plain = FileBytes(folder_ / ("plain" + file));
    // Rules out that missing files match each other as empty strings.
    ASSERT_FALSE(plain.empty()) << file;
    for (const char *name : {"marked", "little", "big"}) {
      EXPECT_EQ(FileBytes(folder_ / (name + file)), plain) << name << file;
    }
  }
}

// Both ends of the range play and one past each is refused; so do seeds
// whose jump to FreeDIB runs over the end of a 4 KiB page or of a 64 KiB
// region, where the memory placed for it must hold all of its bytes.
TEST_F(ToolTest, TheSeedRangeEndsAndJumpsOverMemoryEnds) {
  folder_.Write("snow.scene", "s,3,6,2,4,6\ni,near.png,mid.png,far.png\nf\nrun 3\n");
  struct Case {
    const char *seed;
    const char *said;  // what -v says of a seed that plays; null for a refused one
  };
  // 0x10ffc lies four bytes before the page end at 0x11000, and 0x2fffc four bytes before the
  // region end at 0x30000. The two refused seeds are each one step outside the range.
  const Case cases[] = {
      {"65536", "seed 0x00010000"},    // the lowest, at a region's start
      {"262143", "seed 0x0003ffff"},   // the highest: its jump runs into the next region
      {"0x10ffc", "seed 0x00010ffc"},  // over a page end
      {"0x2fffc", "seed 0x0002fffc"},  // over a region end
      {"65535", nullptr},              // one below the lowest
      {"262144", nullptr},             // one past the highest
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seed);
    // All cases write the same name, so the picture of the case before must go first, or the
    // checks for its existence would say nothing. Removing a file that is not there is no error.
    std::filesystem::remove(folder_ / "out.png");
    const previewtest::ToolRun run =
        RunTool({"snow.scene", "--seed", c.seed, "-o", "out.png", "-v"}, folder_.Path());
    if (c.said != nullptr) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(run.err.find(std::string(c.said) + " (--seed)"), std::string::npos) << run.err;
      EXPECT_TRUE(std::filesystem::exists(folder_ / "out.png"));
    } else {
      EXPECT_EQ(run.status, tools::desktop::kExitUsage) << run.err;
      EXPECT_NE(run.err.find("--seed: expected a seed from 65536 to 262143"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(folder_ / "out.png"));
    }
  }
}

// The second run starts one folder above the scene, so the scene cannot rely on its own folder
// being the working one. Size and frame come from the options, and the still must have the size
// asked for.
TEST_F(ToolTest, BuiltInSceneCopiedOutPlaysFromItsFolder) {
  ASSERT_EQ(RunTool({"--write-default", "mine"}, folder_.Path()).status, 0);
  const previewtest::ToolRun run =
      RunTool({"mine/default.scene", "--size", "160x120", "--frame", "40", "-o", "snow.png"}, folder_.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  const TestPicture still = previewtest::ReadPicture(folder_ / "snow.png");
  EXPECT_EQ(still.width, 160);
  EXPECT_EQ(still.height, 120);
}

// Right is pressed twice, so the third number of the s line goes from 1 to 3; the other four rise
// by one, from 4,4 and 3,5 to 5,5 and 4,6. SDL's dummy driver lets the window run without a
// display.
TEST_F(ToolTest, WindowPlaysTakesKeysAndPrintsTheSAndILines) {
  folder_.Write("short.scene",
                "screen 80x60\nbackground sky.png\ns,4,4,1,3,5\ni,near.png,mid.png,far.png\nf\nrun 3\n");
  // ] interval, Up speed, Right wind, = amplitude, . sway step; space pauses.
  const previewtest::ToolRun run = RunTool({"short.scene", "--fps", "120", "--exit-after", "15", "--keys",
                                            "]", "Up", "Right", "Right", "=", ".", "space", "h"},
                                           folder_.Path(), {"SDL_VIDEODRIVER=dummy"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole standard output is compared, so nothing else may be printed there. The i line names
  // .bmp files although the scene names .png ones.
  EXPECT_EQ(run.out, "s,5,5,3,4,6\ni,near.bmp,mid.bmp,far.bmp\n");
}

// Nothing of a run that fails is left, and what can be known wrong is said
// before rendering.
TEST_F(ToolTest, AFailedRunWritesNothing) {
  // Its pictures are checked before the first of its 8000 frames.
  folder_.Write("fails.scene",
                "s,4,4,1,3,5\ni,near.png,mid.png,far.png\nf\nrun 8000\ni,near.png,gone.png,far.png\n");
  folder_.Write("good.scene", "s,4,4,1,3,5\ni,near.png,mid.png,far.png\nf\nrun 5\n");
  folder_.Write("folder.scene", "s,4,4,1,3,5\ni,near.png,mid.png,far.png\nbackground sub\nrun 5\n");
  // The scene above names this folder as its background: it exists, so the message has to say that
  // it is not a file.
  std::filesystem::create_directory(folder_ / "sub");
  struct Case {
    std::vector<std::string> arguments;
    const char *message;
  };
  // The wrong picture stands after 8000 good frames, the frame asked for lies far past the last
  // (4), and a.png and ./a.png are one file spelled in two ways.
  const std::vector<Case> cases = {
      {{"fails.scene", "-o", "out/a.webp", "-o", "frames/"}, "fails.scene:5: cannot load picture 'gone.png'"},
      {{"folder.scene", "-o", "a.png"}, "folder.scene:3: cannot load background 'sub' ("},
      {{"folder.scene", "-o", "a.png"}, "cannot load background 'sub' (is a folder, not a file)"},
      {{"good.scene", "-o", "out/a.webp", "-o", "a.png", "--frame", "99999"},
       "--frame: frame 99999 asked for, but the scene draws at most 5 frames (0 to 4)"},
      {{"good.scene", "-o", "a.png", "-o", "./a.png"}, "-o ./a.png: given twice"},
      {{"good.scene", "-o", "a.png", "--frame", "-1"},
       "--frame: expected a frame number (frames count from 0): a whole number 0 or more, not '-1'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // The time limit is what shows that the mistake is found before the rendering, as the message
    // alone would also come from a late failure.
    const auto start = std::chrono::steady_clock::now();
    const previewtest::ToolRun run = RunTool(c.arguments, folder_.Path());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Folders are checked too: a refused run must not even create the ones its outputs would need.
    // The cases share one scratch folder, so whatever any of them leaves fails the test.
    for (const char *left : {"out", "frames", "a.png"})
      EXPECT_FALSE(std::filesystem::exists(folder_ / left)) << left;
  }
}

// Warnings name what will not look as meant, and the run still succeeds.
// A folder that cannot be reached (here under /proc, where no folder can
// be made, as under a mount point whose stick is gone): every output option
// says so, exits with status 1 and makes nothing.
TEST_F(ToolTest, AnOutputFolderThatCannotBeReachedIsAMessage) {
  const std::string where = "/proc/flakefall-nowhere";
  // The path must stay second in each list, because the check below looks for arguments[1] in the
  // message. The last case opens a window, so it needs --exit-after and the dummy driver.
  const std::vector<std::vector<std::string>> cases = {
      {"-o", where + "/x.png"},
      {"-o", where + "/out/"},
      {"--save-flakes", where + "/flakes"},
      {"--write-default", where + "/mine"},
      {"--last-frame", where + "/last.png", "--exit-after", "2"},
  };
  for (const std::vector<std::string> &arguments : cases) {
    SCOPED_TRACE(arguments[0]);
    const previewtest::ToolRun run = RunTool(arguments, folder_.Path(), {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(arguments[1]), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": No such file or directory"), std::string::npos) << run.err;
    // At most one line end: the failure is told in one line and not repeated by each step that
    // runs into it.
    EXPECT_LT(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  }
}

TEST_F(ToolTest, WarningsDoNotStopTheRun) {
  // The only pixel of a 1x1 picture is also its bottom-left one, the key, so nothing visible is
  // left.
  previewtest::WritePicture(folder_ / "one.png", TestPicture{1, 1, {0xFFFFFF}});
  folder_.Write("bare.scene", "run 2\n");
  folder_.Write("tiny.scene", "s,4,4,1,3,5\ni,near.png,one.png,far.png\nf\nrun 2\nh\ndrain 1\n");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {{"bare.scene", "-o", "a.png"},
       {"bare.scene: warning: the scene never sends i", "bare.scene: warning: the scene never sends s"}},
      {{"tiny.scene", "-o", "a.png"},
       {"tiny.scene:2: warning: picture 'one.png' has no colour but its key",
        "tiny.scene:6: warning: drain stopped at its limit of 1 frames with "}},
      {{"tiny.scene", "-o", "a.png", "--quality", "50"},
       {"--quality: warning: only applies to .webp outputs"}},
      {{"tiny.scene", "-o", "a.webp", "--frame", "1"},
       {"--frame: warning: only chooses the frame of a .png"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    const previewtest::ToolRun run = RunTool(c.arguments, folder_.Path());
    // The first three cases write the same a.png, so success here also needs an existing output to
    // be replaced.
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string &warning : c.warnings)
      EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
  }
}

TEST_F(ToolTest, WriteDefaultKeepsAnEditedSceneUnlessForced) {
  ASSERT_EQ(RunTool({"--write-default", "mine"}, folder_.Path()).status, 0);
  // Stands for a user's own changes, which the second copy must leave alone.
  folder_.Write("mine/default.scene", "# edited\n");
  const previewtest::ToolRun again = RunTool({"--write-default", "mine"}, folder_.Path());
  EXPECT_EQ(again.status, 1);
  // Every other built-in file (pictures, presets) is there too.
  const std::string others = std::to_string(tools::BuiltInFiles().size() - 1);
  // The number comes from the built-in list itself, less the scene already named, so a new
  // built-in file does not break this test.
  EXPECT_NE(again.err.find("mine/default.scene and " + others + " more exist already; add --force"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(previewtest::Slurp(folder_ / "mine/default.scene"), "# edited\n");
  // What a killed copy left is removed by the next whole one, and said.
  const std::string scene = tools::BuiltInSceneText();
  // Half a scene under a temporary name, as a copy stopped in the middle leaves it.
  folder_.Write("mine/.default.scene.999999999-1.part", scene.substr(0, scene.size() / 2));
  const previewtest::ToolRun forced = RunTool({"--write-default", "mine", "--force"}, folder_.Path());
  ASSERT_EQ(forced.status, 0) << forced.err;
  // With --force the edited text must be gone, the opposite of the check before it.
  EXPECT_NE(previewtest::Slurp(folder_ / "mine/default.scene"), "# edited\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "mine/.default.scene.999999999-1.part"));
  EXPECT_NE(forced.err.find("removed 1 unfinished file"), std::string::npos) << forced.err;
}

// A file that cannot be put in place stops the copy before any file is
// written, even with --force, and leaves no temporary file.
TEST_F(ToolTest, WriteDefaultWritesNothingWhenOneFileCannotBeReplaced) {
  // The last file is the telling one: a copy that checked each file only when its turn came would
  // have written all the others by then.
  const std::string last = tools::BuiltInFiles().back().name;
  // A folder under the file's name cannot be replaced by a file. This also creates the folder
  // `mine` around it.
  std::filesystem::create_directories(folder_ / "mine" / last);
  const previewtest::ToolRun run = RunTool({"--write-default", "mine", "--force"}, folder_.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("mine/" + last + " is there already and is not a file"), std::string::npos)
      << run.err;
  // The listing includes names that start with a dot, so temporary files would show up. It
  // compares bare names one level down, so the last built-in file must have no folder in its name.
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(folder_ / "mine"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{last});
}

// A name that is not known counts as a mistake in the command line, and the message must list the
// names that do work. Only the start of that list is compared.
TEST_F(ToolTest, AnUnknownKeyNameListsTheKnownOnes) {
  folder_.Write("short.scene", "run 1\n");
  const previewtest::ToolRun run = RunTool({"short.scene", "--exit-after", "5", "--keys", "plus"},
                                           folder_.Path(), {"SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(run.status, tools::desktop::kExitUsage);
  EXPECT_NE(run.err.find("unknown key name 'plus'; the keys are space, h, e, f, [, ], down, up"),
            std::string::npos)
      << run.err;
}

TEST_F(ToolTest, WindowWithNoDisplayAtAllSaysSoAtOnce) {
  folder_.Write("short.scene", "run 3\n");
  // Empty values come first in the environment, so they hide the real ones;
  // --exit-after ends a window that runs unseen instead.
  const auto start = std::chrono::steady_clock::now();
  const previewtest::ToolRun run = RunTool({"short.scene", "--exit-after", "60"}, folder_.Path(),
                                           {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  // The short limit tells an immediate refusal from a wait for a display that will not come.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open a window (no display); write files with -o instead"), std::string::npos)
      << run.err;
}

// A display that is named but does not answer is named in the message.
TEST_F(ToolTest, WindowOnADisplayThatDoesNotAnswerNamesIt) {
  folder_.Write("short.scene", "run 3\n");
  // Here DISPLAY has a value but no server is expected under that number, so the message must
  // differ from the one for no display at all.
  const previewtest::ToolRun run = RunTool({"short.scene", "--exit-after", "60"}, folder_.Path(),
                                           {"DISPLAY=:4099", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.err.find("cannot open a window: the display DISPLAY=:4099 did not answer (is its server running?)"),
      std::string::npos)
      << run.err;
}

TEST_F(ToolTest, WindowWithoutAnyDisplayFailsClearly) {
  folder_.Write("short.scene", "run 3\n");
  // Names a driver SDL does not have, so the window fails whatever display the machine offers. The
  // exact text is left open; it only has to mention -o, the way to work without a window.
  const previewtest::ToolRun run =
      RunTool({"short.scene", "--exit-after", "2"}, folder_.Path(), {"SDL_VIDEODRIVER=no-such-driver"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("-o"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// The sizes the README gives for the built-in scene are measured here, so
// they cannot drift from what the tool writes.
TEST(Docs, TheReadmeGivesTheBuiltInScenesWebPSizes) {
  std::string readme = previewtest::Slurp(FLAKEFALL_README);
  // The sentence may be wrapped anywhere in the README; with line ends turned into spaces it can
  // be found and read as one line.
  std::replace(readme.begin(), readme.end(), '\n', ' ');
  // Serves as the sscanf pattern, so the README's wording must match it up to the last number. A
  // change to the sentence has to be made here and in the text printed below.
  const char *const kFigures =
      "the built-in scene: %lf MB lossless, against %lf MB at `--quality 25`, %lf MB at 50 and %lf MB at 75";
  const size_t at = readme.find("the built-in scene: ");
  double stated[4] = {};
  // The search result is tested first, so sscanf never starts from a position that was not found.
  // All four numbers must be read.
  ASSERT_TRUE(at != std::string::npos &&
              std::sscanf(readme.c_str() + at, kFigures, &stated[0], &stated[1], &stated[2], &stated[3]) == 4)
      << "README.md lost its WebP sizes";
  // The order is that of the figures in the sentence: index 0 is lossless, then quality 25, 50 and
  // 75. No scene is named, so each run plays the built-in one.
  const std::vector<std::vector<std::string>> runs = {
      {}, {"--quality", "25"}, {"--quality", "50"}, {"--quality", "75"}};
  previewtest::ScratchFolder folder;
  // The four runs are started together and collected afterwards, so they can render side by side.
  // Each has its own folder because all of them write snow.webp.
  std::vector<int> pids;
  for (size_t k = 0; k < runs.size(); ++k) {
    const std::filesystem::path own = folder / std::to_string(k);
    std::filesystem::create_directory(own);
    std::vector<std::string> arguments = runs[k];
    arguments.insert(arguments.end(), {"-q", "-o", "snow.webp"});
    pids.push_back(previewtest::StartTool(arguments, own));
  }
  std::vector<double> measured;
  for (size_t k = 0; k < runs.size(); ++k) {
    const std::filesystem::path own = folder / std::to_string(k);
    ASSERT_EQ(previewtest::FinishTool(pids[k], own).status, 0);
    // Megabytes of a million bytes, not 1048576: a file of 2500000 bytes counts as 2.5.
    measured.push_back(static_cast<double>(std::filesystem::file_size(own / "snow.webp")) / 1e6);
  }
  char should[200];
  // Builds the sentence with the measured sizes, so that a failure shows the text to put into the
  // README.
  std::snprintf(should, sizeof should,
                "the built-in scene: %.1f MB lossless, against %.1f MB at `--quality 25`, %.1f MB at 50 and "
                "%.1f MB at 75",
                measured[0], measured[1], measured[2], measured[3]);
  // Each run places the flakes anew: the sizes vary by about 1%.
  for (size_t k = 0; k < runs.size(); ++k) {
    // A stated 2.0 passes for a measured 1.95 or 2.05 but fails for 2.2, which leaves room for
    // rounding to one decimal and for the change between runs.
    EXPECT_NEAR(stated[k], measured[k], 0.1) << "README.md should read: " << should;
  }
  // What the README and --help conclude from them.
  for (size_t k = 1; k < runs.size(); ++k) EXPECT_LT(measured[0], measured[k]);
}

}  // namespace
