/*
 * Checks how the text of a scene becomes a screen size, a list of steps and a list of errors, each
 * step and error carrying the number of its line. ParseScene does not stop at a bad line: it
 * reports it and reads on, so one call can return both steps and errors. Further tests call the
 * helpers directly: the size and colour readers, and the quoting that keeps messages short and
 * printable. The tests share no state and can run in any order.
 */
#include "scene.h"

#include <gtest/gtest.h>

#include "builtin.h"
#include "encoding.h"
#include "shown_text.h"
#include "types.h"
#include "values.h"

namespace {

using tools::ParseScene;
using tools::StepKind;

TEST(SceneParser, ReadsEveryKindOfLine) {
  const tools::ParsedScene parsed = ParseScene(
      "# a comment\n"
      "\n"
      "screen 320x200\r\n"
      "background sky.png\n"
      "  s,4,4,-1,3,5  \n"
      "i,near.png,mid.png,far.png\n"
      "f\n"
      "run 30\n"
      "background #102030\n"
      "hold 2\n"
      "h\n"
      "drain\n"
      "drain 90\n"
      "e\n"
      "p\n"
      "r,\n"
      "x\n"
      "n");
  // The streamed part is evaluated only when the check fails, so errors[0] is never read from an
  // empty list.
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].line << ": " << parsed.errors[0].message;
  ASSERT_TRUE(parsed.scene.screen.has_value());
  EXPECT_EQ(parsed.scene.screen->width, 320);
  EXPECT_EQ(parsed.scene.screen->height, 200);
  EXPECT_EQ(parsed.scene.screenLine, 3);

  struct Expected {
    StepKind kind;
    int line;
    std::string text;
    // Frames for run and hold, the frame limit for drain, and 0 for steps that carry text. A bare
    // drain gets kDefaultDrainLimit, so a step does not show whether the limit was written.
    int64_t count;
  };
  const std::vector<Expected> expected = {
      {StepKind::kBackground, 4, "sky.png", 0},
      {StepKind::kCommand, 5, "s,4,4,-1,3,5", 0},  // blanks around a line are not sent
      {StepKind::kCommand, 6, "i,near.png,mid.png,far.png", 0},
      {StepKind::kCommand, 7, "f", 0},
      {StepKind::kRun, 8, "", 30},
      {StepKind::kBackground, 9, "#102030", 0},
      {StepKind::kHold, 10, "", 2},
      {StepKind::kCommand, 11, "h", 0},
      {StepKind::kDrain, 12, "", tools::kDefaultDrainLimit},
      {StepKind::kDrain, 13, "", 90},
      {StepKind::kCommand, 14, "e", 0},
      {StepKind::kCommand, 15, "p", 0},
      {StepKind::kCommand, 16, "r,", 0},  // a separator with nothing after it
      {StepKind::kCommand, 17, "x", 0},
      {StepKind::kCommand, 18, "n", 0},
  };
  // Stops the test on a mismatch, since the loop indexes both lists by the same k.
  ASSERT_EQ(parsed.scene.steps.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    EXPECT_EQ(parsed.scene.steps[k].kind, expected[k].kind);
    EXPECT_EQ(parsed.scene.steps[k].line, expected[k].line);
    EXPECT_EQ(parsed.scene.steps[k].text, expected[k].text);
    EXPECT_EQ(parsed.scene.steps[k].count, expected[k].count);
  }
}

TEST(SceneParser, NamesEveryBadLineWithWhatWasExpected) {
  struct Case {
    const char *line;
    const char *expected;  // part of the message
  };
  // The two screen lines stand below other lines, yet the message expected is about their size,
  // not their place. Each line must give exactly one error, or the counts compared below differ.
  const std::vector<Case> cases = {
      {"s4,4,1,3,5", "separator"},                                    // the plug-in would eat the 4
      {"s,320,4,1,3,5", "spawn interval must be 0 to 319, not 320"},  // the s reader's own words
      {"i,near.png,mid.png", "three picture names"},
      {"i,a.png,,c.png", "three picture names"},
      {"i,a.png, b.png,c.png", "' b.png' has blanks around it"},
      {"f,now", "f takes no arguments"},
      {"q", "unknown command letter 'q'"},
      {"S,4,4,1,3,5", "unknown command letter 'S'"},
      {"run", "run: expected a number of frames: a whole number 1 or more"},
      {"run 0", "run: expected a number of frames"},
      {"hold two", "hold: expected a number of frames"},
      {"drain -5", "drain takes an optional frame limit"},
      {"screen 640", "screen: expected a size like 640x480, each side 1 to 8192, not '640'"},
      {"screen 0x480", "screen: expected a size"},
      {"background", "background: expected a picture file or a colour"},
      {"background #12345", "not of the form #RRGGBB"},
      {"snow 3", "unknown directive 'snow'"},
  };
  // All in one scene: every line is reported, each with its own number.
  std::string text = "# bad lines follow\n";
  for (const Case &c : cases) text += std::string(c.line) + "\n";
  const tools::ParsedScene parsed = ParseScene(text);
  ASSERT_EQ(parsed.errors.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].line);
    EXPECT_EQ(parsed.errors[k].line, static_cast<int>(k) + 2);
    EXPECT_NE(parsed.errors[k].message.find(cases[k].expected), std::string::npos)
        << parsed.errors[k].message;
  }
  // A refused line leaves no step behind, not even one with the parts that could be read.
  EXPECT_TRUE(parsed.scene.steps.empty());
}

