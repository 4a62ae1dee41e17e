// The option words and the bond yield of the own bars, with the host's terms and bars.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "builtins/bond_math.h"
#include "builtins/option_math.h"
#include "support/fake_host.h"
#include "support/series_cases.h"

namespace tovmir {
namespace {

constexpr double E = kEmpty;
// The one numeric term that is handed over as a double; the handler below writes the others as
// int, and mixing them up would garble the value.
constexpr int kStrikeItem = 4;
const std::string kUnderlying = "IF2406";

double ExactCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The textbook Black-Scholes price, with the exact normal distribution.
double TextbookPrice(bool put, double s, double k, double sigma, double r, double t) {
  const double sd = sigma * std::sqrt(t);
  // The rate is always part of d1 here, as the sample option is priced on a spot. On the first
  // bar, with s and k at 40, sigma 0.3 and t 31/365, d1 is 0.092 and d2 is 0.005.
  const double d1 = (std::log(s / k) + (r + sigma * sigma / 2) * t) / sd;
  const double d2 = d1 - sd;
  const double discount = std::exp(-r * t);
  return put ? k * discount * ExactCdf(-d2) - s * ExactCdf(-d1)
             : s * ExactCdf(d1) - k * discount * ExactCdf(d2);
}

// An option on the index future kUnderlying that expires on 31 January 2024, priced on bars from
// 1 January: on day d of January it has (31 - d + 1) / 365 years to go.
class OptionsTest : public LibraryTest {
 protected:
  OptionsTest() : chart(Values(6, 1.0)) {
    chart.host = &host;
    // The handler plays the host: a return of 1 means that the answer was written through the
    // pointer in args[2], a return of 0 that there is none. It reads underlying and items at each
    // call, so a test can change the terms between two calculations.
    host.query = [this](int category, int item, const FakeHost::QueryArgs& args) {
      if (category != QUERY_OPTION) return 0;
      // Item 0 is the code of the underlying, as text. Without one the security is no option at
      // all.
      if (item == 0) {
        if (!underlying) return 0;
        std::strcpy(reinterpret_cast<char*>(args[2]), underlying->c_str());
        return 1;
      }
      if (!items.contains(item)) return 0;
      if (item == kStrikeItem) {
        *reinterpret_cast<double*>(args[2]) = items[item];
      } else {
        *reinterpret_cast<int*>(args[2]) = static_cast<int>(items[item]);
      }
      return 1;
    };
    host.bars[kUnderlying] = MakeBars(kSpots);
  }

  // The expiry day itself counts, so bar 0 has 31 days to go and bar 5 has 26.
  static double YearsOf(int bar) { return (31 - (bar + 1) + 1) / 365.0; }

  // The own closes: the prices of the option at `sigma`.
  void PriceAt(double sigma, bool put = false) {
    for (int bar = 0; bar < 6; ++bar) {
      chart.bars[bar].close = TextbookPrice(put, kSpots[bar], 40, sigma, 0.05, YearsOf(bar));
    }
  }

  Values Calc(const std::string& text) {
    // A function that returns a value cannot use ASSERT_TRUE, so a failed calculation is recorded
    // and the test goes on.
    EXPECT_TRUE(chart.Calc("R:" + text + ";")) << text;
    return chart.LastLine();
  }

  // The numbers of the option terms asked for, in order. The host's log is never cleared here, so
  // the list covers all calculations of a test so far.
  std::vector<int> OptionItems() const {
    std::vector<int> asked;
    for (const FakeHost::Query& query : host.queries) {
      if (query.category == QUERY_OPTION) asked.push_back(query.item);
    }
    return asked;
  }

  // The logged requests for bars, in order and likewise since the start of the test.
  std::vector<std::string> BarRequests() const {
    std::vector<std::string> asked;
    for (const std::string& call : host.calls) {
      if (call.starts_with("GetHisData")) asked.push_back(call);
    }
    return asked;
  }

