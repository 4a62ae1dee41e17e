// Currency and weight conversion.
#include <cmath>
#include <limits>
#include <string>

#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

constexpr double E = kEmpty;
// The number that the fake host answers for market type 19. The quotes must then be asked for in
// this market, as the recorded call "GetDynaQuote 12 EURUSD" shows.
constexpr int kForexMarket = 12;

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// It overrides nothing, so every request gets the default answer of CDataHost.
class Silent final : public CDataHost {};

class CurrencyTest : public LibraryTest {
 protected:
  CurrencyTest() {
    chart.host = &host;
    host.marketsByType[19] = kForexMarket;
    // EURUSD gives dollars for a euro, but USDJPY yen for a dollar. The conversion has to multiply
    // by one kind and divide by the other.
    const std::pair<const char*, double> kPrices[] = {
        {"USDCNY", 7.2},  {"EURUSD", 1.1},  {"USDJPY", 150}, {"GBPUSD", 1.25}, {"USDCHF", 0.9},
        {"USDCAD", 1.35}, {"AUDUSD", 0.65}, {"USDHKD", 7.8}, {"NZDUSD", 0.6},
    };
    for (const auto& [code, price] : kPrices) SetPrice(code, price);
  }

  void SetPrice(const char* code, double price) {
    tag_DYNAINFO quote{};
    quote.last = price;
    host.quotes[code] = quote;
  }

  // The formula's value and whether it is a double; an empty value is no double.
  std::pair<double, bool> ValueOf(const std::string& expression) {
    // Q is read from the formula's variables, where the type of the value can be seen. R only
    // gives the formula a line of output.
    if (!chart.Calc("Q:=" + expression + "; R:C;")) {
      // ASSERT can't be used in a function that returns a value, so the failure is added by hand
      // and an empty value returned.
      ADD_FAILURE() << "does not compile: " << expression;
      return {E, false};
    }
    const _qxvalue value = chart.Formula().m_pMain->m_variables.at("Q").value.Value();
    return {value.IsEmpty() ? E : value.ToDouble(), value.IsDouble()};
  }

  FakeHost host;
  Silent silent;
  Chart chart;
};

TEST_F(CurrencyTest, RatesComeFromTheDollarPairs) {
  // Every rate goes through the dollar. One euro is 1.1 dollars, and each of those 7.2 yuan, so
  // FXTORMB(2) is 7.92. FXTOFX(4,3) turns a pound into 1.25 dollars and these into 187.5 yen.
  const std::pair<const char*, double> kCases[] = {
      {"FXTORMB(2)", 1.1 * 7.2},   {"RMBTOFX(2)", 1 / (1.1 * 7.2)},   {"FXTORMB(1)", 7.2},
      {"FXTORMB(0)", 1},           {"FXTOFX(3,4)", (1 / 1.25) / 150},  // pounds for a yen
      {"FXTOFX(4,3)", 150 * 1.25}, {"FXTOFX(5,6)", 1.35 / 0.9},       {"FXTOFX(7,8)", 7.8 * 0.65},
      {"FXTOUSD(9)", 0.6},         {"FXTOUSD(0)", 1 / 7.2},           {"FXTOUSD(1)", 1},
      {"FXTOFX(1,1)", 1},
  };
  for (const auto& [formula, expected] : kCases) {
    const auto [value, isDouble] = ValueOf(formula);
    EXPECT_NEAR(value, expected, 1e-12) << formula;
    EXPECT_TRUE(isDouble) << formula;
  }
  EXPECT_THAT(host.calls, Contains("GetMarketByType 19"));
  EXPECT_THAT(host.calls, Contains("GetDynaQuote 12 EURUSD"));
}

TEST_F(CurrencyTest, TheDollarNeedsNoQuote) {
  // The record of calls is cleared for each formula, so that only its own requests count.
  for (const char* formula : {"FXTOUSD(1)", "FXTOFX(1,1)"}) {
    host.calls.clear();
    EXPECT_EQ(ValueOf(formula).first, 1) << formula;
    EXPECT_THAT(host.calls, Not(Contains(HasSubstr("GetDynaQuote")))) << formula;
  }
}

TEST_F(CurrencyTest, OnlyAnIntegerCurrencyNumberCounts) {
  // The compiler takes only single constants here.
  for (const char* formula : {"FXTORMB(2.0)", "FXTORMB(10)", "RMBTOFX(10)", "FXTOFX(2,10)",
                              "FXTOFX(10,1)", "FXTOUSD('1')"}) {
    // Currency numbers run from 0 to 9, so 10 has no rate. The double 2.0 and a text are refused
    // although they could be read as a number.
    EXPECT_EQ(ValueOf(formula).first, E) << formula;
  }
}

// The issue settles what the text leaves open: without a usable quote there is no factor.
TEST_F(CurrencyTest, AMissingOrZeroQuoteGivesNoValue) {
  const double kNoPrices[] = {0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
  for (const char* pair : {"EURUSD", "USDCNY"}) {
    for (const double price : kNoPrices) {
      SetPrice(pair, price);
      EXPECT_EQ(ValueOf("FXTORMB(2)").first, E) << pair << " at " << price;
      // Euro to dollar needs only EURUSD, so it loses its value with that pair and keeps it when
      // USDCNY is the bad one.
      EXPECT_EQ(ValueOf("FXTOFX(2,1)").first == E, pair[0] == 'E') << pair << " at " << price;
    }
    host.quotes.erase(pair);
    EXPECT_EQ(ValueOf("FXTORMB(2)").first, E) << pair << " not quoted";
    // A usable price again, so that the next pair is tested with only its own quote missing.
    SetPrice(pair, 1);
  }
}

TEST_F(CurrencyTest, WithoutAHostThereIsNoRate) {
  chart.host = &silent;
  EXPECT_EQ(ValueOf("FXTORMB(2)").first, E);
  chart.host = nullptr;
  EXPECT_EQ(ValueOf("FXTORMB(2)").first, E);
}

TEST_F(CurrencyTest, WeightsConvertByUnitNumber) {
  // The unit must be an integer from 0 to 2: 1 is pounds and 2 ounces to the kilogram. Even the
  // factor 1 of unit 0 comes as a double.
  const std::pair<const char*, double> kCases[] = {
      {"KGTOUNIT(0)", 1}, {"KGTOUNIT(1)", 2.20462},     {"KGTOUNIT(2)", 35.2739},
      {"KGTOUNIT(3)", E}, {"KGTOUNIT(-1)", E},          {"KGTOUNIT(1.0)", E},
      {"UNITTOKG(0)", 1}, {"UNITTOKG(1)", 1 / 2.20462}, {"UNITTOKG(2)", 1 / 35.2739},
      {"UNITTOKG(3)", E}, {"UNITTOKG('2')", E},
  };
  for (const auto& [formula, expected] : kCases) {
    const auto [value, isDouble] = ValueOf(formula);
    EXPECT_DOUBLE_EQ(value, expected) << formula;
    EXPECT_EQ(isDouble, expected != E) << formula;
  }
  // Weights need no quotes, so they convert without a host as well.
  chart.host = nullptr;
  EXPECT_DOUBLE_EQ(ValueOf("KGTOUNIT(1)").first, 2.20462);
}

}  // namespace
}  // namespace tovmir
