/*
 * Checks the window's key table from four sides: the effect of pressed SDL keys, the lookup of
 * typed names, the limits on adjusted numbers, and the copy in the readme. A pressed key takes two
 * steps, first from key code to optional name, then from name to effect. The tests share no state,
 * so they can run in any order.
 */
#include "keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "parameters.h"
#include "window.h"

namespace {

using tools::KeyAction;
using tools::Parameters;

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
    const std::optional<std::string> name = tools::desktop::KeyName(c.key);
    const tools::KeyEffect effect = tools::EffectOfKey(name.value_or(""));
    EXPECT_EQ(effect.action, c.action);
    EXPECT_EQ(effect.command, c.command);
    // Field and steps are compared for adjusting keys alone; the zeros in the other rows are
    // fillers.
    if (c.action == KeyAction::kAdjust) {
      EXPECT_EQ(effect.field, c.field);
      EXPECT_EQ(effect.steps, c.steps);
    }
  }
}

TEST(WindowKeys, TypedKeyNamesAreFoundInAnyCase) {
  EXPECT_EQ(tools::FindKeyName("Right"), "right");
  EXPECT_EQ(tools::FindKeyName("ESCAPE"), "escape");
  EXPECT_EQ(tools::FindKeyName("H"), "h");
  EXPECT_EQ(tools::FindKeyName("="), "=");
  // The lookup accepts only keys that do something, and "a" has no effect in the table above.
  EXPECT_FALSE(tools::FindKeyName("a").has_value());
  EXPECT_FALSE(tools::FindKeyName("").has_value());
}

TEST(WindowKeys, ChangesStayWithinTheDefinedRanges) {
  // Numbers stop at their limits and don't wrap: field 4 at 0 stays 0 after a step of -1, not 359.
  const Parameters low = {1, 1, -319, -319, 0};
  const Parameters high = {319, 319, 319, 319, 359};
  for (size_t field = 0; field < 5; ++field) {
    SCOPED_TRACE(field);
    EXPECT_EQ(tools::Adjusted(low, field, -1), low);
    EXPECT_EQ(tools::Adjusted(high, field, +1), high);
    // Comparing whole sets also shows that a step leaves the other four numbers alone.
    Parameters raised = low;
    raised[field] += 1;
    EXPECT_EQ(tools::Adjusted(low, field, +1), raised);
  }
}

TEST(WindowKeys, TheReadmeListsTheKeysAsTheTableDoes) {
  std::ifstream readme(FLAKEFALL_README);
  std::stringstream text;
  text << readme.rdbuf();
  // The match is exact, spacing included. An unreadable readme leaves the text empty, so a
  // non-empty table isn't found and the test fails.
  EXPECT_NE(text.str().find(tools::KeyTableMarkdown()), std::string::npos)
      << "README.md's window-keys table should read:\n"
      << tools::KeyTableMarkdown();
}

}  // namespace
