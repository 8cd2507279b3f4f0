/*
 * Checks how frames become files: the names a pattern gives, the output kind a target implies, and
 * the sinks that write stills and sequences. A sink is made for a target and a screen size, is
 * given frames with Add, is closed with Finish and puts its files in place with Commit. The tests
 * stop at various points of that order and look at what is on disk. Most work in a scratch folder
 * of their own, but the owner and number source used in temporary names are set through global
 * functions, so tests that change them put them back.
 */
#include "outputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "pending_file.h"
#include "preview_support.h"

namespace {

TEST(FrameNames, FillInTheFrameNumber) {
  struct Case {
    const char *pattern;
    int64_t index;
    // Empty when the pattern must be refused rather than formatted.
    std::optional<std::string> name;
  };
  // The width is a minimum, so %04d pads 7 to 0007 but leaves 12345 whole. The refused patterns
  // have no number, a conversion other than %d, two numbers, or a stray percent sign before a good
  // one.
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
  for (const Case &c : cases)
    EXPECT_EQ(tools::desktop::FormatFrameName(c.pattern, c.index), c.name) << c.pattern;
}

TEST(Outputs, KindFollowsFromTheTarget) {
  previewtest::ScratchFolder folder;
  const tools::Size screen{4, 4};
  const tools::desktop::OutputOptions options;
  // The last two targets are the same existing folder with and without its slash, and both must be
  // accepted.
  for (const std::string &target :
       {(folder / "a.webp").string(), (folder / "a.png").string(), (folder / "seq-%03d.png").string(),
        folder.Path().string() + "/", folder.Path().string()}) {
    EXPECT_NO_THROW(tools::desktop::MakeSink(target, screen, options)) << target;
  }
  // An unsupported extension is an invalid_argument, unlike the runtime_error for a path that
  // cannot be written.
  EXPECT_THROW(tools::desktop::MakeSink((folder / "a.gif").string(), screen, options), std::invalid_argument);
  // The extension in any case.
  EXPECT_EQ(tools::desktop::KindOfOutput("A.PNG"), tools::desktop::OutputKind::kStill);
  EXPECT_EQ(tools::desktop::KindOfOutput("a.WebP"), tools::desktop::OutputKind::kWebP);
  // Only the last extension counts, so the .png in the middle does not make this a still.
  EXPECT_EQ(tools::desktop::KindOfOutput("a.png.txt"), tools::desktop::OutputKind::kUnknown);
}

// Whatever stops a rendering, an output never committed leaves nothing:
// no file, no temporary, no folder it made.
TEST(Outputs, UncommittedOutputsLeaveNothingBehind) {
  const tools::Size screen{2, 1};
  // Two pixels of three bytes each, which is exactly one 2x1 frame.
  const std::vector<uint8_t> frame = {1, 2, 3, 4, 5, 6};
  // Between them the targets need no new folder, one, several nested ones, and with d/%d/x.png a
  // different folder for each frame.
  for (const std::string target : {"a.webp", "new/a.png", "seq/", "deep/er/s-%02d.png", "d/%d/x.png"}) {
    for (bool finished : {false, true}) {
      SCOPED_TRACE(target + (finished ? ", finished" : ", stopped midway"));
      previewtest::ScratchFolder folder;
      {
        // The sink lives in an inner block so that its destructor, which has to do the cleaning
        // up, has run before the folder is checked.
        auto sink = tools::desktop::MakeSink((folder / target).string(), screen, {});
        for (int64_t k = 0; k < 3; ++k) sink->Add(frame, k);
        if (finished) sink->Finish(3);
      }
      // The streamed part is evaluated only on failure, when the folder has at least one entry for
      // the iterator to point at.
      EXPECT_TRUE(std::filesystem::is_empty(folder.Path()))
          << std::filesystem::directory_iterator(folder.Path())->path();
    }
  }
}

TEST(Outputs, ASequenceReplacesAnOlderOneWhole) {
  previewtest::ScratchFolder folder;
  std::filesystem::create_directory(folder / "frames");
  // The fixed three zeros give four-digit names only while k is a single digit.
  for (int k = 0; k < 10; ++k) folder.Write("frames/frame-000" + std::to_string(k) + ".png", "old");
  folder.Write("frames/notes.txt", "mine");
  const tools::Size screen{2, 1};
  auto sink = tools::desktop::MakeSink((folder / "frames/").string(), screen, {});
  for (int64_t k = 0; k < 3; ++k) sink->Add({1, 2, 3, 4, 5, 6}, k);
  sink->Finish(3);
  sink->Commit();
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder / "frames")) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png", "notes.txt"}));
  EXPECT_NE(sink->Summary().find("removed its frames 3 to 9"), std::string::npos) << sink->Summary();
}

