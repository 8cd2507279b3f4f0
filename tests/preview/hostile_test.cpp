// The built tool against what a hostile tester (or an unlucky user) does:
// outputs named like inputs, huge and odd files, killed runs, bad values.
// Every case is checked for its message, its exit status, inputs left as
// they were, nothing left behind and the memory it took.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "app.h"
#include "file_source.h"
#include "host.h"
#include "pending_file.h"
#include "picture.h"
#include "preview_support.h"

namespace {

namespace fs = std::filesystem;
using previewtest::TestPicture;

// The tool holds about 10 MB for a small scene; a file read whole before
// its checks, or a scene held per line, would take far more.
constexpr long kMostKilobytes = 80 * 1024;

TestPicture Square(int side, uint32_t colour) {
  TestPicture picture{side, side, std::vector<uint32_t>(static_cast<size_t>(side) * side, colour)};
  picture.pixels[static_cast<size_t>(side) * (side - 1)] = 0x000000;  // bottom-left: the key
  return picture;
}

// A white flake smoothed against a magenta key: its edge pixels are blends.
TestPicture FringedFlake() {
  TestPicture picture{6, 6, std::vector<uint32_t>(36, 0xFF00FF)};
  for (int y = 1; y < 5; ++y) {
    for (int x = 1; x < 5; ++x) {
      const bool edge = x == 1 || x == 4 || y == 1 || y == 4;
      picture.pixels[static_cast<size_t>(y) * 6 + x] = edge ? 0xFF80FF : 0xFFFFFF;
    }
  }
  return picture;
}

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previewtest::WritePicture(folder_ / "near.png", Square(4, 0xFFFFFF));
    previewtest::WritePicture(folder_ / "mid.png", Square(3, 0xAAAAAA));
    previewtest::WritePicture(folder_ / "far.png", Square(2, 0x666666));
    previewtest::WritePicture(folder_ / "un.png", TestPicture{1, 1, {0x000000}});
    previewtest::WritePicture(folder_ / "sky.png", Square(8, 0x203040));
    previewtest::WritePicture(folder_ / "fringed.png", FringedFlake());
    folder_.Write("snow.scene",
                  "screen 64x48\nbackground sky.png\ns,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nrun 4\n");
    folder_.Write("un.scene", "s,2,2,1,1,9\ni,near.png,un.png,far.png\nrun 2\n");
  }

  // Every file in the folder with its content (for a large one its size and
  // time), but the tool's own output.
  std::map<fs::path, std::string> Contents() const {
    std::map<fs::path, std::string> contents;
    for (const auto &entry : fs::recursive_directory_iterator(folder_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "tool.stdout" || name == "tool.stderr") continue;
      std::string &content = contents[fs::relative(entry.path(), folder_.Path())];
      if (!entry.is_regular_file()) {
        content = "(folder)";
      } else if (entry.file_size() > (1u << 20)) {
        content = std::to_string(entry.file_size()) + " bytes, written " +
                  std::to_string(entry.last_write_time().time_since_epoch().count());
      } else {
        content = previewtest::Slurp(entry.path());
      }
    }
    return contents;
  }

  std::vector<fs::path> Names() const {
    std::vector<fs::path> names;
    for (const auto &[name, content] : Contents()) names.push_back(name);
    return names;
  }

  previewtest::ScratchFolder folder_;
};

struct Case {
  const char *what;
  std::vector<std::string> arguments;
  int status;
  std::string message;                               // part of stderr
  std::vector<std::string> made = {};                // new files it must write
  std::function<void(const fs::path &)> setup = {};  // before the run; its files count as inputs
};

std::string Repeated(char c, size_t count) { return std::string(count, c); }

