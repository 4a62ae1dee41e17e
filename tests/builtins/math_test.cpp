// The mathematical functions.
#include <cstdlib>
#include <ctime>
#include <numbers>

#include "support/series_cases.h"

namespace tovmir {
namespace {

using MathTest = LibraryTest;

// In the tables E stands for a cell without a value, both among the inputs and among the expected
// results.
constexpr double E = kEmpty;
constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NoBarsOrNoValues builds its formulas from these two lists, so a function missing here is not run
// there on empty series, huge values or zero bars.
const char* const kOneArgument[] = {
    "ABS", "ACOS", "ASIN", "ATAN",    "CEILING", "COS", "EXP",  "FLOOR", "FRACPART", "INTPART",
    "LN",  "LOG",  "RAND", "REVERSE", "ROUND",   "SIN", "SQRT", "SGN",   "TAN"};
const char* const kTwoOrMore[] = {"MAX", "MIN", "MOD", "POW"};

// Each row gives a formula, the values of X and the expected cells, bar by bar. The rows fix the
// choices that are easy to get wrong: ACOS and ASIN clamp their argument to the range from -1 to
// 1, so ACOS(2) is 0 and ACOS(-3) is pi; ROUND takes halves away from 0, so -2.5 gives -3;
// FLOOR(-1.2) is -2 while INTPART(-2.7) is -2; and REVERSE changes the sign.
TEST_F(MathTest, OneArgument) {
  const SeriesCase kCases[] = {
      {"ABS(X)", {E, -2.5, 3}, {E, 2.5, 3}},
      {"ACOS(X)", {2, 1, 0, -3}, {0, 0, kPi / 2, kPi}},
      {"ASIN(X)", {-5, 0.5, 7}, {-kPi / 2, kPi / 6, kPi / 2}},
      {"ATAN(X)", {1, -1}, {kPi / 4, -kPi / 4}},
      {"CEILING(X)", {E, 1.2, -1.2, 3}, {E, 2, -1, 3}},
      {"COS(X)", {0, kPi}, {1, -1}},
      {"EXP(X)", {0, 1}, {1, std::numbers::e}},
      {"FLOOR(X)", {1.8, -1.2}, {1, -2}},
      {"FRACPART(X)", {2.75, -2.75, E, 4}, {0.75, -0.75, E, 0}},
      {"INTPART(X)", {2.99999999999, -2.7, 2.7, -2.99999999999}, {3, -2, 2, -3}},
      {"LN(X)", {E, 0, -1, std::numbers::e}, {E, E, E, 1}},
      {"LOG(X)", {100, 0, 0.001}, {2, E, -3}},
      {"REVERSE(X)", {E, 2, -3}, {E, -2, 3}},
      {"ROUND(X)", {2.5, -2.5, 0.49999, -0.5, E}, {3, -3, 0, -1, E}},
      {"SIN(X)", {kPi / 2, 0}, {1, 0}},
      {"SQRT(X)", {4, 0, -1, E}, {2, 0, E, E}},
      // A bar's value counts as 0 below 1e-6: 5e-6 does not, 5e-7 does.
      {"SGN(X*0.000005)", {1, -1, 0.1, 0}, {1, -1, 0, 0}},
      {"TAN(X)", {kPi / 4}, {1}},
      {"RAND(X)", {E, 1, 0, -1, 0.4}, {E, 1, E, 1, E}},
  };
  CheckSeriesCases(kCases);

  // 2.99999999999 reads as 3, and leaves a little less than nothing.
  const double fraction = Calculate("FRACPART(2.99999999999)", {1}).front();
  // INTPART takes the value as 3, so the fraction is 2.99999999999 - 3, about -1e-11. The two
  // bounds demand a negative result of that size, not a 0 and not 0.99999999999.
  EXPECT_LT(fraction, 0);
  EXPECT_GT(fraction, -2e-11);
}

TEST_F(MathTest, SeveralArguments) {
  // A third list holds the values of N. In MIN(X,N,3) the first bar compares 4, 2 and 3 and gives
  // 2, while the third is empty because X is, although N and the 3 have values. MOD treats a
  // divisor of 1e-9 like 0 and gives no value.
  const SeriesCase kCases[] = {
      {"MAX(X,10)", {E, 5, 15}, {E, 10, 15}},
      {"MIN(X,N,3)", {4, 1, E, 9}, {2, 1, E, 3}, {2, 5, 5, 5}},
      {"MIN(N,X)", {E, 2}, {E, 1}, {1, 1}},
      {"MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,X)", {E, 3, 20}, {E, 15, 20}},
      {"POW(X,N)", {2, 9, E, 4}, {8, 3, E, 1}, {3, 0.5, 2, 0}},
      // An integer divisor: the remainder has the sign of the dividend.
      {"MOD(X,3)", {7, -7, 6, E}, {1, -1, 0, E}},
      {"MOD(X,-3)", {7, -7}, {1, -1}},
      // A double divisor, as a parameter always is, and none.
      {"MOD(X,N)", {7.5, 4, -7.5, 5, 5}, {1.5, 0, -1.5, E, E}, {2, 2, 2, 0, 1e-9}},
      {"MOD(X,N)=0", {0, 1, 2, 3, 4, 5}, {1, 0, 1, 0, 1, 0}, {2, 2, 2, 2, 2, 2}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(MathTest, Constants) {
  const Values bars = {1, 2};
  const Values none = {E, E};
  const SeriesCase kCases[] = {
      // A constant counts as 0 below 1e-5.
      {"SGN(0.000005)", bars, {0, 0}},
      {"SGN(-0.00002)", bars, {-1, -1}},
      {"MAX(1,5,3)", bars, {5, 5}},
      {"MIN(4,-2,8)", bars, {-2, -2}},
      {"MAX(1,LN(0),3)", bars, none},
      {"POW(2,10)", bars, {1024, 1024}},
      {"POW(2,LN(0))", bars, none},
      {"MOD(7,3)", bars, {1, 1}},
      {"MOD(-7,3)", bars, {-1, -1}},
      {"MOD(7.5,2.0)", bars, {1.5, 1.5}},
      {"MOD(-7.5,-2.0)", bars, {-1.5, -1.5}},
      {"MOD(5,0)", bars, none},
      {"MOD(5,0.0)", bars, none},
      {"MOD(5,0.000000001)", bars, none},
      {"ROUND(2.5)+INTPART(2.99999999999)", bars, {6, 6}},
      {"ABS(LN(0))", bars, none},
      {"SQRT(LN(0))", bars, none},
      {"RAND(1)", bars, {1, 1}},
      {"RAND(0)", bars, none},
  };
  CheckSeriesCases(kCases);
}

// The inputs lie at or past the limits of a 32-bit integer, so a result squeezed through one would
// be wrong. 2147483648 is one above the largest, and -2147483648.5 truncates to exactly the
// smallest.
TEST_F(MathTest, WholeNumbersBeyond32BitsStayWhole) {
  const SeriesCase kCases[] = {
      {"MOD(X,-1)", {1e10, -1e10, 3}, {0, 0, 0}},
      // 1e10 = 7 * 1428571428 + 4, and 2^31 = 2 (mod 7).
      {"MOD(X,7)", {1e10, -1e10, 2147483648.0}, {4, -4, 2}},
      {"ROUND(X)", {1e10 + 0.5, -3e9 - 0.5, 2147483647.4}, {10000000001, -3000000001, 2147483647}},
      {"INTPART(X)", {3e9 + 0.7, -2147483648.5, 2147483648.0}, {3e9, -2147483648.0, 2147483648.0}},
      {"FRACPART(X)", {1e10 + 0.25, -1e10 - 0.25}, {0.25, -0.25}},
  };
  CheckSeriesCases(kCases);
}

// Equal numbers can still be stored under different tags. Whole results that fit 32 bits come out
// as integers from INTPART, ROUND, SGN and RAND, but ROUND(X*1e10) is 2.5e10 and stays a double.
// REVERSE keeps the kind of its input: 5 is an integer, X is not.
TEST_F(MathTest, WhichCellsAreIntegers) {
  Chart chart({2.5});
  ASSERT_TRUE(chart.Calc(
      "X:=C/V; INTPART(X); ROUND(X); SGN(X); RAND(1); REVERSE(5); INTPART(-2147483648.5);"
      "REVERSE(X); ABS(-5); MOD(7,3); MAX(1,2); FRACPART(4); ROUND(X*1e10); INTPART(3e9);"));
  using Tag = _qxvalue::Tag;
  // The tags pair by position with the statements after X, which is assigned with := and adds no
  // output line. A new statement needs its tag at the same place.
  const Tag kTags[] = {Tag::kInt,    Tag::kInt,    Tag::kInt,    Tag::kInt,    Tag::kInt,
                       Tag::kInt,    Tag::kDouble, Tag::kDouble, Tag::kDouble, Tag::kDouble,
                       Tag::kDouble, Tag::kDouble, Tag::kDouble};
  // This has to stop the test on a mismatch, because the loop indexes kTags by output line.
  ASSERT_EQ(chart.lineCount, std::ssize(kTags));
  for (int line = 0; line < chart.lineCount; ++line) {
    EXPECT_EQ(chart.out[line].values[0].GetTag(), kTags[line]) << "line " << line;
  }
}

TEST_F(MathTest, InfinitiesAndNaN) {
  const Values x = {kInf, -kInf, kNaN, 1e300, -1e300};
  struct Case {
    const char* expression;
    Values expected;
  };
  // The expected cells follow the order of x. NaN and E are different answers: SGN, LN and SQRT
  // turn a NaN into an empty cell, while ROUND and EXP hand it on.
  const Case kCases[] = {
      {"ROUND(X)", {kInf, -kInf, kNaN, 1e300, -1e300}},
      {"INTPART(X)", {kInf, -kInf, kNaN, 1e300, -1e300}},
      {"FRACPART(X)", {kNaN, kNaN, kNaN, 0, 0}},
      {"SGN(X)", {1, -1, E, 1, -1}},
      // An absurd N reads as the nearest 32-bit integer.
      {"RAND(X)>0", {1, 1, E, 1, 1}},
      {"LN(X)", {kInf, E, E, 690.7755278982137, E}},
      {"SQRT(X)", {kInf, E, E, 1e150, E}},
      {"EXP(X)", {kInf, 0, kNaN, kInf, 0}},
      {"ACOS(X)", {0, kPi, kNaN, 0, kPi}},
      {"REVERSE(X)", {-kInf, kInf, kNaN, -1e300, 1e300}},
      // The double 1e300 is a whole number that 3 divides.
      {"MOD(X,3)", {kNaN, kNaN, kNaN, 0, 0}},
      {"MOD(X,2.0)", {kNaN, kNaN, kNaN, 0, 0}},
      {"MOD(3,X)", {kNaN, kNaN, E, 3, 3}},
      {"POW(X,2)", {kInf, kInf, kNaN, kInf, kInf}},
      {"MAX(X,0)", {kInf, 0, kNaN, 1e300, 0}},
  };
  for (const Case& row : kCases) {
    const std::string text = std::string("X:=C/V; R:") + row.expression;
    Chart chart(x);
    ASSERT_TRUE(chart.Calc(text));
    // The matcher treats NaN as equal to NaN, which a plain comparison would not. Its tolerance is
    // absolute, so at 1e150 or 1e300 it demands the exact double.
    EXPECT_THAT(chart.Line(),
                testing::Pointwise(testing::NanSensitiveDoubleNear(1e-9), row.expected))
        << row.expression;
    // An update over unchanged bars must reproduce the cells of the full calculation.
    ASSERT_TRUE(chart.Update(text));
    EXPECT_THAT(chart.Line(),
                testing::Pointwise(testing::NanSensitiveDoubleNear(1e-9), row.expected))
        << "update of " << row.expression;
  }

  const Values drawn = Calculate("RAND(C/V)", {1e10, -1e10, 3, -3});
  ASSERT_EQ(drawn.size(), 4);
  for (int bar = 0; bar < 4; ++bar) {
    EXPECT_GE(drawn[bar], 1);
    // The sign of N does not matter, so -3 draws from 1 to 3 like 3 does. For 1e10 and -1e10 the
    // draw still ends at 32768.
    EXPECT_LE(drawn[bar], bar < 2 ? 32768 : 3);
  }
}

TEST_F(MathTest, NoBarsOrNoValues) {
  std::vector<std::string> expressions;
  for (const char* name : kOneArgument) expressions.push_back(std::string(name) + "(X)");
  for (const char* name : kTwoOrMore) expressions.push_back(std::string(name) + "(X,N)");
  for (const char* name : kTwoOrMore) expressions.push_back(std::string(name) + "(N,X)");

  // The list of expressions is complete before this loop and unchanged after it, so the c_str
  // pointers stay valid until the final check.
  std::vector<SeriesCase> cases;
  for (const std::string& expression : expressions) {
    cases.push_back({expression.c_str(), {}, {}});
    cases.push_back({expression.c_str(), {E, E, E}, {E, E, E}});
    // Huge and tiny values and an absurd N do no harm; what they give is tested above.
    Chart chart({1e308, -1e308, 5e-324, kInf, kNaN});
    // The opens are the closes in reverse order, so each extreme X meets a different extreme N,
    // except on the middle bar, which meets its own.
    for (int bar = 0; bar < 5; ++bar) chart.bars[bar].open = chart.bars[4 - bar].close;
    const std::string text = "X:=C/V; N:=O; R:" + expression;
    ASSERT_TRUE(chart.Calc(text)) << text;
    ASSERT_TRUE(chart.Update(text)) << text;
    EXPECT_EQ(chart.Line().size(), 5) << text;
  }
  CheckSeriesCases(cases);
}

// The text stands in the first, a middle and the last place, so that each position of an argument
// list is covered.
TEST_F(MathTest, ATextIsNoInput) {
  CheckTextsAreNoInput(
      {"ABS('A')", "RAND('A')", "MAX(1,'A')", "MIN(C,'A',1)", "MOD('A',2)", "POW(2,'A')"});
}

TEST_F(MathTest, WhereAnUpdateIsMeantToDiffer) {
  // A bar that has lost its value: LN, LOG and SQRT empty their cell, the others keep it.
  struct Case {
    const char* text;
    double last;
  };
  const Case kCases[] = {
      {"SQRT(C/V)", E}, {"LN(C/V)", E},    {"LOG(C/V)", E},
      {"ABS(C/V)", 4},  {"MAX(C/V,0)", 4}, {"MOD(C/V,5)", 4},
  };
  // The full calculation sees 4 on the last bar, then the update finds that bar empty. The
  // formulas of the second row all give 4, so a kept cell shows as 4 where a full calculation
  // would leave it empty.
  for (const Case& row : kCases) {
    Chart chart({1, 4});
    ASSERT_TRUE(chart.Calc(row.text));
    chart.bars = MakeBars({1, E});
    ASSERT_TRUE(chart.Update(row.text));
    EXPECT_EQ(chart.Line().back(), row.last) << row.text;
  }
}

TEST_F(MathTest, RandStartsAgainFromTheClockInEveryRun) {
  const Values n(6, 32768);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A seed of 1 makes a run that did not seed itself draw another sequence than the expected
    // one.
    std::srand(1);
    Chart chart(n);
    const std::time_t start = std::time(nullptr);
    ASSERT_TRUE(chart.Calc("RAND(C/V)"));
    // Once the second has changed, the seed the run took is uncertain, so the attempt is dropped
    // and repeated, three times at the most.
    if (std::time(nullptr) != start) continue;  // the clock went on during the run

    std::srand(static_cast<unsigned>(start));
    Values expected;
    // Repeats the draw by hand: the remainder of 0 to 32767 plus 1 covers 1 to N for an N of
    // 32768, one draw for each bar in order.
    for (size_t bar = 0; bar < n.size(); ++bar) expected.push_back(std::rand() % 32768 + 1);
    EXPECT_THAT(chart.Line(), AreValues(expected));
    return;
  }
  ADD_FAILURE() << "the clock would not stand still";
}

}  // namespace
}  // namespace tovmir
