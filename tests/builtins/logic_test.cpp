// Conditions, crossings and the counting of bars.
#include <functional>

#include "support/series_cases.h"

namespace tovmir {
namespace {

using LogicTest = LibraryTest;

constexpr double E = kEmpty;

TEST_F(LogicTest, TruthOverAWindow) {
  const SeriesCase kCases[] = {
      {"ALL(X,3)", {1, 1, 0, 1, 1, 1}, {1, 1, 0, 0, 0, 1}},
      {"ANY(X,2)", {E, 0, 0, 1, 0, 0}, {E, 0, 0, 1, 1, 0}},
      // Less than one bar is the current bar alone.
      {"ALL(X,0)", {1, 0, 2}, {1, 0, 1}},
      {"ANY(X,-2)", {1, 0, 1e-9}, {1, 0, 0}},
      {"ALL(X,N)", {1, 1, 0, 1, 1}, {1, 1, 0, 1, 1}, {1, 5, 1, 1, 2}},
      {"ANY(X,N)", {0, 1, 0, 0, 0}, {0, 1, 1, 1, 0}, {3, 1, 2, 3, 1.99999999999}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(LogicTest, RangesAndNegation) {
  const SeriesCase kCases[] = {
      {"BETWEEN(5,10,1)", {1, 2}, {1, 1}},
      {"BETWEEN(10,10,1)", {1}, {1}},
      {"BETWEEN(11,10,1)", {1}, {0}},
      {"RANGE(10,10,20)", {1}, {0}},
      {"RANGE(15,20,10)", {1}, {0}},
      {"RANGE(15,10,20)", {1}, {1}},
      {"BETWEEN(1,1/0,3)", {1, 2}, {E, E}},
      {"BETWEEN(X,2,4)", {E, 1, 2, 3, 4, 5, 4.000000001}, {E, 0, 1, 1, 1, 0, 1}},
      {"BETWEEN(X,4,2)", {1, 2, 3, 4, 5}, {0, 1, 1, 1, 0}},
      {"BETWEEN(1,X,3)", {E, 0, 2}, {E, 1, 0}},
      {"RANGE(X,2,4)", {2, 3, 4, 2.000000001, E}, {0, 1, 0, 0, E}},
      {"RANGE(X,4,2)", {2, 3, 4}, {0, 0, 0}},
      {"RANGE(2,1,X)", {3, E, 2}, {1, E, 0}},

      {"NOT(X)", {E, 0, 2, E, 1e-9}, {E, 1, 0, 1, 1}},
      {"NOT(0)", {1, 2}, {1, 1}},
      {"NOT(5)", {1}, {0}},
      {"NOT(1/0)", {1}, {1}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(LogicTest, Choice) {
  const SeriesCase kCases[] = {
      {"IF(X>2,X,-1)", {E, 1, 3, 2, 5}, {E, -1, 3, -1, 5}},
      {"IFELSE(X,1,N)", {1e-9, -1, E}, {7, 1, E}, {7, 8, 9}},
      {"IF(X,'text',5)", {1, 0, E}, {0, 5, E}},
      {"IF(1,2,3)", {1, 2}, {2, 2}},
      {"IF(0,2,3)", {1}, {3}},
      {"IF(1/0,2,3)", {1, 2}, {E, E}},
  };
  CheckSeriesCases(kCases);

  Chart chart({E, 1, 2});
  ASSERT_TRUE(chart.Calc("X:=C/V; S:=IFS(X>1,'a',5); T:=IFS(1,'b',2); U:=IFS(X>1,C,'c'); 1;"));
  const auto texts = [&chart](const char* name) {
    std::vector<std::string> cells;
    for (const _qxvalue& cell : chart.Formula().m_pMain->m_variables.at(name).value.cells.Cells()) {
      cells.push_back(cell.IsText() ? cell.ToString() : cell.IsEmpty() ? "(empty)" : "(number)");
    }
    return cells;
  };
  using testing::ElementsAre;
  EXPECT_THAT(texts("S"), ElementsAre("(empty)", "", "a"));
  EXPECT_THAT(texts("T"), ElementsAre("b", "b", "b"));
  EXPECT_THAT(texts("U"), ElementsAre("(empty)", "c", ""));
}

TEST_F(LogicTest, TruthsAndCountsAreIntegersAndChoicesKeepTheirTags) {
  Chart chart({1, 2, 3});
  ASSERT_TRUE(
      chart.Calc("IF(C>1,1,2.5); IF(C>1,1,2.5); CROSS(C,1.5); COUNT(C>1,2); "
                 "VALUEWHEN(C>1,7); VALUEWHEN(C>1,C); BETWEEN(C,0,9);"));
  const _qxvalue* lines[7];
  for (int line = 0; line < 7; ++line) lines[line] = chart.out[line].values;
  EXPECT_TRUE(lines[0][2].IsInt() && lines[1][0].IsDouble());
  EXPECT_TRUE(lines[2][2].IsInt() && lines[3][2].IsInt() && lines[6][2].IsInt());
  EXPECT_TRUE(lines[4][2].IsInt() && lines[5][2].IsDouble());
}

TEST_F(LogicTest, Crossings) {
  const Values x = {E, 3, 1, 2, 3, 2.000000001, 1, 3};
  const SeriesCase kCases[] = {
      // The first bar of both cannot cross.
      {"CROSS(X,2)", x, {E, E, 0, 0, 1, 0, 0, 1}},
      {"CROSS(X,2)", {1, E, 3, 1, 3}, {E, 0, 0, 0, 1}},
      {"CROSS(X,N)", {1, 2, 3}, {E, 0, 1}, {2, 2, 2}},

      // One length leaves the first N bars of both empty.
      {"LONGCROSS(X,2,3)", {E, 1, 2, 1, 3, 1, 3, 2, 1, 2, 3}, {E, E, E, E, 1, 0, 0, 0, 0, 0, 1}},
      {"SLOWUPCROSS(X,2,3)", {E, 1, 2, 1, 3, 1, 3, 2, 1, 2, 3}, {E, E, E, E, 1, 0, 0, 0, 0, 0, 1}},
      {"LONGCROSS(X,2,0)", {1, 3, 3, 1, 3}, {E, 1, 0, 0, 1}},
      {"SLOWDOWNCROSS(X,2,2)", {3, 2, 1, 3, 1, 1, 2, 2, 0}, {E, E, 1, 0, 0, 0, 0, 0, 1}},
      // A length for each bar tests from the second bar of both, the early ones over fewer bars.
      {"LONGCROSS(X,2,N)",
       {E, 1, 3, 1, 1, 3, 1, 3},
       {E, E, 1, 0, 0, 1, 0, 0},
       {1, 1, 5, 1, 1, 2, 1, 3}},

      // With an offset of 0, LASTCROSS is CROSS. An update of the first bar that could be tested
      // tests it all the same (see WhereAnUpdateIsMeantToDiffer).
      {"LASTCROSS(X,2,0)", x, {E, E, 0, 0, 1, 0, 0, 1}, {}, 2},
      {"LASTCROSS(X,2,2)", {1, 3, 3, 2, 3, 1, 3, 3, 3, 1}, {E, E, E, 1, 0, 0, 0, 0, 1, 0}, {}, 3},
      // An offset for each bar: an update gives 1 as a full calculation does.
      {"LASTCROSS(X,2,N)",
       {E, 1, 3, 3, 2, 1, 3, 3},
       {E, E, 1, 1, 1, 0, 0, 0},
       {0, 0, 0, 1, 2, 0, 4, 6}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(LogicTest, Counters) {
  const SeriesCase kCases[] = {
      {"COUNT(X,3)", {E, 1, 0, 2, 3, 0, 0}, {E, 1, 1, 2, 2, 2, 1}},
      {"COUNT2(X,0)", {E, 1, 0, 1, E, 1}, {E, 1, 1, 2, 2, 3}},
      {"COUNT(X,'A')", {1, 1}, {1, 2}},
      {"COUNT(X,-1)", {1, 1}, {E, E}},
      // A length of 0 for a bar counts nothing, in an update too.
      {"COUNT(X,N)", {E, 1, 1, 0, 1, 1}, {E, 1, 0, 1, 3, 0}, {3, 3, 0, 2, 9, -1}},
      {"COUNT(X,N)", {2, 2}, {0, 2}, {0, 2}},

      {"BARSCOUNT(X)", {E, E, 1, 0, 5}, {E, E, 0, 1, 2}},
      {"BARSLAST(X)", {E, 0, 1, 0, E, 1, 1, 0}, {E, E, 0, 1, 2, 0, 0, 1}},
      {"BARSLAST(X)", {0, 0}, {E, E}},
      {"BARSSINCE(X)", {E, 0, 1, 0, 1, E, 0}, {E, E, 0, 1, 2, 3, 4}},
      {"BARSSINCE(X)", {E, 0}, {E, E}},
      {"LAST(X)", {E, 1, 1, 0, 1, E, 1, 1}, {E, 1, 2, 0, 1, 0, 1, 2}},

      {"VALUEWHEN(X>2,X)", {E, 1, 3, 2, 5, 1}, {E, E, 3, 3, 5, 5}},
      // A true condition takes the value even when it is empty.
      {"VALUEWHEN(N,X)", {1, E, 3}, {1, E, E}, {1, 1, 0}},
  };
  CheckSeriesCases(kCases);
}

// The full calculations that slide a window, against their definitions evaluated bar by bar.
TEST_F(LogicTest, SlidingWindowsAgreeWithTheirDefinitions) {
  Values x, n;
  for (unsigned seed = 7; x.size() < 60; seed = seed * 1103515245 + 12345) {
    const int draw = static_cast<int>(seed >> 16) % 6;
    x.push_back(draw == 5 ? E : draw);
    n.push_back(static_cast<int>(seed >> 20) % 8 - 2);
  }
  const int first =
      static_cast<int>(std::ranges::find_if(x, [](double v) { return v != E; }) - x.begin());
  const auto truth = [&x](int bar) { return x[bar] != E && x[bar] != 0; };
  const auto above = [&x](int bar) { return x[bar] != E && x[bar] > 2; };
  const auto below = [&x](int bar) { return x[bar] != E && x[bar] < 2; };
  const auto trueCount = [&](int from, int to) {
    int count = 0;
    for (int bar = std::max(from, first); bar <= to; ++bar) count += truth(bar);
    return count;
  };
  const auto aboveCount = [&](int from, int to) {
    int count = 0;
    for (int bar = from; bar <= to; ++bar) count += above(bar);
    return count;
  };
  const auto lastCross = [&](int bar, int offset) {
    const int crossing = bar - offset;
    if (crossing < first + 1 || x[crossing - 1] == E || x[crossing - 1] > 2 || !above(crossing)) {
      return 0.0;
    }
    for (int at = crossing + 1; at <= bar; ++at) {
      if (below(at)) return 0.0;
    }
    return 1.0;
  };

  using Definition = std::function<double(int bar)>;
  const std::pair<const char*, Definition> kDefinitions[] = {
      {"ALL(X,3)",
       [&](int bar) { return trueCount(bar - 2, bar) == std::min(3, bar - first + 1); }},
      {"ANY(X,N)", [&](int bar) { return trueCount(bar + 1 - std::max<int>(n[bar], 1), bar) > 0; }},
      {"COUNT(X,4)", [&](int bar) { return trueCount(bar - 3, bar); }},
      {"COUNT(X,N)",
       [&](int bar) {
         return n[bar] <= 0 ? 0 : trueCount(bar + 1 - static_cast<int>(n[bar]), bar);
       }},
      {"LONGCROSS(X,2,3)",
       [&](int bar) {
         return bar < first + 3 ? E : above(bar) && aboveCount(bar - 3, bar - 1) == 0;
       }},
      {"LONGCROSS(X,2,N)",
       [&](int bar) {
         const int start = std::max(bar - std::max<int>(n[bar], 1), first);
         return bar < first + 1 ? E : above(bar) && aboveCount(start, bar - 1) == 0;
       }},
      {"LASTCROSS(X,2,2)", [&](int bar) { return bar < first + 3 ? E : lastCross(bar, 2); }},
      {"LASTCROSS(X,2,N)",
       [&](int bar) { return bar < first + 1 ? E : lastCross(bar, std::max<int>(n[bar], 0)); }},
  };
  for (const auto& [formula, definition] : kDefinitions) {
    Values expected;
    for (int bar = 0; bar < std::ssize(x); ++bar) {
      expected.push_back(bar < first ? E : definition(bar));
    }
    Chart chart(x);
    for (size_t bar = 0; bar < n.size(); ++bar) chart.bars[bar].open = n[bar];
    ASSERT_TRUE(chart.Calc(std::string("X:=C/V; N:=O; R:") + formula));
    EXPECT_THAT(chart.Line(), AreValues(expected)) << formula;
  }
}

TEST_F(LogicTest, ALengthBeyondTheBarsIsClipped) {
  const Values x = {E, 1, 0, 1};
  const Values huge(4, 1e300);
  const Values hugeNegative(4, -1e300);
  const SeriesCase kCases[] = {
      {"COUNT(X,250)", x, {E, 1, 1, 2}},
      {"COUNT(X,2147483647)", x, {E, 1, 1, 2}},
      {"COUNT(X,N)", x, {E, 1, 1, 2}, huge},
      {"COUNT(X,N)", x, {E, 0, 0, 0}, hugeNegative},
      {"COUNT(X,-1e10)", x, {E, E, E, E}},
      {"ALL(X,N)", {1, 1, 0, 1}, {1, 1, 0, 0}, huge},
      {"ANY(X,N)", {1, 0, 1, 0}, {1, 0, 1, 0}, hugeNegative},
      {"ANY(X,2147483647)", {0, 1, 0, 0}, {0, 1, 1, 1}},
      {"LONGCROSS(X,2,2147483647)", {1, 3, 1, 3}, {E, E, E, E}},
      {"SLOWDOWNCROSS(X,2,1e10)", {3, 1, 3, 1}, {E, E, E, E}},
      {"LONGCROSS(X,2,N)", {1, 3, 1, 3}, {E, 1, 0, 0}, huge},
      {"LASTCROSS(X,2,2147483647)", {1, 3, 1, 3}, {E, E, E, E}},
      {"LASTCROSS(X,2,N)", {1, 3, 1, 3}, {E, 0, 0, 0}, huge},
      {"LASTCROSS(X,2,N)", {1, 3, 1, 3}, {E, 1, 0, 1}, hugeNegative},
  };
  CheckSeriesCases(kCases);
}

TEST_F(LogicTest, NoBarsOneBarOrNoValuesDoNoHarm) {
  const char* kFormulas[] = {
      "ALL(X,N)",
      "ANY(X,2147483647)",
      "BETWEEN(X,N,1)",
      "RANGE(X,0,N)",
      "NOT(X)",
      "IF(X,N,1)",
      "IFS(X,'a','b')",
      "CROSS(X,N)",
      "LONGCROSS(X,N,2147483647)",
      "LONGCROSS(X,1,N)",
      "SLOWUPCROSS(X,1,-1e10)",
      "SLOWDOWNCROSS(X,N,N)",
      "LASTCROSS(X,1,N)",
      "LASTCROSS(X,1,1e10)",
      "COUNT(X,2147483647)",
      "COUNT(X,N)",
      "BARSCOUNT(X)",
      "BARSLAST(X)",
      "BARSSINCE(X)",
      "LAST(X)",
      "VALUEWHEN(X,N)",
  };
  const Values kCloses[] = {{}, {3}, {E}, {E, E, E}};
  for (const char* formula : kFormulas) {
    for (const Values& closes : kCloses) {
      for (const double open : {1e300, -1e300, 0.0}) {
        SCOPED_TRACE(std::string(formula) + " over " + std::to_string(closes.size()) + " bars");
        Chart chart(closes);
        for (tag_HISDAT& bar : chart.bars) bar.open = open;
        const std::string text = std::string("X:=C/V; N:=O; R:") + formula;
        ASSERT_TRUE(chart.Calc(text));
        ASSERT_TRUE(chart.Update(text));
        if (closes.empty() || closes[0] == E) {
          EXPECT_THAT(chart.Line(), AreValues(closes));
        }
      }
    }
  }
}

TEST_F(LogicTest, ATextIsNoInput) {
  CheckTextsAreNoInput({"ALL('A',1)", "ANY('A',1)", "BETWEEN(1,'A',2)", "RANGE(1,2,'A')",
                        "NOT('A')", "IF('A',1,2)", "IFS('A','b','c')", "CROSS(C,'A')",
                        "LONGCROSS(C,1,'A')", "SLOWDOWNCROSS('A',C,1)", "LASTCROSS(C,1,'A')",
                        "COUNT('A',1)", "BARSCOUNT('A')", "BARSLAST('A')", "BARSSINCE('A')",
                        "LAST('A')", "VALUEWHEN('A',C)"});
}

TEST_F(LogicTest, WhereAnUpdateIsMeantToDiffer) {
  const UpdateCase kCases[] = {
      // An update passes over the empty elements of the window.
      {"ALL(C/V,3)", {1, E, 1, 1}, {1, E, 1, 1}, 1},
      // An update counts afresh after a gap.
      {"BARSCOUNT(C/V)", {1, E, 3}, {1, E, 3}, 0},
      // Without both values at the start of the window an update leaves the cell as it was.
      {"LONGCROSS(C/V,2,2)", {1, E, 1, 1}, {1, E, 1, 3}, 0},
      // An update tests a crossing on the first bar of both, and finds none: there is no bar
      // before bar 0 to cross from, not even the last one.
      {"LASTCROSS(C/V,2,1)", {3, 3}, {3, 2}, 0},
  };
  CheckUpdateCases(kCases);
}

// A scalar that a routine leaves alone is empty, however often the same call is evaluated. Here
// the target reads its own last value: over all bars it has none, so the condition is true; bar by
// bar it has one, and the condition is empty.
TEST_F(LogicTest, AScalarLeftUnwrittenIsEmptyOnEveryPass) {
  const std::pair<const char*, double> kCases[] = {
      {"R:IF(1/(R[0]=DRAWNULL),7,8);", 7},
      {"R:BETWEEN(7/(R[0]=DRAWNULL),0,9);", 1},
  };
  for (const auto& [text, first] : kCases) {
    Chart chart({1, 2, 3});
    ASSERT_TRUE(chart.Calc(text));
    EXPECT_THAT(chart.Line(), AreValues({first, E, E})) << text;
    chart.bars[2].close = 4;
    ASSERT_TRUE(chart.Update(text));
    EXPECT_THAT(chart.Line(), AreValues({first, E, E})) << text;
  }
}

}  // namespace
}  // namespace tovmir
