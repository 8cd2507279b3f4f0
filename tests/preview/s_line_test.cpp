// The one reader of "s" lines that the scene checker, the window's keys and
// the replays share: what it takes, and what it says of what it does not.
#include <gtest/gtest.h>

#include "parameters.h"

namespace {

using tools::Parameters;

// The wind step, third in the line, is negative, so its minus sign has to survive both ways. The
// parsed result is an optional compared with plain numbers, which are equal only when it holds a
// value, so a refused line fails here as well.
TEST(SLine, ParametersRoundTrip) {
  const Parameters parameters = {4, 4, -1, 3, 5};
  std::string why;
  EXPECT_EQ(tools::FormatParameters(parameters), "s,4,4,-1,3,5");
  EXPECT_EQ(tools::ParseParameters("s,4,4,-1,3,5", why), parameters);
}

TEST(SLine, TakesOnlyFiveWholeNumbersInRangeAndSaysWhatWasExpected) {
  struct Case {
    const char *line;
    const char *why;  // part of the message
  };
  // A case holds one part of a message, so a line checked for two parts stands twice, as
  // "s,4,4,1,3" does for the opening and for the count. 320 and 360 sit just past their upper
  // bounds; 99999999999, too big for 32 bits, has to be reported as out of range and not wrap into
  // it.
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
      {"s,4,4,1,3.5,5",
       "the sway amplitude (the 4th number) must be a whole number from -319 to 319, not '3.5'"},
      {"s,4, 4,1,3,5", "the fall speed (the 2nd number) must be a whole number from 0 to 319, not ' 4'"},
      {"s,4,4,1,3,5x", "the sway step (the 5th number) must be a whole number from 0 to 359, not '5x'"},
      {"s,4,4,-320,3,5", "the wind step must be -319 to 319"},
      {"s,4,4,1,3,360", "the sway step must be 0 to 359"},
      {"s 4 4 1 3 5", "; got one field (separate the numbers with commas, not blanks)"},
      {"s,4,4,1,3,5,", "; got six fields (the last is empty: remove the comma at the end)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // Fresh for each case, so that text left by the case before cannot satisfy the search below.
    std::string why;
    EXPECT_FALSE(tools::ParseParameters(c.line, why).has_value());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

}  // namespace
