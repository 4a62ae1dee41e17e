// The built-ins that look back over the bars.
#include <bit>

#include "support/series_cases.h"

namespace tovmir {
namespace {

using LookbackTest = LibraryTest;

constexpr double E = kEmpty;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(LookbackTest, MovingAverages) {
  const SeriesCase kCases[] = {
      {"MA(X,3)", {1, 2, 3, 4}, {E, E, 2, 3}},
      {"MA(X,1.99999999999)", {E, 2, 4, E, 6, 8}, {E, E, 3, 2, 3, 7}, {}, 5},
      {"MA(X,1)", {E, 2, 4}, {E, 2, 4}},
      {"MA(X,0)", {1, 2}, {E, E}},
      {"MA(X,'A')", {1, 2}, {E, E}},
      {"MA(X,N)", {E, 1, 2, 3, 4, 5}, {E, 1, 1.5, 2, E, 4.5}, {3, 3, 3, 3, 0, 2}},
      {"MA(X*1e308,2)=0", {9, 1, -1, 1}, {0, 0, 1, 1}},

      {"WMA(X,3)", {E, 1, 2, 3, 6}, {E, E, E, 14.0 / 6, 26.0 / 6}},
      // One length: the window slides between the bars where it is summed afresh, and an infinity
      // that has left it leaves no trace.
      {"WMA(X,2)", {E, 4, 1, 7, 2, 5, 3}, {E, E, 2, 5, 11.0 / 3, 4, 11.0 / 3}},
      {"WMA(X*1e307,2)/1e307", {1, 1, 100, 1, 3, 6}, {E, 1, kInf, kInf, 7.0 / 3, 5}},
      {"EMA2(X,N)", {3, 6, 9, 12}, {E, 5, E, 12}, {2, 2, 0, 1}},

      {"EMA(X,3)", {E, 2, 4, 9, E}, {E, E, 3, 6, 3}, {}, 3},
      {"EMA(X,N)", {2, 4, 8, 16}, {E, 4, 6, 10}, {9, 0, 3, 4}, 1},
      {"MEMA(X,2)", {E, 2, 4, 9}, {E, E, 3, 6}},
      {"MEMA(X,N)", {2, 4, 8}, {E, 4, 5}, {5, -1, 4}},

      {"SMA(X,3,1)", {E, 3, 6, 9, 2}, {E, E, E, 17.0 / 3, 40.0 / 9}},
      {"SMA(X,2,1)", {2, 4, 5}, {E, 3, 4}},
      {"SMA(X,2,2)", {1, 2, 3}, {E, E, E}},
      {"SMA(X,3,0)", {1, 2, 3}, {E, E, E}},
      {"SMA(X,N,2)", {E, 3, 6, 9, 1}, {E, 3, 5, 9, 5}, {3, 3, 3, 2, 4}},

      {"DMA(X,0.25)", {E, 4, 8, 1}, {E, 4, 5, 4}},
      {"DMA(X,N)", {4, 8, 2, 6}, {4, 8, 8, 7}, {0, 1.5, -1, 0.5}},
  };
  CheckSeriesCases(kCases);
}

// Two averages of one kind side by side in an expression run in one pass over the bars. They must
// give, to the last bit, what each gives alone in a statement of its own, also where they start on
// other bars, where one cannot be computed and where the second reads the first.
TEST_F(LookbackTest, AveragesSideBySideGiveWhatEachGivesAlone) {
  const Values closes = {kEmpty, 3,  4, kEmpty, 7.5, 2, 9, 1e6, -3, 5, 5, 0.25, 6,
                         8,      -1, 2, 3,      4,   1, 7, 2,   6,  9, 1, 3,    5};
  const std::pair<const char*, const char*> kCases[] = {
      {"R:EMA(X,3)-EMA(X,7);", "A:=EMA(X,3); B:=EMA(X,7); R:A-B;"},
      {"R:EMA(X,3)-EMA(REF(X,4),7);", "A:=EMA(X,3); B:=EMA(REF(X,4),7); R:A-B;"},
      {"R:EMA(REF(X,6),1)-EMA(X,0.5);", "A:=EMA(REF(X,6),1); B:=EMA(X,0.5); R:A-B;"},
      {"R:SMA(X,5,2)/SMA(REF(X,2),3,1);", "A:=SMA(X,5,2); B:=SMA(REF(X,2),3,1); R:A/B;"},
      {"R:SMA(REF(X,30),5,2)+SMA(X,3,1);", "A:=SMA(REF(X,30),5,2); B:=SMA(X,3,1); R:A+B;"},
      {"R:SMA(X,2,2)+SMA(X,3,1);", "A:=SMA(X,2,2); B:=SMA(X,3,1); R:A+B;"},
      {"R:EMA(X,N)-EMA(X,3);", "A:=EMA(X,N); B:=EMA(X,3); R:A-B;"},
      {"R:EMA(X,5)-EMA(EMA(X,5),3);", "A:=EMA(X,5); B:=EMA(A,3); R:A-B;"},
      {"R:MAX(EMA(X,2),EMA(X,4),EMA(X,9));",
       "A:=EMA(X,2); B:=EMA(X,4); D:=EMA(X,9); R:MAX(A,B,D);"},
  };
  for (const auto& [together, apart] : kCases) {
    Chart paired(closes);
    Chart alone(closes);
    const std::string prefix = "X:=C/V; N:=O*4; ";
    ASSERT_TRUE(paired.Calc(prefix + together)) << together;
    ASSERT_TRUE(alone.Calc(prefix + apart)) << apart;
    const Values expected = alone.Line();
    const Values actual = paired.Line();
    ASSERT_EQ(actual.size(), expected.size()) << together;
    for (size_t bar = 0; bar < actual.size(); ++bar) {
      EXPECT_EQ(std::bit_cast<uint64_t>(actual[bar]), std::bit_cast<uint64_t>(expected[bar]))
          << together << " bar " << bar << ": " << actual[bar] << " against " << expected[bar];
    }
  }
}

TEST_F(LookbackTest, Extremes) {
  const SeriesCase kCases[] = {
      {"HHV(X,3)", {E, 1, 5, 5, 2, 1, 0}, {E, 1, 5, 5, 5, 5, 2}},
      {"HHVBARS(X,3)", {1, 5, 4.999999999, 2, 1, 0}, {0, 0, 0, 1, 2, 2}},
      {"LLV(X,2)", {4, 4, 6, 7}, {4, 4, 4, 6}},
      {"LLVBARS(X,2)", {4, 4, 6, 3}, {0, 0, 1, 0}},
      {"HHV(X,2)", {-3, E, -4, -5}, {-3, 0, 0, -4}},
      {"HHV(X,0)", {E, -3, -5, -1}, {E, -3, -3, -1}},
      {"LLV(X,0)", {3, 5, 1}, {3, 3, 1}},
      {"LLVBARS(X,'A')", {E, 3, 5, 4}, {E, 0, 1, 2}},
      {"HHV(X,-1)", {1, 2}, {E, E}},
      {"HHV(X,N)", {E, 9, 2, 1, 0}, {E, 9, 2, 9, 1}, {1, 5, 0, 3, 2}},
      {"LLVBARS(X,N)", {1, 2, 3}, {0, 1, 0}, {2, 2, -4}},
  };
  CheckSeriesCases(kCases);

  Chart chart;
  ASSERT_TRUE(chart.Calc("HHV(C>1,2); HHVBARS(C,2);"));
  EXPECT_TRUE(chart.out[0].values[2].IsDouble() && chart.out[1].values[2].IsInt());
}

TEST_F(LookbackTest, Ref) {
  const SeriesCase kCases[] = {
      {"REF(X,2)", {E, 1, 2, 3}, {E, E, E, 1}},
      {"REF(X,N)", {1, 2, 3, 4}, {1, E, 1, 4}, {0, 2, 2, -3}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(LookbackTest, AWindowLongerThanTheBarsIsClipped) {
  const Values x = {E, 3, 1, 2};
  const Values none(4, E);
  const Values huge(4, 1e300);
  const SeriesCase kCases[] = {
      {"HHV(X,250)", x, {E, 3, 3, 3}},
      {"LLV(X,2147483647)", x, {E, 3, 1, 1}},
      {"HHVBARS(X,N)", x, {E, 0, 1, 2}, huge},
      {"MA(X,N)", x, {E, 3, 2, 2}, huge},
      {"MA(X,2147483647)", x, none},
      {"WMA(X,1e10)", x, none},
      {"SMA(X,1e10,1)", x, none},
      {"REF(X,1e10)", x, none},
      {"EMA(X,1e10)>2.9", x, {E, E, 1, 1}, {}, 3},
      {"MA(X,2)+EMA(X,2) OR MEMA(X,2) OR DMA(X,1) OR SMA(X,N,1) OR HHV(X,0)", none, none},
  };
  CheckSeriesCases(kCases);
}

TEST_F(LookbackTest, ATextIsNoInput) {
  CheckTextsAreNoInput({"MA('A',1)", "EMA(C,'A')", "MEMA(C,'A')", "SMA('A',2,1)", "DMA(C,'A')",
                        "WMA(C,'A')", "HHV('A',1)", "REF('A',0)"});
}

TEST_F(LookbackTest, WhereAnUpdateIsMeantToDiffer) {
  const UpdateCase kCases[] = {
      // Without a previous cell, EMA starts from the element itself.
      {"EMA(C/V,3)", {2, 4}, {2, 6}, 6},
      // A window that starts in a gap leaves the cell as it was, or skips the gap.
      {"MA(C/V,2)", {1, E, 4}, {1, E, 8}, 2},
      {"MA(C/V,O+1)", {1, E, 4}, {1, E, 8}, 8},
      // So does an input that has lost its only value.
      {"HHV(C/V,2)", {E, 4}, {E, E}, 4},
  };
  CheckUpdateCases(kCases);
}

}  // namespace
}  // namespace tovmir
