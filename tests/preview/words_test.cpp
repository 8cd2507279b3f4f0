// The tool in each platform's words: the help, the folder endings -o takes,
// and the scene files that are not UTF-8.
#include <gtest/gtest.h>

#include "encoding.h"
#include "help.h"
#include "outputs.h"
#include "platform_words.h"

namespace {

// Back to the Linux words whatever a test does.
class PlatformWords : public ::testing::Test {
 protected:
  void TearDown() override { tools::desktop::UsePlatformWords(tools::desktop::kLinuxWords); }
};

TEST_F(PlatformWords, TheHelpSpeaksThePlatformsLanguage) {
  struct Case {
    const tools::desktop::PlatformWords *words;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {&tools::desktop::kLinuxWords,
       {"flakefall-preview --preset list", "--seed N puts a jump", "NAME.webp", "myscene/default.scene",
        "--background=#000000", "DIR/frame-0000.png", "128+N  stopped by signal N"},
       {".exe", "\\", "%%"}},
      {&tools::desktop::kWindowsWords,
       {"flakefall-preview.exe --preset list", "myscene\\default.scene", "--background=#000000",
        "snow-%%04d.png", "DIR\\frame-0000.png", "also left on the\n  clipboard", "--seed N puts a jump",
        "-1073741510\n         stopped by Ctrl-C or Ctrl-Break (0xC000013A"},
       {"setarch", ".webp", "--quality", "myscene/", "'#", "signal", "128+", "the page", "other preview",
        "Linux"}},
  };
  for (const Case &c : cases) {
    tools::desktop::UsePlatformWords(*c.words);
    const std::string footer = tools::desktop::HelpFooter();
    const std::string help = footer + tools::desktop::OutputOptionHelp() +
                             tools::desktop::PluginOptionHelp() + tools::desktop::HelpDescription();
    SCOPED_TRACE(help);
    for (const std::string &text : c.present) EXPECT_NE(help.find(text), std::string::npos) << text;
    for (const std::string &text : c.absent) EXPECT_EQ(help.find(text), std::string::npos) << text;
    // Every line after the options fits a terminal 80 columns wide.
    size_t start = 0;
    for (size_t end; (end = footer.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u) << footer.substr(start, end - start);
    }
  }
}

TEST_F(PlatformWords, FoldersMayEndInEitherSeparatorOnWindows) {
  EXPECT_EQ(tools::desktop::KindOfOutput("out/frames/"), tools::desktop::OutputKind::kSequence);
  EXPECT_EQ(tools::desktop::KindOfOutput("out\\frames\\"),
            tools::desktop::OutputKind::kUnknown);  // a name on Linux
  tools::desktop::UsePlatformWords(tools::desktop::kWindowsWords);
  EXPECT_EQ(tools::desktop::KindOfOutput("out\\frames\\"), tools::desktop::OutputKind::kSequence);
  EXPECT_EQ(tools::desktop::KindOfOutput("out/frames/"), tools::desktop::OutputKind::kSequence);
  EXPECT_EQ(tools::desktop::FolderEndings(), "\\ or /");
  EXPECT_EQ(tools::desktop::NativePath("a/b/c.png"), "a\\b\\c.png");
}

// A .bat file's %% typed at the prompt would name one still "snow-%%04d.png".
TEST_F(PlatformWords, APercentWrittenTwiceIsRefusedWithTheNameToType) {
  EXPECT_EQ(tools::desktop::KindOfOutput("snow-%%04d.png"), tools::desktop::OutputKind::kUnknown);
  EXPECT_EQ(tools::desktop::KindOfOutput("100%%.png"),
            tools::desktop::OutputKind::kStill);  // no field: a name
  for (const tools::desktop::PlatformWords *words :
       {&tools::desktop::kLinuxWords, &tools::desktop::kWindowsWords}) {
    tools::desktop::UsePlatformWords(*words);
    try {
      tools::desktop::MakeSink("snow-%%04d.png", {4, 4}, {});
      ADD_FAILURE() << "snow-%%04d.png was taken";
    } catch (const std::invalid_argument &e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("write snow-%04d.png"), std::string::npos) << message;
      EXPECT_EQ(message.find(".bat") != std::string::npos, words == &tools::desktop::kWindowsWords)
          << message;
    }
  }
}

TEST(SceneEncoding, TheFirstLineThatIsNotUtf8) {
  struct Case {
    const char *text;
    int line;
  };
  const std::vector<Case> cases = {
      {"s,4,4,1,3,5\ni,a.png,b.png,c.png\n", 0},
      {"\xEF\xBB\xBFs,4,4,1,3,5\n", 0},              // with a byte order mark
      {"# flocon\ni,flocon-\xC3\xA9.png,b,c\n", 0},  // é in UTF-8
      {"# \xF0\x9F\x8C\xA8 snow\n", 0},              // four bytes
      {"s,4,4,1,3,5\ni,flocon-\xE9.png,b,c\n", 2},   // é in Windows-1252
      {"a\nb\nc\xC3", 3},                            // cut short at the end
      {"\xC0\xAF\n", 1},                             // overlong '/'
      {"x\n\xED\xA0\x80\n", 2},                      // a surrogate
      {"\xF4\x90\x80\x80", 1},                       // past U+10FFFF
      {"\x80", 1},                                   // a continuation byte alone
  };
  for (const Case &c : cases) EXPECT_EQ(tools::FirstNonUtf8Line(c.text), c.line) << c.text;
}

// What a byte order mark says the rest is, and where that breaks.
TEST(SceneEncoding, AByteOrderMarkSaysHowTheTextIsRead) {
  struct Case {
    std::string bytes;
    std::string text;
    const char *encoding;
    int badLine;
  };
  const std::vector<Case> cases = {
      {"s,4,4,1,3,5\n", "s,4,4,1,3,5\n", nullptr, 0},
      {"\xEF\xBB\xBF"
       "f\n",
       "f\n", "UTF-8", 0},
      {"\xEF\xBB\xBF"
       "f\n\xE9",
       "f\n\xE9", "UTF-8", 2},  // a mark, then Windows-1252
      {std::string("\xFF\xFEh\0\xE9\0\n\0", 8), "h\u00e9\n", "UTF-16 LE", 0},
      {std::string("\xFE\xFF\0h\x27\x44\xD8\x3C\xDF\x28", 10), "h\u2744\U0001F328", "UTF-16 BE", 0},
      {std::string("\xFF\xFE\n\0\x3C\xDFx\0", 8), "\n", "UTF-16 LE", 2},  // a low surrogate alone
      {std::string("\xFF\xFE\x3C\xD8x\0", 6), "", "UTF-16 LE", 1},        // a high one, then no low
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       "a", "UTF-16 LE", 1},  // a last byte alone
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const tools::MarkedText marked = tools::FromByteOrderMark(c.bytes);
    EXPECT_EQ(marked.text, c.text);
    EXPECT_EQ(marked.encoding == nullptr ? "" : marked.encoding,
              std::string(c.encoding == nullptr ? "" : c.encoding));
    EXPECT_EQ(marked.badLine, c.badLine);
  }
}

}  // namespace