TEST(SceneParser, SkipsAByteOrderMark) {
  // In UTF-8 the mark is three bytes; left in place they would join the first word, and "screen"
  // would not be recognised.
  const tools::ParsedScene parsed = ParseScene("\xEF\xBB\xBFscreen 320x200\nrun 2\n");
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].message;
  EXPECT_EQ(parsed.scene.screen, (tools::Size{320, 200}));
  // Only at the very start: elsewhere it is a bad line.
  EXPECT_EQ(ParseScene("run 2\n\xEF\xBB\xBFrun 2\n").errors.size(), 1u);
}

// The plug-in stops reading at a zero byte: such lines would pass the checks
// above and then be misread.
TEST(SceneParser, RefusesLinesWithNulBytes) {
  using namespace std::string_literals;
  // The s suffix builds each string with its full length. A plain literal turned into a
  // std::string would end at its first zero byte, and the test would lose what it is about.
  const std::string text = "s\0,4,4,1,3,5\n"s + "i\0ok.png,a.png,b.png\n"s + "f\n"s +
                           "i,ok.png\0junk,a.png,b.png\n"s + "# a comment\0\n"s + "run 2\0\n"s;
  const tools::ParsedScene parsed = ParseScene(text);
  ASSERT_EQ(parsed.errors.size(), 5u);
  const int lines[] = {1, 2, 4, 5, 6};
  for (size_t k = 0; k < parsed.errors.size(); ++k) {
    EXPECT_EQ(parsed.errors[k].line, lines[k]);
    EXPECT_NE(parsed.errors[k].message.find("NUL byte"), std::string::npos) << parsed.errors[k].message;
  }
  ASSERT_EQ(parsed.scene.steps.size(), 1u);
  EXPECT_EQ(parsed.scene.steps[0].text, "f");
}

// A binary file read as a scene: each message stays one short, printable line.
TEST(SceneParser, QuotesBinaryTextShortAndPrintable) {
  // ESC [2J clears a terminal, so a message that repeated it raw would act on the screen of
  // whoever reads it.
  std::string word = "zz\x01\x1b[2J";
  word += std::string(100, 'z');
  const tools::ParsedScene parsed = ParseScene(word + " 3\n");
  ASSERT_EQ(parsed.errors.size(), 1u);
  const std::string &message = parsed.errors[0].message;
  // The cut counts the text before escaping: two z, two control bytes and "[2J" make 7, and 33
  // more z make 40. The escapes \x01 and \x1b lengthen the message but do not use up the limit.
  EXPECT_NE(message.find("'zz\\x01\\x1b[2J" + std::string(33, 'z') + "...'"), std::string::npos) << message;
  // Where char is signed, bytes from 0x80 up are negative and would fail the comparison without
  // the cast.
  for (char c : message) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << message;
}

