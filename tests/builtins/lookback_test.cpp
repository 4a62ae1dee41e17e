// The built-ins that look back over the bars.
#include <array>
#include <bit>
#include <cmath>
#include <random>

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

// An average that reads the line of the statement just before, where that line is an average or
// two joined by an operator, runs in the same pass over the bars as that line. Every line must be,
// to the last bit, what it is where another statement stands between the two, and a tick must give
// what a fresh calculation gives.
TEST_F(LookbackTest, AveragesOfTheLineBeforeGiveWhatTheyGiveApart) {
  const Values closes = {kEmpty, 3,  4, kEmpty, 7.5, 2, 9, 1e6, -3, 5, 5, 0.25, 6,
                         8,      -1, 2, 3,      4,   1, 7, 2,   6,  9, 1, 3,    5};
  const char* const kCases[] = {
      "A:EMA(X,3);| R:EMA(A,7);",
      "A:SMA(X,5,2);| R:SMA(A,3,1);",
      "A:=EMA(REF(X,4),3);| R:SMA(A,4,1);",
      "A:SMA(X,3,1);| R:EMA(A,0.5);",
      "A:EMA(X,3)-EMA(X,7);| R:EMA(A,4);",
      "A:=EMA(REF(X,6),2)*EMA(X,5);| R:SMA(A,3,2);",
      "A:=SMA(X,3,1)+SMA(REF(X,2),4,1);| R:EMA(A,3);",
      "A:=SMA(X,2,2);| R:EMA(A,3);",
      "A:=EMA(X,3);| R:SMA(A,3,0);",
      "A:=EMA(X,3);| R:EMA(A,N);",
      "A:=EMA(X,3);| B:EMA(A,4);| R:EMA(B,5);",
      "A:=0; A:=EMA(X,3);| R:EMA(A,4);",
      "A:=EMA(REF(X,40),3)-EMA(X,2);| R:EMA(A,3);",
      "K:SMA(X,3,1);| D:SMA(K,3,1);| J:3*K-2*D;",
  };
  const auto replaced = [](std::string text, const char* by) {
    for (size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at)) {
      text.replace(at, 1, by);
    }
    return text;
  };
  const std::string prefix = "X:=C/V; N:=O*4; ";
  for (const char* text : kCases) {
    const std::string together = prefix + replaced(text, "");
    const std::string apart = prefix + replaced(text, " Z:=0;");
    Chart fused(closes);
    Chart alone(closes);
    ASSERT_TRUE(fused.Calc(together)) << together;
    ASSERT_TRUE(alone.Calc(apart)) << apart;
    const auto expectSame = [&](const Chart& actual, const Chart& expected, const char* when) {
      ASSERT_EQ(actual.lineCount, expected.lineCount) << together;
      for (int line = 0; line < actual.lineCount; ++line) {
        const Values a = actual.Line(line);
        const Values b = expected.Line(line);
        ASSERT_EQ(a.size(), b.size()) << together;
        for (size_t bar = 0; bar < a.size(); ++bar) {
          EXPECT_EQ(std::bit_cast<uint64_t>(a[bar]), std::bit_cast<uint64_t>(b[bar]))
              << together << ", " << when << ", line " << line << ", bar " << bar << ": " << a[bar]
              << " against " << b[bar];
        }
      }
    };
    expectSame(fused, alone, "calculated");

    fused.bars.back().close = 4;
    ASSERT_TRUE(fused.Update(together));
    Chart fresh(closes);
    fresh.bars = fused.bars;
    ASSERT_TRUE(fresh.Calc(together));
    expectSame(fused, fresh, "after a tick");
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

// Cells for the extremes to read: falling, rising or wandering, by steps that are large, within the
// tolerance or none at all, from a base that may be large, with a gap before the first value and,
// in some series, empty, text, integer, infinite and NaN cells and spikes among them.
std::vector<_qxvalue> RandomCells(std::mt19937& random) {
  const auto pick = [&random](int count) { return static_cast<int>(random() % count); };
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const double drift = std::array{-1.0, 1.0, 0.0}[pick(3)];
  const double oddShare = std::array{0.0, 0.02, 0.1}[pick(3)];
  // Some series take one kind of step alone.
  std::array<double, 4> stepWeights = {};
  for (double& weight : stepWeights) weight = pick(2) ? uniform(0, 1) : 0;
  stepWeights[pick(4)] = 1;
  std::discrete_distribution<int> stepKind(stepWeights.begin(), stepWeights.end());

  // Some are long enough for the short windows to be scanned in more than one block.
  std::vector<_qxvalue> cells(pick(8) == 0 ? 300 + pick(400) : pick(200));
  double value = std::array{0.0, 20.0, -3.0, 1e6, 1e9}[pick(5)];
  for (int bar = pick(4); bar < std::ssize(cells); ++bar) {
    const double steps[] = {uniform(0, 1), uniform(0, 1e-8), 0.6e-8, 0};
    value += (drift != 0 ? drift : pick(2) ? 1 : -1) * steps[stepKind(random)];
    _qxvalue& cell = cells[bar];
    if (uniform(0, 1) >= oddShare) {
      cell.SetDouble(value);
      continue;
    }
    const int odd = pick(7);
    if (odd == 0) continue;  // stays empty
    if (odd == 1) {
      cell.SetString("A");
    } else if (odd == 2) {
      cell.SetInt(static_cast<int>(std::lround(value)));
    } else {
      const double spike = value + uniform(-100, 100);
      cell.SetDouble(
          std::array{std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, spike}[odd - 3]);
    }
  }
  return cells;
}

struct Found {
  double value;
  int bar;  // -1 where the cell stays empty
};

// The extremes of a constant length above 0, by the rules as they stand: the first bars offer
// themselves to an extreme that starts at the first value; later bars too, until the extreme leaves
// the window, which is then scanned afresh from its first bar.
std::vector<Found> SlidingExtremes(const std::vector<_qxvalue>& x, int length, bool highest) {
  const int bars = static_cast<int>(x.size());
  const auto number = [&x](int bar) {
    const _qxvalue& cell = x[bar];
    return cell.IsInt() ? static_cast<double>(cell.ToInt()) : cell.IsDouble() ? cell.ToDouble() : 0;
  };
  const auto replaces = [highest](double candidate, double extreme) {
    return highest ? candidate - extreme > -1e-8 : candidate - extreme < 1e-8;
  };
  std::vector<Found> found(bars, {0, -1});
  int first = 0;
  while (first < bars && x[first].IsEmpty()) ++first;
  if (first == bars) return found;

  Found extreme = {number(first), first};
  const auto offer = [&](int bar) {
    if (replaces(number(bar), extreme.value)) extreme = {number(bar), bar};
  };
  for (int bar = first; bar < bars; ++bar) {
    const int start = bar - length + 1;
    if (bar >= first + length && extreme.bar < start) {
      extreme = {number(start), start};
      for (int at = start; at <= bar; ++at) offer(at);
    } else {
      offer(bar);
    }
    found[bar] = extreme;
  }
  return found;
}

// Each bar's value and distance, bit for bit, over series where the tolerance chains values and an
// infinity or a NaN leaves them unordered.
TEST_F(LookbackTest, ExtremesOfOneLengthFollowTheSlidingWindow) {
  std::mt19937 random(20);
  CFormular formula;
  for (int round = 0; round < 1500; ++round) {
    const std::vector<_qxvalue> cells = RandomCells(random);
    const int bars = static_cast<int>(cells.size());
    formula.m_barCount = bars;
    _qxresult x;
    x.SetKind(ResultKind::kSeries, Subtype::kNumber);
    x.Resize(bars, formula.m_valuePool);
    std::ranges::copy(cells, x.cells.Cells().begin());

    const int anyLength = 1 + static_cast<int>(random() % std::max(bars, 1));
    for (const int length : {1, 2, 3, 9, 16, 17, 60, bars, bars + 5, anyLength}) {
      _qxresult n;
      n.SetScalar(_qxvalue(length));
      FuncArgs args(Id::kNone);
      args.Add(x);
      args.Add(n);
      for (const bool highest : {true, false}) {
        SCOPED_TRACE(testing::Message() << "series " << round << ", " << (highest ? "HHV" : "LLV")
                                        << "(X," << length << ")");
        _qxresult values, distances;
        (formula.*(highest ? &CFormular::Func_HHV : &CFormular::Func_LLV))(values, args);
        (formula.*(highest ? &CFormular::Func_HHVBARS : &CFormular::Func_LLVBARS))(distances, args);
        ASSERT_EQ(values.Count(), bars);
        ASSERT_EQ(distances.Count(), bars);
        const std::vector<Found> expected = SlidingExtremes(cells, length, highest);
        for (int bar = 0; bar < bars; ++bar) {
          const _qxvalue& value = values.cells[bar];
          const _qxvalue& distance = distances.cells[bar];
          if (expected[bar].bar < 0) {
            ASSERT_TRUE(value.IsEmpty() && distance.IsEmpty()) << "bar " << bar;
          } else {
            ASSERT_TRUE(value.IsDouble() && distance.IsInt()) << "bar " << bar;
            ASSERT_EQ(std::bit_cast<uint64_t>(value.ToDouble()),
                      std::bit_cast<uint64_t>(expected[bar].value))
                << "bar " << bar << ": " << value.ToDouble() << ", not " << expected[bar].value;
            ASSERT_EQ(distance.ToInt(), bar - expected[bar].bar) << "bar " << bar;
          }
        }
      }
    }
  }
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