  // The closes of the underlying, one for each bar of the chart. Six bars leave two windows of
  // five closes, ending on bars 4 and 5.
  const Values kSpots = {40, 41, 42, 41.5, 43, 42};
  std::optional<std::string> underlying = kUnderlying;
  // A value other than 0 makes the option a put under item 3 and an option on a future under item
  // 1. Item 6 is the expiry as year, month and day in one number.
  std::map<int, double> items = {{3, 0}, {1, 0}, {kStrikeItem, 40}, {7, 30}, {6, 20240131}};
  FakeHost host;
  // Declared after the host it points to, so it is destroyed first.
  Chart chart;
};

// Builds the line that the fake host logs for a request of daily bars of another security, for
// comparison with BarRequests.
std::string Request(const std::string& code, int flag) {
  return "GetHisData 65535 " + code + " " + std::to_string(kPeriodDay) + " " + std::to_string(flag);
}

TEST_F(OptionsTest, VolatilityOfTheOwnCloses) {
  chart.bars = MakeBars({10, 11, 10.5, 12, 11.5, 13});
  // The closes are fetched from the host under the chart's own code, so the host needs the same
  // bars as the chart.
  host.bars["600000"] = chart.bars;
  const double closes[] = {10, 11, 10.5, 12, 11.5, 13};
  // A window below 5 gives 0 rather than no value, but still only from the fifth bar on.
  EXPECT_THAT(Calc("VOLATILITY(3)"), AreValues({E, E, E, E, 0, 0}));
  EXPECT_THAT(Calc("VOLATILITY(5.0)"), AreValues({E, E, E, E, HistoricalVolatility(closes, 5),
                                                  HistoricalVolatility(closes + 1, 5)}));
  EXPECT_THAT(BarRequests(),
              testing::Each("GetHisData 1 600000 " + std::to_string(kPeriodDay) + " 1"));
  CheckTextsAreNoInput({"VOLATILITY('A')", "VOLATILITY('A','IF2406')"});
}

TEST_F(OptionsTest, VolatilityOfAnotherSecurityIsAlignedWithTheOwnBars) {
  chart.bars = MakeBars(Values(7, 1.0));
  std::vector<tag_HISDAT> other = MakeBars({10, 11, 10.5, 12, 11.5, 13, 12.5});
  other.erase(other.begin() + 5);  // day 6 is missing
  host.bars[kUnderlying] = other;
  // The window runs over the bars that the other security has. Day 6 stays empty on the chart, and
  // day 7 takes the last five of these six closes, reaching back over the gap to 11.
  const double closes[] = {10, 11, 10.5, 12, 11.5, 12.5};
  EXPECT_THAT(Calc("VOLATILITY(5,'if2406')"),
              AreValues({E, E, E, E, HistoricalVolatility(closes, 5), E,
                         HistoricalVolatility(closes + 1, 5)}));
  // The formula writes the code in lower case, but the host is asked for it in upper case.
  EXPECT_THAT(BarRequests(), testing::ElementsAre(Request(kUnderlying, 1)));
}

TEST_F(OptionsTest, ImpliedVolatilityRecoversTheSigmaOfThePrices) {
  for (const bool put : {false, true}) {
    items[3] = put ? 2 : 0;
    PriceAt(0.3, put);
    // The third argument is the sigma from which the search starts. With it no history is needed,
    // so even the first bar has a value.
    const Values given = Calc("IMPLIEDVOLATILITY(5,5,0.5)");
    ASSERT_EQ(given.size(), 6u);
    for (const double sigma : given) EXPECT_NEAR(sigma, 0.3, 1e-4) << put;
    // From the underlying's historical volatility, which the first four bars lack.
    const Values historical = Calc("IMPLIEDVOLATILITY(5,5)");
    EXPECT_THAT(Values(historical.begin(), historical.begin() + 4), AreValues({E, E, E, E}));
    EXPECT_NEAR(historical[4], 0.3, 1e-4);
    EXPECT_NEAR(historical[5], 0.3, 1e-4);
  }
  // With a given start one request is enough; without it the history is requested first, with flag
  // 1, and then the bars with flag 0. The loop runs both formulas twice, which makes six requests.
  EXPECT_THAT(BarRequests(),
              testing::ElementsAre(Request(kUnderlying, 0), Request(kUnderlying, 1),
                                   Request(kUnderlying, 0), Request(kUnderlying, 0),
                                   Request(kUnderlying, 1), Request(kUnderlying, 0)));
  // Four calculations, each of which asks for the same six terms once and in this order, not once
  // for every bar.
  EXPECT_THAT(OptionItems(), testing::ElementsAre(0, 3, 1, 4, 7, 6, 0, 3, 1, 4, 7, 6, 0, 3, 1, 4, 7,
                                                  6, 0, 3, 1, 4, 7, 6));
}

TEST_F(OptionsTest, GreekValuesByType) {
  using Greek = double (*)(bool, bool, double, double, double, double, double);
  // Types below 1 count as delta and types above 5 as rho. A fraction such as 7.2 is accepted as
  // well.
  const std::pair<const char*, Greek> kCases[] = {
      {"-3", OptionDelta}, {"0", OptionDelta}, {"1", OptionDelta}, {"2", OptionGamma},
      {"3", OptionTheta},  {"4", OptionVega},  {"5", OptionRho},   {"7.2", OptionRho},
  };
  for (const auto& [type, greek] : kCases) {
    Values expected;
    for (int bar = 0; bar < 6; ++bar) {
      expected.push_back(greek(false, false, kSpots[bar], 40, 0.25, 0.05, YearsOf(bar)));
    }
    EXPECT_THAT(Calc(std::string("OPTIONGREEKVALUE(5,5,") + type + ",0.25)"), AreValues(expected))
        << type;
  }
  PriceAt(0.3);
  Values historical = {E, E, E, E};
  for (const int bar : {4, 5}) {
    // Bar 4 uses spots 0 to 4 and bar 5 uses spots 1 to 5. Earlier bars lack five closes and stay
    // empty.
    const double sigma = HistoricalVolatility(kSpots.data() + bar - 4, 5);
    historical.push_back(OptionVega(false, false, kSpots[bar], 40, sigma, 0.05, YearsOf(bar)));
  }
  EXPECT_THAT(Calc("OPTIONGREEKVALUE(5,5,4)"), AreValues(historical));
}

// Without an answer from the host the option is a call on a spot with a strike of 1. The second
// row shows that any value but 0, here 7, makes a put, and the third that -1 makes an option on a
// future.
TEST_F(OptionsTest, TermsThatTheHostLeavesOutKeepTheirPresets) {
  const double t = YearsOf(0);
  const struct {
    std::map<int, double> items;
    double delta;  // of the first bar, at sigma 0.25 and the rate 5 percent
  } kCases[] = {
      {{{6, 20240131}}, OptionDelta(false, false, 40, 1.0, 0.25, 0.05, t)},
      {{{6, 20240131}, {3, 7}}, OptionDelta(true, false, 40, 1.0, 0.25, 0.05, t)},
      {{{6, 20240131}, {1, -1}, {kStrikeItem, 41}},
       OptionDelta(false, true, 40, 41, 0.25, 0.05, t)},
  };
  for (const auto& [given, delta] : kCases) {
    items = given;
    EXPECT_NEAR(Calc("OPTIONGREEKVALUE(5,5,1,0.25)")[0], delta, 1e-12);
  }
  // An answer of 0 gives no value, whatever the host wrote.
  items = {{6, 20240131}};
  // A copy of the fixture's handler, because host.query is replaced below and the new handlers
  // pass the other items on to it.
  const FakeHost::QueryHandler answers = host.query;
  host.query = [&answers](int category, int item, const FakeHost::QueryArgs& args) {
    if (category == QUERY_OPTION && item == kStrikeItem) {
      *reinterpret_cast<double*>(args[2]) = 99;
      return 0;
    }
    return answers(category, item, args);
  };
  EXPECT_NEAR(Calc("OPTIONGREEKVALUE(5,5,1,0.25)")[0],
              OptionDelta(false, false, 40, 1.0, 0.25, 0.05, t), 1e-12);
  // An answer without a written value leaves the preset. Rho tells a strike of 1 from none.
  host.query = [&answers](int category, int item, const FakeHost::QueryArgs& args) {
    return category == QUERY_OPTION && item == kStrikeItem ? 1 : answers(category, item, args);
  };
  // Delta would not do: at a spot of 40 and a strike of 1 it is practically 1, which is also the
  // fixed result for a strike of 0. Rho is 0 for such a strike and above 0 for a strike of 1.
  EXPECT_NEAR(Calc("OPTIONGREEKVALUE(5,5,5,0.25)")[0],
              OptionRho(false, false, 40, 1.0, 0.25, 0.05, t), 1e-12);
}

TEST_F(OptionsTest, NoOptionOrNoExpiryGivesNoValues) {
  const char* const kFormulas[] = {"IMPLIEDVOLATILITY(5,5)", "IMPLIEDVOLATILITY(5,5,0.2)",
                                   "OPTIONGREEKVALUE(5,5,1)", "OPTIONGREEKVALUE(5,5,1,0.2)"};
  // The first round has no underlying, the second has one but no expiry date.
  for (const bool isOption : {false, true}) {
    if (isOption) {
      underlying = kUnderlying;
      items.erase(6);
    } else {
      underlying.reset();
    }
    for (const char* formula : kFormulas) {
      EXPECT_THAT(Calc(formula), AreValues(Values(6, E))) << formula;
    }
  }
  // The terms are settled before any bars are requested, so a security without usable terms costs
  // no request.
  EXPECT_THAT(BarRequests(), testing::IsEmpty());
}

TEST_F(OptionsTest, TheUnderlyingsCodeIsEndedWithinItsBuffer) {
  host.query = [](int category, int item, const FakeHost::QueryArgs& args) {
    if (category != QUERY_OPTION || (item != 0 && item != 6)) return 0;
    // Fills the whole buffer and leaves no terminating zero. The reader has to end the text
    // itself, which cuts the code to 1023 characters.
    if (item == 0) std::memset(reinterpret_cast<char*>(args[2]), 'A', 1024);
    if (item == 6) *reinterpret_cast<int*>(args[2]) = 20240131;
    return 1;
  };
  EXPECT_THAT(Calc("OPTIONGREEKVALUE(5,5,1,0.2)"), AreValues(Values(6, E)));
  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_EQ(host.requests[0].code, std::string(1023, 'A'));
}

TEST_F(OptionsTest, YearsToExpiryCountNoLeapDayAndAtLeastOneDay) {
  chart.bars = MakeBars({1, 1, 1, 1}, 59);  // 28 February to 2 March 2024
  // The underlying needs the same starting day as the chart, since its bars are matched to the
  // chart's by date.
  host.bars[kUnderlying] = MakeBars({40, 41, 42, 43}, 59);
  items[6] = 20240301;
  // The leap day counts like 28 February, one day before the expiry, and the expiry day adds one,
  // so both have 2 days. The bar after the expiry still has 1, which keeps t above 0.
  const double kYears[] = {2 / 365.0, 2 / 365.0, 1 / 365.0, 1 / 365.0};
  Values expected;
  for (int bar = 0; bar < 4; ++bar) {
    expected.push_back(OptionVega(false, false, 40 + bar, 40, 0.25, 0.05, kYears[bar]));
  }
  EXPECT_THAT(Calc("OPTIONGREEKVALUE(5,5,4,0.25)"), AreValues(expected));
}

TEST_F(OptionsTest, HostsThatAnswerNothingGiveEmptyCells) {
  // Overrides nothing, so each request meets the default answer of the base class.
  struct SilentHost final : CDataHost {};
  SilentHost silent;
  const char* const kFormulas[] = {
      "VOLATILITY(5)",           "VOLATILITY(5,'IF2406')",      "IMPLIEDVOLATILITY(5,5)",
      "OPTIONGREEKVALUE(5,5,1)", "OPTIONGREEKVALUE(5,5,1,0.2)", "BONDYIELD",
  };
  // No host, a host with default answers, and the fake host claiming a negative count of bars and
  // then none.
  const std::pair<CDataHost*, std::optional<int>> kHosts[] = {
      {nullptr, {}}, {&silent, {}}, {&host, -3}, {&host, 0}};
  for (const auto& [given, claimed] : kHosts) {
    chart.host = given;
    host.claimedCount = claimed;
    // The own bars are on offer, so for VOLATILITY(5) on the fake host it is the claimed count
    // alone that leaves the cells empty.
    host.bars["600000"] = chart.bars;
    for (const char* formula : kFormulas) {
      EXPECT_THAT(Calc(formula), AreValues(Values(6, E))) << formula;
    }
  }
}

// The host claims more bars than the buffer holds; the count is cut to the buffer.
TEST_F(OptionsTest, AnAbsurdBarCountIsCutToTheBuffer) {
  PriceAt(0.3);
  const Values expected = Calc("IMPLIEDVOLATILITY(5,5)");
  // Far more than any buffer here holds. Taking the claim at its word would read past the end of
  // the bars.
  host.claimedCount = 1 << 30;
  EXPECT_THAT(Calc("IMPLIEDVOLATILITY(5,5)"), AreValues(expected));
  EXPECT_EQ(host.requests.back().capacity, kTestCapacity);
}

TEST_F(OptionsTest, AnUpdateGivesWhatAFullCalculationGives) {
  PriceAt(0.3);
  // A rate or a window of each bar is read on the last bar, for all bars.
  const char* const kFormulas[] = {"IMPLIEDVOLATILITY(5,5)",  "IMPLIEDVOLATILITY(5,5,0.5)",
                                   "IMPLIEDVOLATILITY(5,C)",  "IMPLIEDVOLATILITY(C+3,5)",
                                   "OPTIONGREEKVALUE(5,5,4)", "OPTIONGREEKVALUE(5,C,4)",
                                   "VOLATILITY(5,'IF2406')"};
  for (const char* formula : kFormulas) {
    const std::string text = std::string("R:") + formula + ";";
    // The previous formula took the last bar of the underlying away and changed the last close, so
    // both are set back first.
    host.bars[kUnderlying] = MakeBars(kSpots);
    chart.bars.back().close = 1;
    ASSERT_TRUE(chart.Calc(text));
    // A new price, then an underlying whose last bar is gone.
    for (const bool lost : {false, true}) {
      chart.bars.back().close = lost ? 2.8 : 2.6;
      if (lost) host.bars[kUnderlying].pop_back();
      ASSERT_TRUE(chart.Update(text));
      // Kept before the full calculation replaces the line.
      const Values updated = chart.LastLine();
      ASSERT_TRUE(chart.Calc(text));
      EXPECT_THAT(updated, AreValues(chart.LastLine())) << formula << lost;
      // Makes sure that the comparison above is not merely between empty cells: the last bar has a
      // value as long as the underlying has one.
      EXPECT_EQ(updated.back() == E, lost) << formula;
    }
  }
}

TEST_F(OptionsTest, BondYieldOfEachClose) {
  chart.bars = MakeBars({90, 95, 100});
  tag_BONDINFO& bond = host.bonds["600000"];
  bond.faceValue = 100;
  bond.termDays = 730;
  // A bond without coupons: 730 days are two years, so the yield is the square root of face value
  // over price, less 1. A close of 90 gives about 0.054, and a close at face value gives 0.
  EXPECT_THAT(Calc("BONDYIELD"),
              AreValues({std::sqrt(100 / 90.0) - 1, std::sqrt(100 / 95.0) - 1, 0}));
  bond.yieldMode = 1;
  const Values fixed = Calc("BONDYIELD");
  EXPECT_NEAR(fixed[2], 0.03, 2e-7);
  // The expected value needs no bond at all, so in this mode the terms set above play no part.
  EXPECT_NEAR(fixed[0], FixedBondYield(nullptr, 90), 1e-15);
  // The bars' dates with the full year: a coupon bond that starts on the second bar.
  bond = {};
  bond.valueDate = 20240102, bond.maturityDate = 20290102;
  bond.faceValue = 100, bond.couponRate = 4, bond.interestType = 2, bond.paymentsPerYear = 2;
  const Values dated = Calc("BONDYIELD");
  // Before its value date the bond yields 0, which is a value and not an empty cell.
  EXPECT_EQ(dated[0], 0);
  EXPECT_EQ(dated[1], BondYield(&bond, 95, 20240102));
  // A price of 95 is below the face value, so the yield must exceed the coupon of 4 percent.
  EXPECT_GT(dated[1], 0.04);
  // One request for each of the three calculations, not one for each bar.
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "GetBondInfo 1 600000"), 3);

  chart.bars.back().close = 99;
  ASSERT_TRUE(chart.Update("R:BONDYIELD;"));
  // The update has to use the date of the last bar, 3 January, together with its new close.
  EXPECT_EQ(chart.LastLine()[2], BondYield(&bond, 99, 20240103));
  // This ends the life of the entry that bond refers to, so bond must not be used from here on.
  host.bonds.clear();
  EXPECT_THAT(Calc("BONDYIELD"), AreValues({E, E, E}));
}

}  // namespace
}  // namespace tovmir
