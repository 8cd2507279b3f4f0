// The live window's shared part, without a window: what it does once the
// scene is over, and how it fits a large frame on the desktop.
#include "live.h"

#include <gtest/gtest.h>

#include "preview_support.h"

namespace {

using previewtest::ScratchFolder;
using previewtest::TestPicture;

TEST(FitWindow, ScalesDownKeepingProportionsOnlyWhenTooLarge) {
  struct Case {
    tools::Size frame;
    std::optional<tools::Size> desktop;
    tools::Size window;
    int percent;
  };
  const std::vector<Case> cases = {
      {{640, 480}, tools::Size{1280, 800}, {640, 480}, 100},
      {{1920, 1080}, tools::Size{1280, 800}, {1280, 720}, 66},  // across is the tighter side
      {{800, 1600}, tools::Size{1280, 800}, {380, 760}, 47},    // down, less the title bar
      {{1280, 760}, tools::Size{1280, 800}, {1280, 760}, 100},  // exactly fits
      {{4000, 10}, tools::Size{1000, 800}, {1000, 2}, 25},
      {{1920, 1080}, std::nullopt, {1920, 1080}, 100},  // desktop unknown
  };
  for (const Case &c : cases) {
    const tools::desktop::WindowFit fit = tools::desktop::FitWindow(c.frame, c.desktop);
    EXPECT_EQ(fit.size, c.window) << c.frame.width << "x" << c.frame.height << " -> " << fit.size.width << "x"
                                  << fit.size.height;
    EXPECT_EQ(fit.percent, c.percent) << c.frame.width << "x" << c.frame.height;
  }
}

TestPicture Flake() {
  TestPicture picture{3, 3, std::vector<uint32_t>(9, 0xFFFFFF)};
  picture.pixels[6] = 0x000000;  // bottom-left: the key
  return picture;
}

class AfterTheScene : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"near.png", "mid.png", "far.png"})
      previewtest::WritePicture(folder_ / name, Flake());
  }
  ScratchFolder folder_;
};

// A scene that ends stopped or empty is filled again, once; one that ends
// snowing goes on as it is. Either way the title says so.
TEST_F(AfterTheScene, TheWindowKeepsTheSnowFalling) {
  struct Case {
    const char *ending;
    const char *title;
  };
  const std::vector<Case> cases = {
      {"h\ndrain 400\n", "scene over, filled again"},
      {"h\nrun 2\n", "scene over, filled again"},
      {"e\n", "scene over, filled again"},
      {"run 2\n", "scene over, snowing on"},
      // i releases everything, the stop too: what follows snows as usual.
      {"h\ni,near.png,mid.png,far.png\nf\nrun 2\n", "scene over, snowing on"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ending);
    const tools::ParsedScene parsed =
        tools::ParseScene(std::string("s,4,4,1,1,5\ni,near.png,mid.png,far.png\nf\nrun 3\n") + c.ending);
    ASSERT_TRUE(parsed.errors.empty());
    const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
    previewtest::HostedPlugin hosted({48, 40}, files);
    {
      tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
      tools::desktop::LiveSession session(runner, {});
      for (int k = 0; k < runner.PlannedFrames() + 10; ++k) session.Advance();
      EXPECT_GT(runner.LiveCount(), 10);
      const std::optional<std::string> title = session.TakeTitle();
      ASSERT_TRUE(title);
      EXPECT_NE(title->find(c.title), std::string::npos) << *title;
      EXPECT_EQ(title->find("stopping"), std::string::npos) << *title;
      EXPECT_FALSE(runner.Stopping());

      // A stop asked for in the window is left alone.
      session.PressKey("h");
      for (int k = 0; k < 200; ++k) session.Advance();
      EXPECT_EQ(runner.LiveCount(), 0);
      EXPECT_TRUE(runner.Stopping());
    }
  }
}

// What the title calls stopping is what the plug-in shows: flakes leaving
// without new ones. After h the count falls; i releases everything, the stop
// with it, and the snow that follows is not stopping.
TEST_F(AfterTheScene, StoppingIsWhatThePluginShows) {
  const tools::ParsedScene parsed = tools::ParseScene("s,4,4,1,1,5\ni,near.png,mid.png,far.png\nf\n");
  ASSERT_TRUE(parsed.errors.empty());
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
  previewtest::HostedPlugin hosted({48, 40}, files);
  tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, hosted.Options());
  while (runner.NextFrame()) {
  }
  runner.Send("h");
  for (int k = 0; k < 30 && !runner.Stopping(); ++k) runner.TickAndDraw();
  EXPECT_TRUE(runner.Stopping());
  runner.Send("i,near.png,mid.png,far.png");
  for (int k = 0; k < 30; ++k) runner.TickAndDraw();
  EXPECT_GT(runner.LiveCount(), 0);
  EXPECT_FALSE(runner.Stopping());
  tools::desktop::LiveSession session(runner, {});
  session.Advance();
  EXPECT_EQ(session.TakeTitle()->find("stopping"), std::string::npos);
}

}  // namespace
