#include "keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "parameters.h"
#include "window.h"

namespace {

using preview::KeyAction;
using preview::Parameters;

TEST(WindowKeys, ParametersRoundTripThroughTheSLine) {
  const Parameters parameters = {4, 4, -1, 3, 5};
  std::string why;
  EXPECT_EQ(preview::FormatParameters(parameters), "s,4,4,-1,3,5");
  EXPECT_EQ(preview::ParseParameters("s,4,4,-1,3,5", why), parameters);
}

TEST(WindowKeys, TheSReaderTakesOnlyFiveWholeNumbersInRange) {
  struct Case {
    const char *line;
    const char *why;  // part of the message
  };
  const std::vector<Case> cases = {
      {"", "five whole numbers"},
      {"s", "five whole numbers"},
      {"s,4,4,1,3", "five whole numbers separated by commas: spawn interval"},
      {"s,4,4,1,3", "; got four"},
      {"s,4,4,1,3,5,6", "; got six"},
      {"s,", "; got none"},
      {"s,4, 4,1,3,5", "five whole numbers"},
      {"s,4,4,1,3,5 ", "five whole numbers"},
      {"s,+4,4,1,3,5", "five whole numbers"},
      {"s,4,4,1x,3,5", "five whole numbers"},
      {"s,4,4,,3,5", "five whole numbers"},
      {"x,4,4,1,3,5", "five whole numbers"},
      {"s,320,4,1,3,5", "the spawn interval must be 0 to 319, not 320"},
      {"s,4,4,1,-320,5", "the sway amplitude must be -319 to 319, not -320"},
      {"s,4,4,1,3,99999999999", "the sway step must be 0 to 359"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string why;
    EXPECT_FALSE(preview::ParseParameters(c.line, why).has_value());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(WindowKeys, EachKeySendsItsCommandOrChangesItsNumber) {
  struct Case {
    SDL_Keycode key;
    KeyAction action;
    std::string command;
    size_t field;
    int steps;
  };
  const std::vector<Case> cases = {
      {SDLK_SPACE, KeyAction::kPauseOrResume, "", 0, 0},
      {SDLK_h, KeyAction::kSend, "h", 0, 0},
      {SDLK_e, KeyAction::kSend, "e", 0, 0},
      {SDLK_f, KeyAction::kSend, "f", 0, 0},
      {SDLK_ESCAPE, KeyAction::kQuit, "", 0, 0},
      {SDLK_q, KeyAction::kQuit, "", 0, 0},
      {SDLK_LEFTBRACKET, KeyAction::kAdjust, "", 0, -1},
      {SDLK_RIGHTBRACKET, KeyAction::kAdjust, "", 0, +1},
      {SDLK_DOWN, KeyAction::kAdjust, "", 1, -1},
      {SDLK_UP, KeyAction::kAdjust, "", 1, +1},
      {SDLK_LEFT, KeyAction::kAdjust, "", 2, -1},
      {SDLK_RIGHT, KeyAction::kAdjust, "", 2, +1},
      {SDLK_MINUS, KeyAction::kAdjust, "", 3, -1},
      {SDLK_KP_MINUS, KeyAction::kAdjust, "", 3, -1},
      {SDLK_EQUALS, KeyAction::kAdjust, "", 3, +1},
      {SDLK_PLUS, KeyAction::kAdjust, "", 3, +1},
      {SDLK_KP_PLUS, KeyAction::kAdjust, "", 3, +1},
      {SDLK_COMMA, KeyAction::kAdjust, "", 4, -1},
      {SDLK_PERIOD, KeyAction::kAdjust, "", 4, +1},
      {SDLK_a, KeyAction::kNone, "", 0, 0},
      {SDLK_F1, KeyAction::kNone, "", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.key));
    const std::optional<std::string> name = preview::KeyName(c.key);
    const preview::KeyEffect effect = preview::EffectOfKey(name.value_or(""));
    EXPECT_EQ(effect.action, c.action);
    EXPECT_EQ(effect.command, c.command);
    if (c.action == KeyAction::kAdjust) {
      EXPECT_EQ(effect.field, c.field);
      EXPECT_EQ(effect.steps, c.steps);
    }
  }
}

TEST(WindowKeys, TypedKeyNamesAreFoundInAnyCase) {
  EXPECT_EQ(preview::FindKeyName("Right"), "right");
  EXPECT_EQ(preview::FindKeyName("ESCAPE"), "escape");
  EXPECT_EQ(preview::FindKeyName("H"), "h");
  EXPECT_EQ(preview::FindKeyName("="), "=");
  EXPECT_FALSE(preview::FindKeyName("a").has_value());
  EXPECT_FALSE(preview::FindKeyName("").has_value());
}

TEST(WindowKeys, ChangesStayWithinTheDefinedRanges) {
  const Parameters low = {1, 1, -319, -319, 0};
  const Parameters high = {319, 319, 319, 319, 359};
  for (size_t field = 0; field < 5; ++field) {
    SCOPED_TRACE(field);
    EXPECT_EQ(preview::Adjusted(low, field, -1), low);
    EXPECT_EQ(preview::Adjusted(high, field, +1), high);
    Parameters raised = low;
    raised[field] += 1;
    EXPECT_EQ(preview::Adjusted(low, field, +1), raised);
  }
}

TEST(WindowKeys, TheReadmeListsTheKeysAsTheTableDoes) {
  std::ifstream readme(FLAKEFALL_README);
  std::stringstream text;
  text << readme.rdbuf();
  EXPECT_NE(text.str().find(preview::KeyTableMarkdown()), std::string::npos)
      << "README.md's window-keys table should read:\n"
      << preview::KeyTableMarkdown();
}

}  // namespace