// Links planted at the temporary names a run would take, to a file that is
// no input of it: the run writes its own files, and never through a link.
TEST(Outputs, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  previewtest::ScratchFolder folder;
  folder.Write("precious.txt", "not the tool's");
  fs::create_directories(folder / "out/seq");
  // Fixes the owner part of the temporary names, so that the links below can be planted with the
  // same number.
  tools::desktop::SetPendingOwner(4242);
  // Every name of the old scheme's counter a test process gets to.
  for (int n = 1; n <= 2000; ++n) {
    const std::string tag = ".4242-" + std::to_string(n) + ".part";
    fs::create_symlink(folder / "precious.txt", folder / ("out/.snow.png" + tag));
    fs::create_symlink(folder / "precious.txt", folder / ("out/seq/.frame-0000.png" + tag));
  }
  for (const std::string target : {"out/snow.png", "out/seq/"}) {
    SCOPED_TRACE(target);
    auto sink = tools::desktop::MakeSink((folder / target).string(), {2, 1}, {});
    sink->Add({1, 2, 3, 4, 5, 6}, 0);
    sink->Finish(1);
    sink->Commit();
  }
  EXPECT_EQ(previewtest::Slurp(folder / "precious.txt"), "not the tool's");
  for (const char *written : {"out/snow.png", "out/seq/frame-0000.png"}) {
    // symlink_status does not follow links, so a link left at the final name would fail here even
    // if it led to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / written))) << written;
    EXPECT_EQ(previewtest::ReadPicture(folder / written).pixels, (std::vector<uint32_t>{0x010203, 0x040506}));
  }
  tools::desktop::SetPendingOwner(0);
}

// With the random part of the temporary names fixed (1, 2, 3, ...), files
// planted at the very names a run takes: a regular file, a hard link to a
// victim, a clash on every try but the last. None is opened or written
// through, the victim stays as it was, another name is used; a clash on
// every try says so.
TEST(Outputs, APlantedFileAtTheTemporaryNameIsNeverTaken) {
  namespace fs = std::filesystem;
  struct Case {
    const char *what;
    int planted;    // names 1 to planted are taken
    bool hardLink;  // by links to the victim, else by files of their own
  };
  const std::vector<Case> cases = {
      {"a file at the first name", 1, false},
      {"a hard link at the first name", 1, true},
      {"a clash on every try but the last", 99, true},
      {"a clash on every try", 100, true},
  };
  tools::desktop::SetPendingOwner(4242);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    previewtest::ScratchFolder folder;
    folder.Write("victim.png", "not the tool's");
    const auto temporary = [&](int n) { return folder / (".snow.png.4242-" + std::to_string(n) + ".part"); };
    for (int n = 1; n <= c.planted; ++n) {
      if (c.hardLink) {
        fs::create_hard_link(folder / "victim.png", temporary(n));
      } else {
        folder.Write(temporary(n).filename().string(), "planted");
      }
    }
    // Counts the numbers handed out, and so the names tried.
    uint32_t next = 0;
    tools::desktop::SetTemporaryNumbers([&] { return ++next; });
    const auto write = [&] {
      auto sink = tools::desktop::MakeSink((folder / "snow.png").string(), {2, 1}, {});
      sink->Add({1, 2, 3, 4, 5, 6}, 0);
      sink->Finish(1);
      sink->Commit();
    };
    if (c.planted < 100) {
      ASSERT_NO_THROW(write());
      // One number is drawn per try: with 99 names taken, the 100th is drawn and succeeds.
      EXPECT_EQ(next, static_cast<uint32_t>(c.planted + 1));
      // A count of 1 shows that the output is a file of its own and not another name for the
      // victim.
      EXPECT_EQ(fs::hard_link_count(folder / "snow.png"), 1u);
      EXPECT_EQ(previewtest::ReadPicture(folder / "snow.png").pixels,
                (std::vector<uint32_t>{0x010203, 0x040506}));
    } else {
      try {
        write();
        ADD_FAILURE() << "written";
      } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("every temporary name tried beside it was taken"),
                  std::string::npos)
            << e.what();
      }
      EXPECT_FALSE(fs::exists(folder / "snow.png"));
    }
    EXPECT_EQ(previewtest::Slurp(folder / "victim.png"), "not the tool's");
    // The planted file must also survive: a run may not delete or replace what it finds at a
    // temporary name.
    EXPECT_EQ(previewtest::Slurp(temporary(1)), c.hardLink ? "not the tool's" : "planted");
    // The installed function refers to next, which ends with this pass, so it must not stay
    // installed.
    tools::desktop::SetTemporaryNumbers({});
  }
  tools::desktop::SetPendingOwner(0);
}

