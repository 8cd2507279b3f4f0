/*
 * Holds the arithmetic helpers to exact results, with no tolerance even for floats. The sine and
 * generator tests start the plug-in first, because g_state holds the sine table and the
 * generator's state. Rounding, number parsing and column wrapping are tested on their arguments
 * alone.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/state.h"
#include "test_host.h"

namespace {

TEST(SineTable, MatchesTheCLibrarySineRoundedToFloat) {
  testhost::StartPlugin();
  // Entry k holds the sine of k + 1 degrees, so entry 0 is one degree and zero degrees has no
  // entry.
  for (int k = 0; k < kSineTableSize; ++k) {
    const double angle = static_cast<double>(k + 1) * static_cast<double>(kRadiansPerDegree);
    EXPECT_EQ(g_state.sineTable[k], static_cast<float>(std::sin(angle))) << "entry " << k;
  }
}

TEST(SineOffset, FollowsTheQuarterWaveAndRoundsTiesToEven) {
  testhost::StartPlugin();
  struct Case {
    int32_t angle;
    float amplitude;
    int32_t expected;
  };
  // 330 degrees at 3 gives -1.5, which goes to the even -2; 45 degrees at -10 gives -7.07 and so
  // -7.
  const Case cases[] = {
      {90, 10.0f, 10},       {270, 10.0f, -10}, {30, 10.0f, 5},   {30, 1.0f, 0},  // 0.5 goes to the even 0
      {150, 10.0f, 5},       {210, 10.0f, -5},  {330, 3.0f, -2},  {45, -10.0f, -7},
      {89, 65535.0f, 65525}, {1, 100.0f, 2},    {179, 100.0f, 2}, {181, 100.0f, -2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SineOffset(c.angle, c.amplitude), c.expected) << c.angle << " " << c.amplitude;
  for (float amplitude : {0.0f, 1.0f, 6.4f, -65535.0f}) {
    EXPECT_EQ(SineOffset(0, amplitude), 0);
    EXPECT_EQ(SineOffset(180, amplitude), 0);
  }
  for (int32_t angle = 0; angle < 360; ++angle) EXPECT_EQ(SineOffset(angle, 0.0f), 0);
}

TEST(RoundToInt, TiesGoToTheEvenNeighbour) {
  const std::pair<double, int32_t> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},     {-0.5, 0},    {-1.5, -2},
                                              {4.5, 4}, {5.5, 6}, {56.888, 57}, {-2.4999, -2}};
  for (const auto &[value, expected] : cases) EXPECT_EQ(RoundToInt(value), expected) << value;
}

TEST(NextRandom, IsTheMinimalStandardGenerator) {
  testhost::StartPlugin();
  SeedRandom(1);
  // The bound equals the modulus, so taking the remainder leaves the new state unchanged and the
  // call returns it whole.
  EXPECT_EQ(NextRandom(0x7FFFFFFFu), 16807u);
  SeedRandom(2147483648u);  // above the modulus, brought into range by the first step
  EXPECT_EQ(NextRandom(0x7FFFFFFFu), 16807u);

  // The generator's published check value: seed 1, 10000 steps.
  SeedRandom(1);
  // A bound of 1 discards the value but still advances the state; the call below is step 10000.
  for (int i = 0; i < 9999; ++i) NextRandom(1);
  EXPECT_EQ(NextRandom(0x7FFFFFFFu), 1043618065u);

  SeedRandom(0xFFFFFFFFu);
  EXPECT_EQ(NextRandom(0x7FFFFFFFu), (16807ull * (0xFFFFFFFFull % 2147483647ull)) % 2147483647ull);
}

TEST(NextRandom, OfOneIsZeroAndStillAdvances) {
  testhost::StartPlugin();
  SeedRandom(42);
  EXPECT_EQ(NextRandom(1), 0u);
  EXPECT_EQ(g_state.randomState, 42u * 16807u);
  // The state goes from 705894 to 1126542223, and the remainder by 1000 is 223.
  EXPECT_EQ(NextRandom(1000), (42ull * 16807 * 16807 % 2147483647) % 1000);
}

TEST(NextRandom, MultiplesOfTheModulusStayDegenerate) {
  testhost::StartPlugin();
  // These are 0, 1 and 2 times the modulus. Each reduces to 0, and 0 times 16807 is 0 again.
  for (uint32_t seed : {0u, 2147483647u, 4294967294u}) {
    SeedRandom(seed);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(NextRandom(360), 0u) << seed;
    EXPECT_EQ(g_state.randomState, 0u);
  }
}

TEST(ParseNumber, ReadsOneNumberAndConsumesItsTerminator) {
  struct Case {
    const char *text;
    int32_t value;
    size_t consumed;
  };
  // The character that stops the number is consumed too, even the closing NUL, so an empty text
  // moves the cursor by 1. A space or a plus sign also stops it: " 2" gives 0 and leaves the 2
  // unread.
  const Case cases[] = {
      {"-12,7", -12, 4},
      {"-,", 0, 2},
      {"abc", 0, 1},
      {"10, 2", 10, 3},
      {" 2", 0, 1},
      {"+5", 0, 1},
      {"", 0, 1},
      {"-", 0, 2},
      {"007x", 7, 4},
      {"2147483647,", INT_MAX, 11},
      {"-2147483648,", INT_MIN, 12},
      {"4294967297,", 1, 11},  // wraps in 32 bits
      {"2.5", 2, 2},
  };
  for (const Case &c : cases) {
    const char *cursor = c.text;
    EXPECT_EQ(ParseNumber(&cursor), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
  }
}

TEST(ParseNumber, TellsWhenTheTextHasEnded) {
  const char text[] = "10,-3";
  const char *cursor = text;
  EXPECT_EQ(ParseNumber(&cursor), 10);
  EXPECT_FALSE(EndedText(cursor));
  EXPECT_EQ(ParseNumber(&cursor), -3);
  EXPECT_TRUE(EndedText(cursor));
  // sizeof counts the NUL, so the cursor is now one past the array and another ParseNumber would
  // read outside it.
  EXPECT_EQ(cursor, text + sizeof text);
}

TEST(WrapColumn, BringsAColumnIntoTheField) {
  struct Case {
    int32_t column;
    int32_t width;
    int32_t expected;
  };
  // The result is never negative, unlike that of the % operator: -11 in 5 columns becomes 4, not
  // -1.
  const Case cases[] = {{-2, 672, 670}, {671, 672, 671}, {672, 672, 0}, {1343, 672, 671}, {-672, 672, 0},
                        {-3, 5, 2},     {-11, 5, 4},     {1000, 7, 6},  {INT_MIN, 3, 1},  {INT_MAX, 1, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(WrapColumn(c.column, c.width), c.expected) << c.column << " " << c.width;
}

}  // namespace
