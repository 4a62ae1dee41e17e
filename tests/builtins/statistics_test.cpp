// Spread, regression, covariance, correlation and beta over moving windows.
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

#include "support/fake_host.h"
#include "support/series_cases.h"

namespace tovmir {
namespace {

using StatisticsTest = LibraryTest;

constexpr double E = kEmpty;

TEST_F(StatisticsTest, SpreadsAndLinesOverWindowsOfOneLength) {
  // Windows {1, 3, 5} and {3, 5, 9}, with means 3 and 17/3 and squared deviations 8 and 56/3.
  const Values x = {E, 1, 3, 5, 9};
  const SeriesCase kCases[] = {
      {"VAR(X,3)", x, {E, E, E, 4, 28.0 / 3}},
      {"VARP(X,3)", x, {E, E, E, 8.0 / 3, 56.0 / 9}},
      {"STD(X,3)", x, {E, E, E, 2, std::sqrt(28.0 / 3)}},
      {"STDP(X,3)", x, {E, E, E, std::sqrt(8.0 / 3), std::sqrt(56.0 / 9)}},
      {"STDDEV(X,3)", x, {E, E, E, std::sqrt(8.0 / 3), std::sqrt(56.0 / 9)}},
      {"AVEDEV(X,3)", x, {E, E, E, 4.0 / 3, 20.0 / 9}},
      {"DEVSQ(X,2.99999999999)", x, {E, E, E, 8, 56.0 / 3}},
      {"SLOPE(X,3)", x, {E, E, E, 2, 3}},
      {"FORCAST(X,3)", x, {E, E, E, 5, 17.0 / 3 + 3}},
      // A straight line, and a window of one bar.
      {"SLOPE(X,3)", {E, 5, 8, 11, 14}, {E, E, E, 3, 3}},
      {"FORCAST(X,3)", {E, 5, 8, 11, 14}, {E, E, E, 11, 14}},
      {"STDP(X,1)+STDDEV(X,1)+AVEDEV(X,1)+DEVSQ(X,1)", {E, 2, 7}, {E, 0, 0}},
      {"VAR(X,1)", {E, 2, 7}, {E, E, E}},
      {"STD(X,0)", {E, 2, 7}, {E, E, E}},
      {"VARP(X,1)", {E, 2, 7}, {E, E, E}},
      {"SLOPE(X,1)", {E, 2, 7}, {E, E, E}},
      {"FORCAST(X,1)", {E, 2, 7}, {E, E, E}},
      // An empty element after the first bar counts as 0: {2, 0, 4}.
      {"VARP(X,3)", {2, E, 4}, {E, E, 8.0 / 3}},
      {"AVEDEV(X,3)", {2, E, 4}, {E, E, 4.0 / 3}},
      {"VAR(X,'A')", {1, 2}, {E, E}},
  };
  CheckSeriesCases(kCases);
}

TEST_F(StatisticsTest, WindowsOfALengthForEachBarAreClippedAtTheFirstBar) {
  // From bar 3 on: {1, 3, 5, 9, 4, 6}; the last two windows of five have squared deviations 35.2
  // and 21.2.
  const Values x = {E, E, E, 1, 3, 5, 9, 4, 6};
  const Values fives(9, 5);
  const SeriesCase kCases[] = {
      {"VAR(X,5)", x, {E, E, E, E, E, E, E, 8.8, 5.3}},
      {"VAR(X,N)", x, {E, E, E, E, 2, 4, 35.0 / 3, 8.8, 5.3}, fives},
      {"STDP(X,N)",
       x,
       {E, E, E, 0, 1, std::sqrt(8.0 / 3), std::sqrt(35.0 / 4), std::sqrt(7.04), std::sqrt(4.24)},
       fives},
      {"VAR(X,N)+STD(X,N)", x, Values(9, E), Values(9, 1)},
      {"VARP(X,N)", {E, 2, 7}, {E, 0, 0}, {1, 1, 1}},
      {"SLOPE(X,N)", {E, 2, 7}, {E, 1, 1}, {1, 1, 1}},
      {"SLOPE(X,N)", {E, 5, 8, 11}, {E, 1, 3, 3}, {4, 4, 4, 4}},
      {"FORCAST(X,N)", {E, 5, 8, 11}, {E, 5, 8, 11}, {4, 4, 4, 4}},
      {"STDDEV(X,N)", {E, 1, 3, 5}, {E, 0, 1, 1}, {4, 4, 2, 2}},
      // A length of 0 keeps the last one. For one bar the same N gives nothing; see below.
      {"DEVSQ(X,N)",
       {1, 3, 5, 9, 4, 6, 2, 8},
       {0, 2, 8, 35, 35.2, 21.2, 26.8, 32.8},
       {5, 5, 5, 5, 5, 5, 0, 0},
       8},
  };
  CheckSeriesCases(kCases);
}

TEST_F(StatisticsTest, TwoSeriesOverTheirCommonWindows) {
  // X = {1, 2, 3} and {2, 3, 4}; X*X = {1, 4, 9} and {4, 9, 16}. The cross deviations are 8 and 12,
  // those of X 2 and 2, those of X*X 98/3 and 218/3.
  const Values x = {E, 1, 2, 3, 4};
  const Values doubling = {E, E, 1, 2, 4, 8, 16};
  const SeriesCase kCases[] = {
      {"COVAR(X,X*X,3)", x, {E, E, E, 8.0 / 3, 4}},
      {"RELATE(X,X*X,3)", x, {E, E, E, 8 / std::sqrt(2 * 98.0 / 3), 12 / std::sqrt(2 * 218.0 / 3)}},
      {"BETAEX(X,X*X,3)", x, {E, E, E, 24.0 / 98, 36.0 / 218}},
      {"BETAEX(X*X,X,3)", x, {E, E, E, 4, 6}},
      {"COVAR(X,X,2)-VARP(X,2)", {E, 1, 3, 5, 9}, {E, E, 0, 0, 0}},
      {"COVAR(X,X*X,1)", x, {E, 0, 0, 0, 0}},
      {"RELATE(X,X,N)", {E, 1, 1, 3, 5}, {E, E, E, 1, 1}, {3, 3, 3, 3, 3}},
      {"BETAEX(X,X,2)", {E, 1, 1, 3}, {E, E, E, 1}},
      // X has values from bar 2 on, REF(X,3) from bar 5 on: {8, 16} against {1, 2}.
      {"COVAR(X,REF(X,3),2)", doubling, {E, E, E, E, E, E, 2}},
      {"COVAR(X,REF(X,3),N)", doubling, {E, E, E, E, E, 0, 2}, Values(7, 2)},
      {"RELATE(X,REF(X,3),2)", doubling, {E, E, E, E, E, E, 1}},
      {"BETAEX(X,REF(X,3),N)", doubling, {E, E, E, E, E, E, 8}, Values(7, 2)},
  };
  CheckSeriesCases(kCases);
}

// Textbook definitions over the values of one window, in long double.
using Window = std::vector<long double>;

long double MeanOf(const Window& v) { return std::accumulate(v.begin(), v.end(), 0.0L) / v.size(); }

long double CrossOf(const Window& a, const Window& b) {
  long double sum = 0;
  for (size_t k = 0; k < a.size(); ++k) sum += (a[k] - MeanOf(a)) * (b[k] - MeanOf(b));
  return sum;
}

long double AbsoluteOf(const Window& v) {
  long double sum = 0;
  for (const long double value : v) sum += std::fabs(value - MeanOf(v));
  return sum;
}

TEST_F(StatisticsTest, LargeValuesLoseNoPrecision) {
  // Values near 3000 with spreads of hundredths, where a sum of squares cancels badly.
  constexpr int kBars = 30;
  constexpr int kLength = 7;
  Values xs;
  Values ns;
  for (int k = 0; k < kBars; ++k) {
    xs.push_back(3000.1 + (k * 7 % 10) * 0.03 - (k % 3) * 0.011);
    ns.push_back(20 + (k * 5 % 9) * 0.25 + k * 0.1);
  }
  // x: the window of X; y: the window of N; p: the positions of its bars; last: its last bar.
  using Naive = std::function<long double(const Window& x, const Window& y, const Window& p,
                                          long double last)>;
  const std::pair<const char*, Naive> kStatistics[] = {
      {"VAR(X,7)", [](auto& x, auto&, auto&, auto) { return CrossOf(x, x) / (x.size() - 1); }},
      {"VARP(X,7)", [](auto& x, auto&, auto&, auto) { return CrossOf(x, x) / x.size(); }},
      {"STD(X,7)",
       [](auto& x, auto&, auto&, auto) { return std::sqrt(CrossOf(x, x) / (x.size() - 1)); }},
      {"STDP(X,7)",
       [](auto& x, auto&, auto&, auto) { return std::sqrt(CrossOf(x, x) / x.size()); }},
      {"STDDEV(X,7)",
       [](auto& x, auto&, auto&, auto) { return std::sqrt(CrossOf(x, x) / x.size()); }},
      {"AVEDEV(X,7)", [](auto& x, auto&, auto&, auto) { return AbsoluteOf(x) / x.size(); }},
      {"DEVSQ(X,7)", [](auto& x, auto&, auto&, auto) { return CrossOf(x, x); }},
      {"SLOPE(X,7)", [](auto& x, auto&, auto& p, auto) { return CrossOf(p, x) / CrossOf(p, p); }},
      {"FORCAST(X,7)",
       [](auto& x, auto&, auto& p, auto last) {
         return MeanOf(x) + CrossOf(p, x) / CrossOf(p, p) * (last - MeanOf(p));
       }},
      {"COVAR(X,N,7)", [](auto& x, auto& y, auto&, auto) { return CrossOf(x, y) / x.size(); }},
      {"RELATE(X,N,7)",
       [](auto& x, auto& y, auto&, auto) {
         return CrossOf(x, y) / std::sqrt(CrossOf(x, x) * CrossOf(y, y));
       }},
      {"BETAEX(X,N,7)",
       [](auto& x, auto& y, auto&, auto) { return CrossOf(x, y) / CrossOf(y, y); }},
  };
  std::vector<SeriesCase> cases;
  for (const auto& [expression, naive] : kStatistics) {
    Values expected(kLength - 1, E);
    for (int last = kLength - 1; last < kBars; ++last) {
      const int start = last - kLength + 1;
      const Window x(xs.begin() + start, xs.begin() + last + 1);
      const Window n(ns.begin() + start, ns.begin() + last + 1);
      Window p(kLength);
      std::iota(p.begin(), p.end(), start);
      expected.push_back(static_cast<double>(naive(x, n, p, last)));
    }
    cases.push_back({expression, xs, expected, ns});
  }
  CheckSeriesCases(cases);
}

TEST_F(StatisticsTest, AFlatWindowHasNoSpread) {
  const Values flat(20, 3000.1);
  Values rising(20);
  std::iota(rising.begin(), rising.end(), 1);
  const Values zeros(20, 0);
  const Values none(20, E);
  Values lastOnly(19, E);
  lastOnly.push_back(0);
  Values firstEmpty = zeros;
  firstEmpty[0] = E;
  Values slopes = zeros;
  slopes[0] = 1;  // of one bar
  const SeriesCase kCases[] = {
      {"STD(X,20)+VAR(X,20)", flat, lastOnly},
      {"STDP(X,N)+VARP(X,N)+STDDEV(X,N)+AVEDEV(X,N)+DEVSQ(X,N)+COVAR(X,N,N)", flat, zeros,
       Values(20, 20)},
      {"SLOPE(X,N)", flat, slopes, Values(20, 20)},
      // N serves as a second series, rising 1, 2, 3, ...
      {"RELATE(X,N,20)", flat, none, rising},
      {"RELATE(N,X,N)", flat, none, rising},
      {"BETAEX(N,X,20)", flat, none, rising},
      {"BETAEX(X,N,N)", flat, firstEmpty, rising},
  };
  CheckSeriesCases(kCases);

  // Not merely near 0: exactly 0, and the value itself.
  for (const char* text :
       {"STD(C,20)", "VAR(C,20)", "STDP(C,20)", "VARP(C,20)", "STDDEV(C,20)", "AVEDEV(C,20)",
        "DEVSQ(C,20)", "SLOPE(C,20)", "COVAR(C,C,20)", "FORCAST(C,20)-3000.1"}) {
    EXPECT_EQ(Calculate(text, flat).back(), 0.0) << text;
  }
}

// A cell of a random series: a double, an integer, an empty cell or a text.
struct Cell {
  enum Kind { kDouble, kInteger, kNone, kText } kind;
  double value;
};

// The random series for the spreads. Each kind below, with the empty, text and integer cells that
// any of them may hold.
std::vector<std::vector<Cell>> SeriesForSpreads() {
  std::mt19937 random(20);
  const auto uniform = [&random] { return std::uniform_real_distribution<double>(0, 1)(random); };
  const auto walk = [&uniform](double& value) { value *= 1 + (uniform() - 0.5) * 0.04; };
  std::vector<std::vector<Cell>> all;
  for (int index = 0; index < 120; ++index) {
    const int bars = 100 + static_cast<int>(uniform() * 200);
    std::vector<Cell> cells(bars, {Cell::kNone, 0});
    double level = index % 2 ? 20 : 1e6;
    const double flats[] = {20, 1e6, 3000.1, 0.37};
    double flat = flats[index / 6 % 4];
    for (int bar = static_cast<int>(uniform() * 4); bar < bars; ++bar) {
      double value = 0;
      switch (index % 6) {
        case 0:
        case 1:  // random walks near 20 and near 1e6
          walk(level);
          value = level;
          break;
        case 2:  // runs of equal values
          if (uniform() < 0.03) flat = flats[static_cast<int>(uniform() * 4)];
          value = flat;
          break;
        case 3:  // one value changed in a run, by a little or by much
          value = bar == bars / 2 ? flat * (uniform() < 0.5 ? 1 + 1e-9 : 3) : flat;
          break;
        case 4:  // spikes that enter windows and leave them
          walk(level);
          value = uniform() < 0.02 ? level * 1e6 : level;
          break;
        case 5:  // from near 1e6 to near 0
          walk(level);
          value = bar < bars / 2 ? level : level * 1e-9;
          break;
      }
      const double kind = uniform();
      cells[bar] = kind < 0.02                 ? Cell{Cell::kNone, 0}
                   : kind < 0.04               ? Cell{Cell::kText, 0}
                   : kind < 0.1 && value < 1e9 ? Cell{Cell::kInteger, std::round(value)}
                                               : Cell{Cell::kDouble, value};
    }
    all.push_back(cells);
  }
  return all;
}

_qxresult SeriesOf(CFormular& formula, const std::vector<Cell>& cells) {
  _qxresult x;
  x.SetKind(ResultKind::kSeries, Subtype::kNumber);
  x.Resize(std::ssize(cells), formula.m_valuePool);
  for (size_t bar = 0; bar < cells.size(); ++bar) {
    const Cell& cell = cells[bar];
    if (cell.kind == Cell::kDouble) x.cells[bar].SetDouble(cell.value);
    if (cell.kind == Cell::kInteger) x.cells[bar].SetInt(static_cast<int32_t>(cell.value));
    if (cell.kind == Cell::kText) x.cells[bar].SetString("A");
  }
  return x;
}

// A spread function in full with one N, as it has always been computed: each window of N bars
// from the first value on, read relative to the window's first value and summed in one pass, gives
// n*Q - S^2 over n and n - 1 or over n twice, or the root of that; an empty or text cell counts
// as 0.
struct SpreadFunction {
  const char* name;
  Id id;
  void (CFormular::*routine)(_qxresult&, const FuncArgs&);
  int smallest;
  bool sample;  // over n - 1
  bool root;
};

Values SpreadsOf(const SpreadFunction& function, const std::vector<Cell>& cells, int length) {
  const int bars = std::ssize(cells);
  Values spreads(bars, kEmpty);
  int first = 0;
  while (first < bars && cells[first].kind == Cell::kNone) ++first;
  if (length < function.smallest) return spreads;
  const auto valueAt = [&cells](int bar) {
    return cells[bar].kind == Cell::kDouble || cells[bar].kind == Cell::kInteger ? cells[bar].value
                                                                                 : 0.0;
  };
  for (int bar = first + length - 1; bar < bars; ++bar) {
    const int start = bar - length + 1;
    double sum = 0;
    double squares = 0;
    for (int k = start; k <= bar; ++k) {
      const double difference = valueAt(k) - valueAt(start);
      sum += difference;
      squares += difference * difference;
    }
    const double spread = length * squares - sum * sum;
    const double value = (function.root ? std::fabs(spread) : spread) / length /
                         (function.sample ? length - 1 : length);
    spreads[bar] = function.root ? std::sqrt(value) : value;
  }
  return spreads;
}

// Within 1e-12 of the reference; exactly where that is 0, infinite or no number.
bool Matches(double actual, double expected) {
  if (expected == kEmpty || expected == 0 || !std::isfinite(expected)) {
    return actual == expected || (std::isnan(actual) && std::isnan(expected));
  }
  return std::fabs(actual - expected) <= 1e-12 * std::fabs(expected);
}

const SpreadFunction kSpreadFunctions[] = {
    {"STD", Id::kStd, &CFormular::Func_STD, 2, true, true},
    {"STDP", Id::kStdP, &CFormular::Func_STDP, 1, false, true},
    {"VAR", Id::kVar, &CFormular::Func_VAR, 2, true, false},
    {"VARP", Id::kVarP, &CFormular::Func_VARP, 2, false, false},
};

// Calls each spread function in full over `cells` with a scalar N of each length, and compares.
void CheckSpreads(const std::vector<Cell>& cells, std::initializer_list<int> lengths) {
  CFormular formula;
  formula.m_barCount = std::ssize(cells);
  _qxresult x = SeriesOf(formula, cells);
  for (const int length : lengths) {
    _qxresult n;
    n.SetKind(ResultKind::kScalar, Subtype::kNumber);
    n.scalar.SetInt(length);
    for (const SpreadFunction& function : kSpreadFunctions) {
      FuncArgs args(function.id);
      args.Add(x);
      args.Add(n);
      _qxresult result;
      (formula.*function.routine)(result, args);
      const Values actual = ValuesOf(result.cells.Cells());
      const Values expected = SpreadsOf(function, cells, length);
      for (size_t bar = 0; bar < cells.size(); ++bar) {
        ASSERT_TRUE(Matches(actual[bar], expected[bar]))
            << function.name << " N " << length << " bar " << bar << ": " << actual[bar] << " for "
            << expected[bar];
      }
    }
  }
}

TEST_F(StatisticsTest, SpreadsWithOneLengthKeepTheirValuesAsTheySlide) {
  for (const std::vector<Cell>& cells : SeriesForSpreads()) {
    CheckSpreads(cells, {1, 2, 3, 20, 60, static_cast<int>(cells.size()) + 7});
  }
}

TEST_F(StatisticsTest, SpreadsOfInfinitiesNoNumbersAndExtremeValues) {
  const double kInfinity = std::numeric_limits<double>::infinity();
  const double kNoNumber = std::numeric_limits<double>::quiet_NaN();
  const auto series = [](auto value) {
    std::vector<Cell> cells;
    for (int bar = 0; bar < 120; ++bar) cells.push_back({Cell::kDouble, value(bar)});
    return cells;
  };
  for (const double odd : {kInfinity, -kInfinity, kNoNumber}) {
    CheckSpreads(series([odd](int bar) {
                   return bar == 40 || bar == 41 || bar == 90 ? odd : 20.0 + bar % 7;
                 }),
                 {2, 3, 20});
  }
  // Sums of squares beyond the largest double, and squares below the smallest normal one.
  CheckSpreads(series([](int bar) { return bar % 3 ? 0 : 6e152 * (1 + bar % 7 / 7.0); }), {3, 20});
  CheckSpreads(series([](int bar) { return (bar % 2 ? 1e-161 : -1e-161) * (1 + bar % 5 * 1e-3); }),
               {2, 3, 20});
}

TEST_F(StatisticsTest, ATextIsNoInput) {
  CheckTextsAreNoInput(
      {"STD('A',2)", "FORCAST('A',2)", "COVAR(C,'A',2)", "RELATE('A',C,2)", "BETAEX(C,'A',O)"});
}

TEST_F(StatisticsTest, WhereAnUpdateIsMeantToDiffer) {
  const UpdateCase kCases[] = {
      // With one N, a window that starts on an empty element leaves the cell as it was.
      {"VAR(C/V,2)", {1, E, 4}, {1, E, 8}, 8},
      {"COVAR(C/V,C,2)", {1, E, 4}, {1, E, 8}, 4},
      // With a length for each bar, the window drops the empty elements it starts with.
      {"STDP(C/V,O+1)", {1, E, 4}, {1, E, 8}, 0},
      // A length below the smallest of this road leaves the cell as it was.
      {"FORCAST(C/V,O)", {1, 2, 4}, {1, 2, 8}, 4},
  };
  CheckUpdateCases(kCases);
}

// Beta by its definition: the own returns' covariance with the index's over the variance of the
// index's, in the window of `length(bar)` returns that ends on each bar, or none for 0.
Values NaiveBeta(const Values& closes, const Values& index, const std::function<int(int)>& length) {
  Values betas;
  for (int bar = 0; bar < std::ssize(closes); ++bar) {
    Window r;
    Window q;
    for (int k = bar - length(bar) + 1; k <= bar && length(bar) > 0; ++k) {
      r.push_back((closes[k] - closes[k - 1]) / closes[k - 1]);
      q.push_back((index[k] - index[k - 1]) / index[k - 1]);
    }
    const long double variance = r.empty() ? 0 : CrossOf(q, q);
    betas.push_back(variance == 0 ? E : static_cast<double>(CrossOf(r, q) / variance));
  }
  return betas;
}

class BetaTest : public LibraryTest {
 protected:
  BetaTest() { chart.host = &host; }

