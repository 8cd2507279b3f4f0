#include "keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace {

using preview::KeyAction;
using preview::Parameters;

TEST(WindowKeys, ParametersRoundTripThroughTheSLine) {
  const Parameters parameters = {4, 4, -1, 3, 5};
  EXPECT_EQ(preview::FormatParameters(parameters), "s,4,4,-1,3,5");
  EXPECT_EQ(preview::ParseParameters("s,4,4,-1,3,5"), parameters);
  EXPECT_FALSE(preview::ParseParameters("s,4,4,1,3").has_value());
  EXPECT_FALSE(preview::ParseParameters("").has_value());
}

TEST(WindowKeys, EachKeySendsItsCommandOrChangesItsNumber) {
  struct Case {
    SDL_Keycode key;
    KeyAction action;
    std::string command;
    int field, step;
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
      {SDLK_EQUALS, KeyAction::kAdjust, "", 3, +1},
      {SDLK_KP_PLUS, KeyAction::kAdjust, "", 3, +1},
      {SDLK_COMMA, KeyAction::kAdjust, "", 4, -1},
      {SDLK_PERIOD, KeyAction::kAdjust, "", 4, +1},
      {SDLK_a, KeyAction::kNone, "", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(SDL_GetKeyName(c.key));
    const preview::KeyEffect effect = preview::EffectOfKey(c.key);
    EXPECT_EQ(effect.action, c.action);
    EXPECT_EQ(effect.command, c.command);
    if (c.action == KeyAction::kAdjust) {
      EXPECT_EQ(effect.field, c.field);
      EXPECT_EQ(effect.step, c.step);
    }
  }
}

TEST(WindowKeys, ChangesStayWithinTheDefinedRanges) {
  const Parameters low = {1, 1, -319, -319, 0};
  const Parameters high = {319, 319, 319, 319, 359};
  for (int field = 0; field < 5; ++field) {
    SCOPED_TRACE(field);
    EXPECT_EQ(preview::Adjusted(low, field, -1), low);
    EXPECT_EQ(preview::Adjusted(high, field, +1), high);
    Parameters raised = low;
    raised[static_cast<size_t>(field)] += 1;
    EXPECT_EQ(preview::Adjusted(low, field, +1), raised);
  }
}

}  // namespace