TEST_F(HostileTest, EachCaseSaysWhatIsWrongAndLeavesNothingBehind) {
  using tools::desktop::kExitInput;
  using tools::desktop::kExitUsage;
  const std::string longName = Repeated('a', 251) + ".png";  // 255 bytes: the most a name may have
  const std::vector<Case> cases = {
      // Outputs
      {"the background as output",
       {"snow.scene", "-o", "sky.png"},
       kExitUsage,
       "-o sky.png: would replace the background (line 2), sky.png, which this run reads"},
      {"a picture as output",
       {"un.scene", "-o", "./un.png"},
       kExitUsage,
       "would replace picture 'un.png' (line 2)"},
      {"an input under another name",
       {"snow.scene", "-o", "link.png"},
       kExitUsage,
       "-o link.png: would replace picture 'near.png' (line 4)",
       {},
       [](const fs::path &folder) { fs::create_symlink("near.png", folder / "link.png"); }},
      {"a saved flake that is an input",
       {"bmp.scene", "--save-flakes", "."},
       kExitUsage,
       "--save-flakes .: would replace picture 'near.bmp' (line 1), near.bmp, which this run reads; give "
       "--save-flakes another folder: the pictures it writes are always called near.bmp, mid.bmp, far.bmp",
       {},
       [](const fs::path &folder) {
         fs::copy_file(folder / "near.png", folder / "near.bmp");
         std::ofstream(folder / "bmp.scene") << "i,near.bmp,mid.png,far.png\n";
       }},
      {"a sequence frame that is an input",
       {"snow.scene", "-o", "f-%d.png"},
       kExitUsage,
       "would replace the background (line 2)",
       {},
       [](const fs::path &folder) { fs::create_hard_link(folder / "sky.png", folder / "f-2.png"); }},
      {"a sequence of WebP names",
       {"snow.scene", "-o", "snow-%04d.webp"},
       kExitUsage,
       "-o snow-%04d.webp: a sequence is written as PNG files"},
      {"a name of 255 bytes", {"snow.scene", "-o", longName}, 0, "wrote " + longName, {longName}},
      {"a name of 300 bytes",
       {"snow.scene", "-o", Repeated('b', 296) + ".png"},
       kExitUsage,
       "name too long: the file name has 300 characters, and the file system takes at most 255"},
      // Inputs
      {"a 3 GB sparse background",
       {"snow.scene", "--background", "huge.png", "-o", "a.png"},
       kExitInput,
       "'huge.png' (is 3000 MB; backgrounds may be at most 303 MB)",
       {},
       [](const fs::path &folder) {
         fs::copy_file(folder / "sky.png", folder / "huge.png");
         fs::resize_file(folder / "huge.png", 3000000000u);
       }},
      {"a device as background",
       {"snow.scene", "--background", "/dev/zero", "-o", "a.png"},
       kExitInput,
       "/dev/zero' (is not a regular file"},
      {"a folder as a picture",
       {"snow.scene", "-o", "a.png", "--background", "."},
       kExitInput,
       "is a folder, not a file"},
      {"a scene of 50 MB",
       {"big.scene", "-o", "a.png"},
       kExitInput,
       "big.scene: is 50 MB; scene files may be at most 1 MB",
       {},
       [](const fs::path &folder) {
         std::ofstream(folder / "big.scene") << "p\n";
         fs::resize_file(folder / "big.scene", 50000000u);
       }},
      {"a scene line of 5000 bytes",
       {"wide.scene", "-o", "a.png"},
       kExitInput,
       "wide.scene:1: the line has 5000 bytes; scene lines may have at most 4096",
       {},
       [](const fs::path &folder) {
         std::ofstream(folder / "wide.scene") << "i," << Repeated('x', 4998) << "\n";
       }},
      {"a binary file as the scene",
       {"program.scene", "-o", "a.png"},
       kExitInput,
       "program.scene: is not a text file, so not a scene",
       {},
       [](const fs::path &folder) {
         std::ofstream(folder / "program.scene") << "\x7f"
                                                    "ELF"
                                                 << std::string(64, '\0');
       }},
      {"a picture as the scene",
       {"sky.png", "-o", "a.png"},
       kExitInput,
       "sky.png: is a PNG picture, not a scene"},
      {"a name of 100 kB",
       {"snow.scene", "--background", Repeated('c', 100000) + ".png", "-o", "a.png"},
       kExitInput,
       "cannot load background 'ccc"},
      {"a name differing in case",
       {"case.scene", "-o", "a.png"},
       kExitInput,
       "case.scene:2: cannot load picture 'NEAR.PNG' (no such file; there is 'near.png', which differs only "
       "in case)",
       {},
       [](const fs::path &folder) {
         std::ofstream(folder / "case.scene") << "s,2,2,1,1,9\ni,NEAR.PNG,mid.png,far.png\nrun 2\n";
       }},
      // Options and messages
      {"--exit-after 0",
       {"snow.scene", "--exit-after", "0"},
       kExitUsage,
       "--exit-after: expected a number of frames: a whole number 1 or more, not '0' (like --exit-after "
       "300)\n"},
      {"--quality abc",
       {"snow.scene", "--quality", "abc", "-o", "a.webp"},
       kExitUsage,
       "--quality: expected a quality: a whole number 0 to 100, not 'abc'"},
      {"--fps 2.5",
       {"snow.scene", "--fps", "2.5", "-o", "a.png"},
       kExitUsage,
       "--fps: expected frames a second: a whole number 1 to 120, not '2.5'"},
      {"--background #12345",
       {"snow.scene", "--background", "#12345", "-o", "a.png"},
       kExitUsage,
       "--background: colour '#12345' is not of the form #RRGGBB"},
      {"--size 640",
       {"snow.scene", "--size", "640", "-o", "a.png"},
       kExitUsage,
       "--size: expected a size like 640x480, each side 1 to 8192, not '640'"},
      {"an unknown option", {"snow.scene", "--colour", "red"}, kExitUsage, "--colour: no such option"},
      {"an unknown preset",
       {"--preset", "hail", "-o", "a.png"},
       kExitUsage,
       "--preset: no preset 'hail'; the presets are"},
      {"two scenes",
       {"snow.scene", "un.scene", "-o", "a.png"},
       kExitUsage,
       "un.scene: one scene file is played"},
      {"--keys that come too late",
       {"snow.scene", "--keys", "right", "h", "--exit-after", "5"},
       kExitUsage,
       "--keys: the keys are pressed once the scene has played its 4 frames, but --exit-after 5 closes the "
       "window before; give --exit-after 6 or more"},
      {"an s line with blanks",
       {"blanks.scene", "-o", "a.png"},
       kExitInput,
       "blanks.scene:1: s needs five whole numbers separated by commas",
       {},
       [](const fs::path &folder) { std::ofstream(folder / "blanks.scene") << "s 4 4 1 3 5\n"; }},
      {"-v names the scene with what n reports",
       {"-v", "counted.scene", "-o", "a.png"},
       0,
       "counted.scene:4: n reports ",
       {"a.png"},
       [](const fs::path &folder) {
         std::ofstream(folder / "counted.scene") << "s,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nn\nrun 1\n";
       }},
      {"a flake smoothed against its key",
       {"fringe.scene", "-o", "a.png"},
       0,
       "fringe.scene:2: warning: picture 'fringed.png' has 12 of its 16 visible pixels close to the key "
       "colour "
       "#FF00FF",
       {"a.png"},
       [](const fs::path &folder) {
         std::ofstream(folder / "fringe.scene") << "s,2,2,1,1,9\ni,fringed.png,mid.png,far.png\nrun 1\n";
       }},
      // The 522 KB file whose decode took 1.06 GB: refused from its header,
      // well within what the help says one picture may take (kMostKilobytes).
      {"a 16-bit 8192x8192 background",
       {"snow.scene", "--background", "deep.png", "-o", "a.png"},
       kExitInput,
       "cannot load background 'deep.png' (decoding it would take 1074 MB, more than the 700 MB one picture "
       "may take: save it with 8 bits a channel)",
       {},
       [](const fs::path &folder) {
         const std::vector<uint8_t> deep = previewtest::PngWithData(
             8192, 8192, 16, 6, 0, previewtest::DeflatedZeros(8192u * (1 + 8192 * 8)));
         std::ofstream(folder / "deep.png", std::ios::binary)
             .write(reinterpret_cast<const char *>(deep.data()), static_cast<std::streamsize>(deep.size()));
       }},
      // Last: its megabyte is read whole by Contents() in every case after.
      {"a 1x1 PNG whose pixel data inflates to 1 GiB",
       {"bomb.scene", "-o", "a.png"},
       kExitInput,
       "bomb.scene:2: cannot load picture 'bomb.png' (not a valid PNG (its picture data is larger than its "
       "size says))",
       {},
       [](const fs::path &folder) {
         const std::vector<uint8_t> bomb =
             previewtest::PngWithData(1, 1, 8, 2, 0, previewtest::DeflatedZeros(1u << 30));
         std::ofstream(folder / "bomb.png", std::ios::binary)
             .write(reinterpret_cast<const char *>(bomb.data()), static_cast<std::streamsize>(bomb.size()));
         std::ofstream(folder / "bomb.scene") << "s,2,2,1,1,9\ni,bomb.png,mid.png,far.png\nrun 2\n";
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setup) c.setup(folder_.Path());
    const std::map<fs::path, std::string> before = Contents();
    const previewtest::ToolRun run =
        previewtest::RunTool(c.arguments, folder_.Path(), {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Short: names are cut, and nothing is said twice.
    EXPECT_LT(run.err.size(), 1000u) << run.err.substr(0, 1000);
    EXPECT_LT(run.peakKilobytes, kMostKilobytes);
    std::map<fs::path, std::string> after = Contents();
    for (const std::string &made : c.made) EXPECT_EQ(after.erase(made), 1u) << made;
    EXPECT_EQ(after, before);
    for (const std::string &made : c.made) fs::remove(folder_ / made);
  }
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) while rendering: the run
// stops, removes its unfinished files and says so; a signal while the
// pictures load is caught the same way, since the handlers come first.
TEST_F(HostileTest, AStoppedRunLeavesNothing) {
  folder_.Write("long.scene", "screen 320x240\ns,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nrun 8000\n");
  const std::vector<fs::path> names = Names();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    for (const int afterMs : {0, 400}) {
      const int pid = previewtest::StartTool({"long.scene", "-o", "a.webp", "-o", "frames/"}, folder_.Path());
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      kill(pid, signal);
      const previewtest::ToolRun run = previewtest::FinishTool(pid, folder_.Path());
      // At 0 ms the signal may come before the handlers: then the default
      // action ends it, and nothing was made yet.
      if (run.status != -1) {
        EXPECT_EQ(run.status, 128 + signal) << run.err;
        EXPECT_NE(run.err.find("interrupted; the unfinished outputs are removed"), std::string::npos)
            << run.err;
      }
      EXPECT_EQ(Names(), names);
    }
  }
}

// The window closes on the same signals, without writing its last frame.
TEST_F(HostileTest, AStoppedWindowWritesNoLastFrame) {
  const std::vector<fs::path> names = Names();
  const int pid = previewtest::StartTool({"snow.scene", "--last-frame", "last.png", "--exit-after", "100000"},
                                         folder_.Path(), {"SDL_VIDEODRIVER=dummy"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGHUP);
  // A window that took no notice would play on for an hour; one that did
  // ends within moments, or within seconds on a loaded machine.
  bool ended = false;
  for (int k = 0; k < 1000 && !ended; ++k) {
    siginfo_t info{};
    ended =
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(ended) << "the window went on after SIGHUP";
  if (!ended) kill(pid, SIGKILL);
  const previewtest::ToolRun run = previewtest::FinishTool(pid, folder_.Path());
  EXPECT_EQ(run.status, 128 + SIGHUP) << run.err;
  EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
  EXPECT_EQ(Names(), names);
}

// A killed run cannot clean up; the next run writing into the same folders
// removes what it left, whatever output it was for and whatever id its
// names carry (this test's own process id is alive, but holds no lock),
// and only what this program made: a link, a folder, a FIFO, a hard link
// and a person's file of such names stay, and are named once, even under -q.
TEST_F(HostileTest, TheNextRunRemovesOnlyWhatAKilledOneLeft) {
  const int pid =
      previewtest::StartTool({"snow.scene", "-o", "a.webp", "-o", "frames/", "-o", "a.png"}, folder_.Path());
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGKILL);
  previewtest::FinishTool(pid, folder_.Path());
  fs::create_directories(folder_ / "frames");
  const std::string png = "\x89PNG\r\n\x1a\n half";
  for (const std::string &tag :
       {std::string(".999999999-1.part"), "." + std::to_string(getpid()) + "-1.part"}) {
    folder_.Write(".a.webp" + tag, "RIFF\x10\0\0\0WEBPVP8L half");
    folder_.Write(".a.png" + tag, png);
    folder_.Write("frames/.frame-0003.png" + tag, "");
  }
  folder_.Write("." + Repeated('x', 20) + "~.999999999-2.part", png);
  folder_.Write(".flakefall-999999999.lock", "");
  folder_.Write("precious.png", png);
  const std::vector<std::string> foreign = {".a.png.999999999-3.part", ".a.png.999999999-4.part",
                                            ".a.png.999999999-5.part", ".a.png.999999999-6.part",
                                            ".notes.txt.999999999-7.part"};
  fs::create_symlink("precious.png", folder_ / foreign[0]);
  fs::create_directory(folder_ / foreign[1]);
  ASSERT_EQ(mkfifo((folder_ / foreign[2]).c_str(), 0644), 0);
  fs::create_hard_link(folder_ / "precious.png", folder_ / foreign[3]);
  folder_.Write(foreign[4], "my notes");
  const previewtest::ToolRun run = previewtest::RunTool(
      {"snow.scene", "-q", "-o", "a.webp", "-o", "frames/", "-o", "a.png"}, folder_.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: kept ."), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("and 4 more: named like an unfinished file"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("removed"), std::string::npos) << "said under -q: " << run.err;
  std::vector<std::string> left;
  for (const auto &entry : fs::recursive_directory_iterator(folder_.Path())) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, foreign);
  EXPECT_EQ(previewtest::Slurp(folder_ / "precious.png"), png);
}

// A live run's files are never taken for dead ones, whoever looks: the next
// run writing the same output refuses, one writing another output beside it
// goes on, also for a name so long that its unfinished file cuts it.
TEST_F(HostileTest, ALiveRunsFilesAreNeverTakenForDead) {
  const std::string longName = Repeated('l', 236) + ".png";
  {
    tools::desktop::PendingFile still((folder_ / "a.png").string());
    tools::desktop::PendingFile cut((folder_ / longName).string());
    tools::desktop::EndOutputCheck();
    const auto unfinished = [&] {
      std::vector<std::string> names;
      for (const auto &entry : fs::directory_iterator(folder_.Path())) {
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> mine = unfinished();
    ASSERT_EQ(mine.size(), 3u);  // the two files and the folder's lock
    for (const std::string &target : {std::string("a.png"), longName}) {
      SCOPED_TRACE(target.substr(0, 10));
      const previewtest::ToolRun same = previewtest::RunTool({"snow.scene", "-o", target}, folder_.Path());
      EXPECT_EQ(same.status, tools::desktop::kExitInput) << same.err;
      EXPECT_NE(same.err.find("another run is writing it now"), std::string::npos) << same.err;
      EXPECT_FALSE(fs::exists(folder_ / target));
    }
    const previewtest::ToolRun other = previewtest::RunTool({"snow.scene", "-o", "b.png"}, folder_.Path());
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_TRUE(fs::exists(folder_ / "b.png"));
    EXPECT_EQ(unfinished(), mine);
  }
  // Ended, its files are gone, lock and all.
  for (const auto &entry : fs::directory_iterator(folder_.Path()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// A run still checking whether another writes its output (this test, its
// lock byte 1 held): a run of a higher number gives way to it at once; one
// of a lower number waits for its outcome, then goes on if it gave up, or
// refuses if it writes.
TEST_F(HostileTest, ARunStillCheckingIsGivenWayToOrWaitedFor) {
  struct Case {
    const char *what;
    int64_t owner;  // this test's number; the tool's is between
    bool writes;    // the outcome: writes, or gives up
    int status;
  };
  const int64_t highest = (int64_t{1} << 62) + 2;
  const std::vector<Case> cases = {
      {"the lowest number", 1, false, tools::desktop::kExitInput},
      {"the highest number, which gives up", highest, false, 0},
      {"the highest number, which writes", highest, true, tools::desktop::kExitInput},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tools::desktop::SetPendingOwner(c.owner);
    tools::desktop::EndOutputCheck(false);
    auto mine = std::make_unique<tools::desktop::PendingFile>((folder_ / "a.png").string());
    const int pid = previewtest::StartTool({"snow.scene", "-o", "a.png"}, folder_.Path());
    const auto ended = [pid] {
      siginfo_t info{};
      return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid != 0;
    };
    // Until the tool has made its own file and is looking, or has ended.
    for (int k = 0; k < 1000 && !ended(); ++k) {
      size_t parts = 0;
      for (const auto &entry : fs::directory_iterator(folder_.Path()))
        parts += entry.path().filename().string().rfind(".a.png.", 0) == 0;
      if (parts >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (c.owner == highest) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(ended()) << "did not wait";
    }
    if (c.writes) {
      tools::desktop::EndOutputCheck();
    } else if (c.owner == highest) {
      mine.reset();
    }
    const previewtest::ToolRun run = previewtest::FinishTool(pid, folder_.Path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(fs::exists(folder_ / "a.png"), c.status == 0);
    mine.reset();
    fs::remove(folder_ / "a.png");
  }
  tools::desktop::SetPendingOwner(0);
}

// The live one of two runs in two process spaces writing into one folder
// finishes: the other, to which its process id means nothing, leaves its
// unfinished files alone.
TEST_F(HostileTest, ARunInAnotherProcessSpaceLeavesALiveRunsFiles) {
  if (std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no second process space here (unshare -p needs root or user namespaces)";
  folder_.Write("many.scene", "screen 160x120\ns,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nrun 300\n");
  const int going = previewtest::StartTool({"many.scene", "-o", "shared/"}, folder_.Path());
  // Until it is well under way.
  bool started = false;
  for (int k = 0; k < 1000 && !started; ++k, std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
    std::error_code none;
    for (const auto &entry : fs::directory_iterator(folder_ / "shared", none))
      started = started || entry.path().filename().string().rfind(".frame-0003", 0) == 0;
  }
  EXPECT_TRUE(started);
  const std::string command = "cd '" + folder_.Path().string() + "' && unshare -p -f --mount-proc '" +
                              FLAKEFALL_PREVIEW_TOOL + "' snow.scene -o shared/b.png 2>other.stderr";
  EXPECT_EQ(std::system(command.c_str()), 0) << previewtest::Slurp(folder_ / "other.stderr");
  const previewtest::ToolRun run = previewtest::FinishTool(going, folder_.Path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(folder_ / "shared/frame-0299.png"));
  EXPECT_TRUE(fs::exists(folder_ / "shared/b.png"));
}

// Two runs writing one sequence at once, at two sizes: whichever refuses
// or goes second, the folder ends up holding one run's frames, never a mix.
TEST_F(HostileTest, TwoRunsWritingOneOutputAtOnceNeverMix) {
  folder_.Write("many.scene", "s,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nrun 40\n");
  int refused = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    SCOPED_TRACE(attempt);
    // Each from its own folder, where it leaves what it says.
    fs::create_directories(folder_ / "a");
    fs::create_directories(folder_ / "b");
    const int first =
        previewtest::StartTool({"../many.scene", "--size", "64x48", "-o", "../seq/"}, folder_ / "a");
    const int second =
        previewtest::StartTool({"../many.scene", "--size", "80x60", "-o", "../seq/"}, folder_ / "b");
    const previewtest::ToolRun runs[] = {previewtest::FinishTool(first, folder_ / "a"),
                                         previewtest::FinishTool(second, folder_ / "b")};
    for (const previewtest::ToolRun &run : runs) {
      if (run.status == 0) continue;
      ++refused;
      EXPECT_EQ(run.status, tools::desktop::kExitInput) << run.err;
      EXPECT_NE(run.err.find("-o ../seq/: another run is writing it now"), std::string::npos) << run.err;
    }
    // One of them wins.
    EXPECT_TRUE(runs[0].status == 0 || runs[1].status == 0) << runs[0].err << runs[1].err;
    std::set<std::pair<int, int>> sizes;
    size_t frames = 0;
    std::error_code none;
    for (const auto &entry : fs::directory_iterator(folder_ / "seq", none)) {
      const previewtest::TestPicture frame = previewtest::ReadPicture(entry.path());
      sizes.insert({frame.width, frame.height});
      ++frames;
    }
    EXPECT_LE(sizes.size(), 1u) << "frames of both runs in one folder";
    EXPECT_TRUE(frames == 0 || frames == 40) << frames << " frames";
    fs::remove_all(folder_ / "seq");
  }
  // A run that is going: the next one refuses at once and names it.
  folder_.Write("long.scene", "screen 320x240\ns,2,2,1,1,9\ni,near.png,mid.png,far.png\nf\nrun 8000\n");
  const int going = previewtest::StartTool({"long.scene", "-o", "seq/"}, folder_.Path());
  for (int k = 0; k < 200 && !fs::exists(folder_ / "seq"); ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const previewtest::ToolRun next = previewtest::RunTool({"snow.scene", "-o", "seq/"}, folder_.Path());
  kill(going, SIGINT);
  previewtest::FinishTool(going, folder_.Path());
  EXPECT_EQ(next.status, tools::desktop::kExitInput) << next.err;
  EXPECT_NE(next.err.find("another run is writing it now"), std::string::npos) << next.err;
  EXPECT_FALSE(fs::exists(folder_ / "seq"));
  std::cerr << refused << " of 16 runs started together refused\n";
}

// Each picture file is decoded once a run, however many lines name it (200
// lines naming one 1024x1024 picture took half a minute): a second load of
// the same file gives what the first decoded, even when its bytes were
// changed behind its size and time; a file changed as editors change it is
// decoded anew, and the end of the run forgets them all.
TEST_F(HostileTest, APictureNamedByManyLinesIsDecodedOnce) {
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
  const auto topLeft = [&](const std::string &name) {
    const tools::PreparedFlake flake = tools::desktop::LoadPreparedFlake(files, name);
    EXPECT_EQ(flake.error, "");
    const std::vector<uint8_t> &bits = flake.dib.bits;
    const size_t top = static_cast<size_t>(flake.dib.height - 1) * FlakefallPictureStride(flake.dib.width);
    return bits.size() > top + 2 ? uint32_t{bits[top + 2]} << 16 | uint32_t{bits[top + 1]} << 8 | bits[top]
                                 : 0u;
  };
  tools::desktop::ForgetDecodedPictures();
  previewtest::WritePicture(folder_ / "one.png", Square(4, 0x102030));
  EXPECT_EQ(topLeft("one.png"), 0x102030u);
  // Other bytes of the same size, behind the same time: not read again.
  const fs::file_time_type time = fs::last_write_time(folder_ / "one.png");
  previewtest::WritePicture(folder_ / "one.png", Square(4, 0x405060));
  fs::last_write_time(folder_ / "one.png", time);
  for (int line = 0; line < 200; ++line) EXPECT_EQ(topLeft("one.png"), 0x102030u);
  // Saved again: a new time, decoded anew.
  fs::last_write_time(folder_ / "one.png", time + std::chrono::seconds(2));
  EXPECT_EQ(topLeft("one.png"), 0x405060u);
  previewtest::WritePicture(folder_ / "one.png", Square(4, 0x708090));
  fs::last_write_time(folder_ / "one.png", time + std::chrono::seconds(2));
  tools::desktop::SetPictureSource(nullptr);  // the run's end
  EXPECT_EQ(topLeft("one.png"), 0x708090u);
  tools::desktop::ForgetDecodedPictures();
}

// A background is decoded once a run too: checked before the rendering,
// then shown, once for each line that names it (the check and the showing
// each decoded it: 2 decodes for --background, 4 for two lines of one file).
TEST_F(HostileTest, EachBackgroundIsDecodedOnceARun) {
  const tools::desktop::FileSource files = tools::desktop::FileSource::Folder(folder_.Path());
  const std::string sky = (folder_ / "sky.png").string();
  struct Case {
    const char *what;
    std::string scene;
    std::optional<std::string> background;  // --background, relative to the working folder
  };
  const Case cases[] = {
      {"two lines of one background", "background sky.png\nrun 1\nbackground sky.png\nrun 1\n", {}},
      {"--background", "run 2\n", sky},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const tools::ParsedScene parsed = tools::ParseScene(c.scene);
    ASSERT_TRUE(parsed.errors.empty());
    tools::desktop::ForgetDecodedPictures();
    const uint64_t before = tools::DecodePictureCalls();
    {
      // As the tool runs it: the check, then the rendering.
      EXPECT_TRUE(tools::desktop::CheckScenePictures(parsed.scene, files, c.background.has_value()).empty());
      if (c.background) {
        tools::Scene named;
        named.steps.push_back({tools::StepKind::kBackground, 0, *c.background, 0});
        EXPECT_TRUE(
            tools::desktop::CheckScenePictures(named, tools::desktop::FileSource::Folder(""), false).empty());
      }
      previewtest::HostedPlugin hosted({64, 48}, files);
      tools::desktop::RunnerOptions options = hosted.Options();
      options.background = c.background;
      tools::desktop::SceneRunner runner(hosted.plugin(), parsed.scene, files, options);
      while (runner.NextFrame()) {
      }
    }
    EXPECT_EQ(tools::DecodePictureCalls() - before, 1u);
  }
}

// The built-in scene's drain lasts as long as its slowest flakes need, on
// any screen: no warning about a file the user cannot edit.
TEST_F(HostileTest, TheBuiltInSceneDrainsOnALargeScreen) {
  const previewtest::ToolRun run =
      previewtest::RunTool({"--size", "1920x1080", "-o", "big.png"}, folder_.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// The statuses the cases above end with are the ones --help lists.
TEST(ExitStatus, HelpListsTheStatusesTheToolUses) {
  previewtest::ScratchFolder folder;
  const previewtest::ToolRun run = previewtest::RunTool({"--help"}, folder.Path());
  ASSERT_EQ(run.status, 0);
  EXPECT_NE(
      run.out.find("  " + std::to_string(tools::desktop::kExitInput) + "      an input could not be used"),
      std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("  " + std::to_string(tools::desktop::kExitUsage) + "      the command line is wrong"),
      std::string::npos)
      << run.out;
  EXPECT_NE(tools::desktop::kExitInput, tools::desktop::kExitUsage);
}

}  // namespace