// Names in messages keep every whole character, 1 to 4 bytes long, and
// show each byte of a broken sequence as \xNN: an emoji in a picture's name
// reads as the emoji, a Windows-1252 byte or a cut-off character as bytes.
TEST(SceneParser, QuotesWholeCharactersAndEscapesBrokenOnes) {
  struct Case {
    const char *what;
    std::string text;
    std::string quoted;  // without the quotes
    size_t first;        // the length of the character at the start, 0 if none
  };
  // The refused sequences sit at the edges of UTF-8. C0 AF spells "/" in two bytes where one is
  // enough, ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past
  // the last character accepted above.
  const std::vector<Case> cases = {
      {"one byte", "a.png", "a.png", 1},
      {"two bytes", "\xC3\xA9.png", "\xC3\xA9.png", 2},
      {"three bytes", "\xE2\x9D\x84.png", "\xE2\x9D\x84.png", 3},
      {"four bytes", "\xF0\x9F\x8C\xA8.png", "\xF0\x9F\x8C\xA8.png", 4},
      {"the first of four bytes", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80", 4},
      {"the last character there is", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 4},
      {"four bytes then one", "\xF0\x9F\x8C\xA8x", "\xF0\x9F\x8C\xA8x", 4},
      {"two cut short", "\xC3", "\\xc3", 0},
      {"three cut short", "\xE2\x9D.png", "\\xe2\\x9d.png", 0},
      {"four cut short", "\xF0\x9F\x8C", "\\xf0\\x9f\\x8c", 0},
      {"four cut short by a letter", "\xF0\x9F\x8C!", "\\xf0\\x9f\\x8c!", 0},
      {"overlong two", "\xC0\xAF", "\\xc0\\xaf", 0},
      {"overlong three", "\xE0\x80\xAF", "\\xe0\\x80\\xaf", 0},
      {"overlong four", "\xF0\x8F\xBF\xBF", "\\xf0\\x8f\\xbf\\xbf", 0},
      {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80", 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", 0},
      {"a lead past U+10FFFF", "\xF5\x80\x80\x80", "\\xf5\\x80\\x80\\x80", 0},
      {"five bytes", "\xF8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80", 0},
      {"a continuation byte alone", "\x80.png", "\\x80.png", 0},
      {"a continuation byte after four", "\xF0\x9F\x8C\xA8\xA8", "\xF0\x9F\x8C\xA8\\xa8", 4},
      {"Windows-1252", "flocon-\xE9.png", "flocon-\\xe9.png", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tools::Quote(c.text), "'" + c.quoted + "'");
    EXPECT_EQ(tools::Utf8SequenceLength(c.text, 0), c.first);
    // Quoting changes these texts only where a byte is broken, so an unchanged text is whole UTF-8
    // and gives 0. The others have a single line, hence 1.
    EXPECT_EQ(tools::FirstNonUtf8Line(c.text), c.quoted == c.text ? 0 : 1);
  }
  // Cut short, a name keeps whole characters: the one that crosses the
  // limit comes whole, or (for names shown by bytes) goes.
  const std::string snow = "\xF0\x9F\x8C\xA8";
  // After "ab" the limit of 3 leaves room for one more; the snow cloud comes with all four of its
  // bytes, and "cd" gives way to the dots.
  EXPECT_EQ(tools::Quote("ab" + snow + "cd", 3), "'ab" + snow + "...'");
  std::string many = "a";
  for (int k = 0; k < 40; ++k) many += snow;
  std::string kept = "a";
  for (int k = 0; k < 29; ++k) kept += snow;
  // The name has 1 + 40 * 4 = 161 bytes, and the note gives that full length. What is kept has 1 +
  // 29 * 4 = 117; a 30th cloud would make 121, so it is dropped whole, not split.
  EXPECT_EQ(tools::ShownName(many), kept + "... (161 bytes)");
}

TEST(SceneParser, TakesTheScreenSizeOnlyOnceAndBeforeAnythingElse) {
  const tools::ParsedScene twice = ParseScene("screen 320x200\nscreen 640x480\n");
  ASSERT_EQ(twice.errors.size(), 1u);
  EXPECT_EQ(twice.errors[0].line, 2);
  EXPECT_NE(twice.errors[0].message.find("first on line 1"), std::string::npos);

  // Even a bad command counts as a start: the size must come first.
  const tools::ParsedScene late = ParseScene("# size below\nq\nscreen 320x200\n");
  ASSERT_EQ(late.errors.size(), 2u);
  EXPECT_EQ(late.errors[1].line, 3);
  EXPECT_NE(late.errors[1].message.find("before every other line"), std::string::npos);
}

TEST(SceneParser, SizesAndColours) {
  EXPECT_EQ(tools::ParseSize("640x480"), (tools::Size{640, 480}));
  EXPECT_EQ(tools::ParseSize("1x8192"), (tools::Size{1, 8192}));
  // These hold a missing side, a capital X, a third side, a side one past 8192, a sign and a
  // leading blank: the whole text has to match, not just its start.
  for (const char *bad : {"640", "640x", "x480", "640X480", "640x480x2", "8193x10", "-4x4", " 640x480"}) {
    EXPECT_FALSE(tools::ParseSize(bad).has_value()) << bad;
  }
  // Digits of both cases are mixed, and the three channels differ, so swapped channels would show.
  const std::optional<tools::Colour> colour = tools::ParseColour("#1a2B3c");
  ASSERT_TRUE(colour.has_value());
  EXPECT_EQ(colour->red, 0x1a);
  EXPECT_EQ(colour->green, 0x2b);
  EXPECT_EQ(colour->blue, 0x3c);
  for (const char *bad : {"1a2b3c", "#1a2b3", "#1a2b3cd", "#1a2b3g"}) {
    EXPECT_FALSE(tools::ParseColour(bad)) << bad;
  }
}

TEST(BuiltInScene, Parses) {
  // The built-in text goes through the same parser as a user's scene, so a change to the grammar
  // that breaks it fails here.
  const tools::ParsedScene parsed = ParseScene(tools::BuiltInSceneText());
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors[0].line << ": " << parsed.errors[0].message;
  EXPECT_EQ(parsed.scene.screen, (tools::Size{640, 480}));
}

}  // namespace