// The targets treat a plain file as a folder. MakeSink itself must throw, before any Add, and the
// message must carry the system's reason.
TEST(Outputs, AFileThatCannotBeWrittenSaysWhyBeforeAnyFrame) {
  previewtest::ScratchFolder folder;
  folder.Write("plain.txt", "a file, not a folder");
  for (const std::string target : {"plain.txt/a.png", "plain.txt/a.webp", "plain.txt/seq/"}) {
    try {
      tools::desktop::MakeSink((folder / target).string(), {2, 1}, {});
      ADD_FAILURE() << target << " accepted";
    } catch (const std::runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find("cannot write "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(": Not a directory"), std::string::npos) << e.what();
    }
  }
}

TEST(Outputs, SequenceAndStillWriteTheFramesTheyAreGiven) {
  previewtest::ScratchFolder folder;
  const tools::Size screen{2, 1};
  tools::desktop::OutputOptions options;
  // Counted from 0, so the still must hold the second frame, 7 to 12, which reads back as 0x070809
  // and 0x0A0B0C. The sequence gets the same options and still writes its other frames.
  options.stillFrame = 1;
  auto sequence = tools::desktop::MakeSink(folder.Path().string() + "/frames/", screen, options);
  auto still = tools::desktop::MakeSink((folder / "still.png").string(), screen, options);
  const std::vector<std::vector<uint8_t>> frames = {
      {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0}};
  for (size_t k = 0; k < frames.size(); ++k) {
    sequence->Add(frames[k], static_cast<int64_t>(k));
    still->Add(frames[k], static_cast<int64_t>(k));
  }
  sequence->Finish(3);
  still->Finish(3);
  EXPECT_FALSE(std::filesystem::exists(folder / "still.png")) << "in place before Commit";
  sequence->Commit();
  still->Commit();
  EXPECT_EQ(previewtest::ReadPicture(folder / "frames/frame-0000.png").pixels,
            (std::vector<uint32_t>{0x010203, 0x040506}));
  EXPECT_EQ(previewtest::ReadPicture(folder / "frames/frame-0002.png").pixels, (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(previewtest::ReadPicture(folder / "still.png").pixels,
            (std::vector<uint32_t>{0x070809, 0x0A0B0C}));

  // A still of a frame the scene never reaches is an error, not a silent
  // last frame.
  options.stillFrame = 3;
  auto late = tools::desktop::MakeSink((folder / "late.png").string(), screen, options);
  for (size_t k = 0; k < frames.size(); ++k) late->Add(frames[k], static_cast<int64_t>(k));
  // Frames 0 to 2 were added, so frame 3 is one past the end. Add cannot know that yet, and the
  // error comes from Finish.
  EXPECT_THROW(late->Finish(3), std::runtime_error);
}

}  // namespace