  const Values closes = {100, 102, 101, 105, 104, 108, 107, 111};
  const Values indexCloses = {50, 50.5, 50.2, 51, 51.1, 52, 51.5, 52.5};
  FakeHost host;
  Chart chart{closes};
};

TEST_F(BetaTest, ReturnsAgainstThoseOfTheIndex) {
  host.bars["000001"] = MakeBars(indexCloses);
  ASSERT_TRUE(chart.Calc("BETA(3)"));
  EXPECT_THAT(chart.Line(),
              AreValues(NaiveBeta(closes, indexCloses, [](int bar) { return bar >= 3 ? 3 : 0; })));

  // With a length for each bar, the window is clipped at the first return; one return has no
  // spread.
  for (tag_HISDAT& bar : chart.bars) bar.open = 3;
  ASSERT_TRUE(chart.Calc("BETA(O)"));
  const Values clipped = NaiveBeta(closes, indexCloses, [](int bar) { return std::min(bar, 3); });
  EXPECT_THAT(chart.Line(), AreValues(clipped));
  EXPECT_EQ(chart.Line()[1], E);

  ASSERT_TRUE(chart.Calc("BETA(1)"));
  EXPECT_THAT(chart.Line(), AreValues(Values(8, E)));
  ASSERT_TRUE(chart.Calc("BETA(9)"));
  EXPECT_THAT(chart.Line(), AreValues(Values(8, E)));
}

TEST_F(BetaTest, TheIndexStartsWhereItHasBars) {
  // Index bars from the third day: the first return is that of bar 3.
  host.bars["000001"] = MakeBars({indexCloses.begin() + 2, indexCloses.end()}, 3);
  ASSERT_TRUE(chart.Calc("BETA(2)"));
  EXPECT_THAT(chart.Line(),
              AreValues(NaiveBeta(closes, indexCloses, [](int bar) { return bar >= 4 ? 2 : 0; })));
}

TEST_F(BetaTest, NoBetaWithoutSpreadOrWithAZeroClose) {
  host.bars["000001"] = MakeBars(Values(8, 50));
  ASSERT_TRUE(chart.Calc("BETA(3)"));
  EXPECT_THAT(chart.Line(), AreValues(Values(8, E)));

  // The return of bar 2 has no previous close to relate to.
  host.bars["000001"] = MakeBars(indexCloses);
  chart.bars[1].close = 0;
  ASSERT_TRUE(chart.Calc("BETA(2)"));
  Values expected = NaiveBeta(closes, indexCloses, [](int bar) { return bar >= 4 ? 2 : 0; });
  EXPECT_THAT(chart.Line(), AreValues(expected));
}

TEST_F(BetaTest, AnUpdateTakesTheWholeIndexAfresh) {
  host.bars["000001"] = MakeBars(indexCloses);
  ASSERT_TRUE(chart.Calc("BETA(3)"));
  const Values before = chart.Line();

  // The last window holds the return of bar 5, which an earlier index bar changes.
  Values index = indexCloses;
  index[4] = 50.7;
  host.bars["000001"] = MakeBars(index);
  Values own = closes;
  own.back() = chart.bars.back().close = 112;
  ASSERT_TRUE(chart.Update("BETA(3)"));
  const Values after = chart.Line();
  EXPECT_THAT(Values(after.begin(), after.end() - 1),
              AreValues({before.begin(), before.end() - 1}));
  EXPECT_NEAR(after.back(), NaiveBeta(own, index, [](int bar) { return bar >= 3 ? 3 : 0; }).back(),
              1e-9);
}

TEST_F(StatisticsTest, NoHarmFromFewBarsNoValuesOrAbsurdLengths) {
  FakeHost host;
  const char* const kTexts[] = {
      "STD(C/V,2147483647)+VAR(C/V,-2147483647)+VARP(C/V,1e10)+STDP(C/V,-1e10)",
      "STDDEV(C/V,O*1e300)+AVEDEV(C/V,-O*1e300)+DEVSQ(C/V,O*1e300)+FORCAST(C/V,2147483647)",
      "SLOPE(C/V,O*1e300)+COVAR(C/V,C,1e10)+RELATE(C/V,C,O*1e300)+BETAEX(C/V,C,-O*1e300)",
      "BETA(2147483647)+BETA(-2147483647)+BETA(O*1e300)+BETA(-O*1e300)+BETA(20)+BETA(O)",
  };
  for (const Values& closes : {Values{}, Values{5}, Values{E, E, E}, Values{3, 4, 5}}) {
    for (const bool hasIndex : {false, true}) {
      host.bars.clear();
      if (hasIndex) host.bars["000001"] = MakeBars(closes);
      for (const char* text : kTexts) {
        Chart chart(closes);
        chart.host = &host;
        ASSERT_TRUE(chart.Calc(text)) << text;
        ASSERT_TRUE(chart.Update(text)) << text;
        EXPECT_THAT(chart.Line(), AreValues(Values(closes.size(), E))) << text;
      }
    }
  }

  // Huge lengths for each bar are clipped at the first bar: {3, 1} and {3, 1, 2}.
  const SeriesCase kCases[] = {
      {"STDP(X,N)", {E, 3, 1, 2}, {E, 0, 1, std::sqrt(2.0 / 3)}, Values(4, 1e300)},
      {"COVAR(X,X,N)", {E, 3, 1, 2}, {E, 0, 1, 2.0 / 3}, Values(4, 1e300)},
  };
  CheckSeriesCases(kCases);
}

}  // namespace
}  // namespace tovmir
