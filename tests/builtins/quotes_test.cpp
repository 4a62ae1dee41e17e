// The host's snapshot of a security, and its fund flow.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

// NumberOf turns an empty value into this number, so the tables can list E beside ordinary
// results.
constexpr double E = kEmpty;

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// A host whose finance record is longer than the fields that the library reads.
class LongFinanceHost final : public CDataHost {
 public:
  int TOVMIR_STDCALL GetFinanceInfo(uint16_t, const char*, tag_FINANCEINFO* finance) override {
    double fields[24];
    // Field n, counted from 1, holds n, so FINANCE(8) must read 8. The copy is 24 doubles long
    // whatever the size of tag_FINANCEINFO, so the caller's buffer needs room beyond that type.
    for (int field = 0; field < 24; ++field) fields[field] = field + 1;
    std::memcpy(static_cast<void*>(finance), fields, sizeof fields);
    return 1;
  }
};

// A host that claims a number of fund-flow records, writes none, and aligns nothing.
class ClaimingHost final : public CDataHost {
 public:
  int TOVMIR_STDCALL GetFundFlowData(uint16_t, const char*, uint16_t, uint32_t, tag_FLZJDATA*,
                                     int* count, void*, tag_INDEXINFO*) override {
    *count = claimed;
    // Reports success although the records were left untouched.
    return 1;
  }
  int TOVMIR_STDCALL AlignData(const void*, int, int, uint16_t, void*, int otherCount, int,
                               uint16_t, int) override {
    // Keeps the count that the library passes on after its own limits, which may differ from the
    // claimed one.
    aligned = otherCount;
    return 0;
  }

  int claimed = 0;
  // -1 means that AlignData was not called; 0 is a result that a test expects.
  int aligned = -1;
};

class QuotesTest : public LibraryTest {
 protected:
  // The fake host is the default. A test that needs another sets chart.host itself, and all of
  // them are declared before chart so that they outlive it.
  QuotesTest() { chart.host = &host; }

  // The value of the formula's variable Q, tag and all.
  _qxvalue ValueOf(const std::string& expression) {
    // Q is assigned and not drawn, so it is read from the formula's variables with its type
    // intact. R gives the formula a line to draw.
    if (!chart.Calc("Q:=" + expression + "; R:C;")) {
      // Records the failure and goes on, as a function that returns a value cannot use a fatal
      // assertion.
      ADD_FAILURE() << "does not compile: " << expression;
      return {};
    }
    return chart.Formula().m_pMain->m_variables.at("Q").value.Value();
  }

  double NumberOf(const std::string& expression) {
    const _qxvalue value = ValueOf(expression);
    // Emptiness is tested first, because an empty value converts to 0 and would pass for a real
    // zero.
    return value.IsEmpty() ? E : value.ToDouble();
  }

  FakeHost host;
  LongFinanceHost longFinance;
  ClaimingHost claiming;
  Chart chart;
};

tag_DYNAINFO MakeQuote() {
  // The levels of the book that are not set stay zero, so sums over ten levels reduce to the first
  // and the last.
  tag_DYNAINFO q{};
  q.referencePrice = 10, q.previousClose = 9;
  q.open = 10.2, q.high = 11, q.low = 9.5, q.last = 10.8;
  q.volume = 2000, q.field9 = 9.9, q.amount = 21000, q.averagePrice = 10.4;
  q.field22 = 22.5, q.field23 = 23.5, q.field24 = 24.5, q.field25 = 25.5;
  q.field26 = 26.5, q.field27 = 27.5;
  q.buyVolumes[0] = 100, q.buyVolumes[9] = 4'000'000'000u;  // beyond a signed 32-bit number
  q.sellVolumes[0] = 300, q.sellVolumes[9] = 50;
  // These prices are exact in binary, so going from float to double does not change them.
  q.buyPrices[0] = 10.75f, q.buyPrices[9] = 10.5f;
  q.sellPrices[0] = 10.8125f, q.sellPrices[9] = 11.25f;
  return q;
}

TEST_F(QuotesTest, EachQuoteFieldIsADouble) {
  host.quotes["600000"] = MakeQuote();
  // 100 + 4,000,000,000 bought against 300 + 50 sold, a sum that a signed 32-bit number would turn
  // negative.
  const double buy = 4'000'000'100.0;
  const double sell = 350;
  // Field 12 is last less reference, 10.8 - 10 = 0.8, and 14 the same in per cent, 8. Field 13 is
  // the range in per cent of the reference, (11 - 9.5) / 10 * 100 = 15. The book takes ten numbers
  // for each group: buy volumes from 41, buy prices from 51, sell volumes from 61, sell prices
  // from 71.
  const std::pair<int, double> kCases[] = {
      {2, 10},          {3, 9},        {4, 10.2},   {5, 11},
      {6, 9.5},         {7, 10.8},     {8, 2000},   {9, 9.9},
      {10, 21000},      {11, 10.4},    {12, 0.8},   {13, 15},
      {14, 8},          {22, 22.5},    {23, 23.5},  {24, 24.5},
      {25, 25.5},       {26, 26.5},    {27, 27.5},  {41, 100},
      {50, 4e9},        {51, 10.75},   {60, 10.5},  {61, 300},
      {70, 50},         {71, 10.8125}, {80, 11.25}, {15, (buy - sell) / (buy + sell) * 100},
      {16, buy - sell},
  };
  for (const auto& [n, expected] : kCases) {
    const _qxvalue value = ValueOf("DYNAINFO(" + std::to_string(n) + ")");
    EXPECT_TRUE(value.IsDouble()) << n;
    EXPECT_NEAR(value.ToDouble(), expected, 1e-9) << n;
  }
  // Numbers between and beyond the groups have no field, and the text '7' is not read as the
  // number 7.
  for (const char* n : {"0", "1", "18", "20", "21", "28", "35", "40", "81", "-3", "'7'"}) {
    EXPECT_TRUE(ValueOf(std::string("DYNAINFO(") + n + ")").IsEmpty()) << n;
  }
  EXPECT_THAT(host.calls, Contains("GetDynaQuote 1 600000"));
}

TEST_F(QuotesTest, DerivedQuoteFieldsGuardTheirDivisions) {
  struct Case {
    const char* what;
    std::function<void(tag_DYNAINFO&)> change;
    int n;
    double expected;
  };
  // Without a usable reference price the previous close is the base: (10.8 - 9) / 9 * 100 = 20. A
  // price of 5e-9 counts as none, so field 12 is 10.8 - 9 = 1.8. A missing average is amount by
  // volume, 21000 / 2000 = 10.5, which needs a volume of at least 1: 0.5 gives E. An empty book
  // leaves field 15 nothing to divide by, while the difference in 16 is a plain 0.
  const Case kCases[] = {
      {"no reference price", [](auto& q) { q.referencePrice = 0; }, 14, (10.8 - 9) / 9 * 100},
      {"a reference price below the tolerance", [](auto& q) { q.referencePrice = 5e-9; }, 12, 1.8},
      {"no base", [](auto& q) { q.referencePrice = q.previousClose = 0; }, 12, E},
      {"no base", [](auto& q) { q.referencePrice = q.previousClose = 0; }, 13, E},
      {"no base", [](auto& q) { q.referencePrice = q.previousClose = 0; }, 14, E},
      {"a negative average", [](auto& q) { q.averagePrice = -3; }, 11, -3},
      {"no average", [](auto& q) { q.averagePrice = 0; }, 11, 21000.0 / 2000},
      {"a volume of 1", [](auto& q) { q.averagePrice = 0, q.volume = 1; }, 11, 21000},
      {"a volume of 0.5", [](auto& q) { q.averagePrice = 0, q.volume = 0.5; }, 11, E},
      {"an empty book", [](auto& q) { q = {}; }, 15, E},
      {"an empty book", [](auto& q) { q = {}; }, 16, 0},
  };
  for (const Case& row : kCases) {
    // Each row changes a fresh quote, so no change carries over into the next.
    tag_DYNAINFO quote = MakeQuote();
    row.change(quote);
    host.quotes["600000"] = quote;
    EXPECT_THAT(Values{NumberOf("DYNAINFO(" + std::to_string(row.n) + ")")},
                AreValues({row.expected}))
        << row.what << ", field " << row.n;
  }
}

TEST_F(QuotesTest, Field17SharesTheVolumeOutByTheMarketsClock) {
  tag_DYNAINFO quote = MakeQuote();
  host.quotes["600000"] = quote;
  // Only the low 16 bits of the clock count.
  host.curTimePoint = 0x10000 + 60;
  host.totalTimePoints = 0x10000 + 240;
  // The volume by field26, times the 60 points passed out of 240: 2000 / 26.5 * 60 / 240, about
  // 18.87.
  EXPECT_DOUBLE_EQ(NumberOf("DYNAINFO(17)"), 60 * 2000 / 26.5 / 240);
  EXPECT_THAT(host.calls, Contains("GetCurTimePoint 1"));

  // The low 16 bits are now 0, so there is nothing to divide by although the host's number is not
  // zero.
  host.totalTimePoints = 0x10000;
  EXPECT_EQ(NumberOf("DYNAINFO(17)"), E);

  quote.field26 = 0;
  host.quotes["600000"] = quote;
  host.totalTimePoints = 240;
  // Cleared because the runs above have logged clock calls. With field26 at 0 the result is
  // settled before the clock is asked.
  host.calls.clear();
  EXPECT_EQ(NumberOf("DYNAINFO(17)"), E);
  EXPECT_THAT(host.calls, Not(Contains(HasSubstr("TimePoint"))));
}

TEST_F(QuotesTest, ACodeIsUpperCasedAndFoundInAnyMarket) {
  tag_DYNAINFO other{};
  // Differs from the 10.8 of the own quote, so the value shows which security answered.
  other.last = 5;
  host.quotes["600000"] = MakeQuote();
  host.quotes["SZ000001"] = other;
  tag_FINANCEINFO finance{};
  finance.fields[0] = 1.5;
  host.finance["SZ000001"] = finance;

  // A given code is sought in market 65535, any market in 16 bits. An empty one, or a number,
  // means the chart's own security in market 1. The two E come from the host having no finance
  // record for 600000.
  const std::tuple<const char*, double, const char*> kCases[] = {
      {"DYNAINFO2(7,'sz000001')", 5, "GetDynaQuote 65535 SZ000001"},
      {"DYNAINFO2(7,'')", 10.8, "GetDynaQuote 1 600000"},
      {"FINANCE2(1,'Sz000001')", 1.5, "GetFinanceInfo 65535 SZ000001"},
      {"FINANCE2(1,'')", E, "GetFinanceInfo 1 600000"},
      {"FINANCE2(1,123)", E, "GetFinanceInfo 1 600000"},  // a number is no code
  };
  for (const auto& [text, expected, call] : kCases) {
    host.calls.clear();
    EXPECT_EQ(NumberOf(text), expected) << text;
    EXPECT_THAT(host.calls, Contains(call)) << text;
  }
}

TEST_F(QuotesTest, FinanceFieldsFiveAndSixArePercentages) {
  tag_FINANCEINFO finance{};
  // FINANCE counts from 1, so FINANCE(5) reads fields[4] = 5.5 and gives 550. CAPITAL gives the
  // same 650 as FINANCE(6). 0 and 9 lie outside the eight fields.
  for (int field = 0; field < 8; ++field) finance.fields[field] = field + 1.5;
  host.finance["600000"] = finance;
  const std::pair<const char*, double> kCases[] = {
      {"FINANCE(1)", 1.5}, {"FINANCE(4)", 4.5}, {"FINANCE(5)", 550}, {"FINANCE(6)", 650},
      {"FINANCE(8)", 8.5}, {"FINANCE(0)", E},   {"FINANCE(9)", E},   {"CAPITAL", 650},
  };
  for (const auto& [text, expected] : kCases) {
    const _qxvalue value = ValueOf(text);
    EXPECT_EQ(value.IsEmpty() ? E : value.ToDouble(), expected) << text;
    EXPECT_TRUE(value.IsEmpty() || value.IsDouble()) << text;
  }
  // CAPITAL takes no argument, which the compiler sees.
  EXPECT_FALSE(chart.Calc("CAPITAL(1)"));
}

TEST_F(QuotesTest, TheHostsFinanceRecordMayBeLonger) {
  chart.host = &longFinance;
  EXPECT_EQ(NumberOf("FINANCE(8)"), 8);
}

// The host's bond queries, with the texts they were given.
struct BondQuery {
  int item;
  intptr_t market;
  std::string code;
  intptr_t bondMarket;
  std::string bond;
  intptr_t last;
};

TEST_F(QuotesTest, BondFieldsHaveTheirTypes) {
  std::vector<BondQuery> asked;
  // Plays the bond database: it notes what it was asked and writes an answer whose type depends on
  // the item. The texts are copied at once, as the arguments are bare addresses.
  host.query = [&](int category, int item, const FakeHost::QueryArgs& a) {
    EXPECT_EQ(category, QUERY_BOND);
    const auto text = [](intptr_t p) { return std::string(reinterpret_cast<const char*>(p)); };
    // Item 45 has its own layout: the bond's market and code come in a[2] and a[3], and the place
    // for the answer moves from a[2] to a[4]. For other items bondMarket holds that address and
    // means nothing.
    asked.push_back({item, a[0], text(a[1]), a[2], item == 45 ? text(a[3]) : "", a[5]});
    void* const out = reinterpret_cast<void*>(item == 45 ? a[4] : a[2]);
    // The value tells the item: integers are item + 5, so item 11 gives 16, and doubles item +
    // 0.25, so item 5 gives 5.25. Item 9 returns 0, which stands for no answer.
    switch (item) {
      case 1:
        std::strcpy(static_cast<char*>(out), "T2403");
        return 1;
      case 2:
      case 3:
      case 4:
      case 10:
      case 11:
        *static_cast<int32_t*>(out) = item + 5;
        return 1;
      case 9:
        return 0;
      default:
        *static_cast<double*>(out) = item + 0.25;
        return 1;
    }
  };

  const _qxvalue text = ValueOf("BONDSINFO(1)");
  ASSERT_TRUE(text.IsText());
  EXPECT_STREQ(text.ToString(), "T2403");
  const std::tuple<const char*, _qxvalue::Tag, double> kCases[] = {
      {"BONDSINFO(2)", _qxvalue::Tag::kInt, 7},
      {"BONDSINFO(11)", _qxvalue::Tag::kInt, 16},
      {"BONDSINFO(5)", _qxvalue::Tag::kDouble, 5.25},
      {"BONDSINFO(0)", _qxvalue::Tag::kDouble, 0.25},
      {"BONDSINFO(9)", _qxvalue::Tag::kEmpty, 0},  // the host has none
      {"CONVERFACTOR('t2403')", _qxvalue::Tag::kDouble, 45.25},
  };
  for (const auto& [formula, tag, expected] : kCases) {
    const _qxvalue value = ValueOf(formula);
    EXPECT_EQ(value.GetTag(), tag) << formula;
    // Holds for the empty row as well, since an empty value converts to 0; the tag above is what
    // tells the two apart.
    EXPECT_EQ(value.ToDouble(), expected) << formula;
  }
  asked.clear();
  // Item 45 needs a second code, which BONDSINFO does not take, so it is refused before the host
  // is asked.
  EXPECT_TRUE(ValueOf("BONDSINFO(45)").IsEmpty());
  EXPECT_TRUE(asked.empty());

  // The order of these four calls is the order of the entries in asked, which the checks below
  // read by position.
  ValueOf("BONDSINFO2(3,'t2403')");
  ValueOf("BONDSINFO2(3,'')");
  ValueOf("CONVERFACTOR('')");
  ValueOf("CONVERFACTOR2('tf2403','t2403')");
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].market, -1);
  EXPECT_EQ(asked[0].code, "T2403");
  EXPECT_EQ(asked[1].market, 1);
  EXPECT_EQ(asked[1].code, "600000");
  // CONVERFACTOR asks about the chart's own security and CONVERFACTOR2 about the one it is given.
  // The bond is sought in any market, -1, even when its code is empty.
  for (const auto& [query, market, code, bond] :
       {std::tuple{asked[2], 1, "600000", ""}, std::tuple{asked[3], -1, "TF2403", "T2403"}}) {
    EXPECT_EQ(query.item, 45);
    EXPECT_EQ(query.market, market);
    EXPECT_EQ(query.code, code);
    EXPECT_EQ(query.bondMarket, -1);
    EXPECT_EQ(query.bond, bond);
    EXPECT_EQ(query.last, 0);
  }
}

TEST_F(QuotesTest, ABondTextIsEndedWhateverTheHostWrites) {
  host.query = [](int, int, const FakeHost::QueryArgs& a) {
    // Fills the 1024 bytes without a terminating zero. The text must come back with 1023
    // characters, its last byte having been made the end.
    std::memset(reinterpret_cast<char*>(a[2]), 'x', 1024);
    return 1;
  };
  const _qxvalue text = ValueOf("BONDSINFO(1)");
  EXPECT_EQ(std::strlen(text.ToString()), 1023u);
}

// Fund flow for the day, each number telling side, class and `base` apart.
tag_FLZJDATA MakeFlow(int day, int base) {
  tag_FLZJDATA flow{};
  // The day goes where tag_HISDAT has it, so that the record can be lined up with the bar of that
  // day.
  flow.time[offsetof(tag_HISDAT, day)] = static_cast<uint8_t>(day);
  for (int side = 0; side < 2; ++side) {
    for (int c = 0; c < 4; ++c) {
      // Side 1, class 2 and base 1 give 121, so the three numbers are 121, 1121.25 and 2121.5, and
      // a wrong side, class or column shows in the digits.
      const int digits = 100 * side + 10 * c + base;
      flow.sides[side][c] = {digits, 1000 + digits + 0.25, 2000 + digits + 0.5};
    }
  }
  return flow;
}

TEST_F(QuotesTest, FlzjReadsAClassOfASide) {
  // The second bar has none.
  host.fundFlow["600000"] = {MakeFlow(1, 1), MakeFlow(3, 3)};
  struct Case {
    const char* formula;
    Values expected;
    bool isCount;
  };
  // C chooses the number: 0 the one above 1000, 1 the one above 2000, anything else the count.
  // FLZJ(1,2,1) on day 1 is 2000 + 121 + 0.5 = 2121.5. 0.4 is cut to 0, and texts count as 0.
  const Case kCases[] = {
      {"FLZJ(0,0,0)", {1001.25, E, 1003.25}, false},
      {"FLZJ(1,2,1)", {2121.5, E, 2123.5}, false},
      {"FLZJ(-4,7,0)", {1131.25, E, 1133.25}, false},  // any A but 0 is side 1; B at most 3
      {"FLZJ(0,-2,2)", {1, E, 3}, true},               // B at least 0; C beyond 1: the count
      {"FLZJ(0.4,1,-1)", {11, E, 13}, true},
      {"FLZJ('a','b','c')", {1001.25, E, 1003.25}, false},
  };
  for (const Case& row : kCases) {
    ASSERT_TRUE(chart.Calc(row.formula));
    EXPECT_THAT(chart.Line(), AreValues(row.expected)) << row.formula;
    // Bar 1 is left out, since it has no record and its value is empty.
    for (const int bar : {0, 2}) {
      EXPECT_EQ(chart.out[0].values[bar].IsInt(), row.isCount) << row.formula;
    }
  }
  EXPECT_THAT(host.calls,
              Contains("GetFundFlowData 1 600000 " + std::to_string(chart.period) + " -1"));
}

tag_FLZJDATA MakeNetFlow(int day, double in0, double in1, double out0, double out1) {
  // Classes 2 and 3 keep the numbers of MakeFlow, which differ between the sides, so a net that
  // took them in would come out wrong.
  tag_FLZJDATA flow = MakeFlow(day, 0);
  flow.sides[0][0].secondQuantity = in0;
  flow.sides[0][1].secondQuantity = in1;
  flow.sides[1][0].secondQuantity = out0;
  flow.sides[1][1].secondQuantity = out1;
  return flow;
}

TEST_F(QuotesTest, ZljzIsTheNetOfTheFirstTwoClasses) {
  // The first two classes of side 0 less those of side 1: 5 + 3 - 2 - 1 = 5 on day 1 and 7.5 +
  // 0.25 - 1 - 4 = 2.75 on day 3. Day 2 has no record and stays empty.
  host.fundFlow["600000"] = {MakeNetFlow(1, 5, 3, 2, 1), MakeNetFlow(3, 7.5, 0.25, 1, 4)};
  host.fundFlow["SH600001"] = {MakeNetFlow(2, 1, 1, 4, 0)};
  const std::tuple<const char*, Values, const char*> kCases[] = {
      {"ZLJZ", {5, E, 2.75}, "GetFundFlowData 1 600000 "},
      {"ZLJZ2('')", {5, E, 2.75}, "GetFundFlowData 1 600000 "},
      {"ZLJZ2('sh600001')", {E, -2, E}, "GetFundFlowData 65535 SH600001 "},
  };
  for (const auto& [formula, expected, call] : kCases) {
    host.calls.clear();
    ASSERT_TRUE(chart.Calc(formula));
    EXPECT_THAT(chart.Line(), AreValues(expected)) << formula;
    EXPECT_THAT(host.calls, Contains(call + std::to_string(chart.period) + " -1")) << formula;
  }
}

TEST_F(QuotesTest, AnUpdateTakesTheWholeFundFlowAgain) {
  host.fundFlow["600000"] = {MakeFlow(1, 1), MakeFlow(2, 2), MakeFlow(3, 3)};
  ASSERT_TRUE(chart.Calc("FLZJ(0,0,2)"));
  // Day 2 is gone and the others have new numbers. An update that took just the last bar would
  // keep the 1 and the 2 of the first run.
  host.fundFlow["600000"] = {MakeFlow(1, 4), MakeFlow(3, 5)};
  ASSERT_TRUE(chart.Update("FLZJ(0,0,2)"));
  EXPECT_THAT(chart.Line(), AreValues({4, E, 5}));
}

TEST_F(QuotesTest, TheFundFlowCountIsHeldToTheBuffer) {
  // Leaves its records in the buffer that the next request gets.
  host.fundFlow["600000"] = {MakeFlow(1, 1), MakeFlow(2, 2), MakeFlow(3, 3)};
  ASSERT_TRUE(chart.Calc("ZLJZ"));
  chart.host = &claiming;
  // A claim of 2^30 records is cut to the buffer's capacity and one of -5 raised to 0, before the
  // count reaches AlignData.
  for (const auto& [claimed, aligned] : {std::pair{1 << 30, kTestCapacity}, {-5, 0}}) {
    claiming.claimed = claimed;
    ASSERT_TRUE(chart.Calc("ZLJZ; FLZJ(0,0,0);"));
    EXPECT_EQ(claiming.aligned, aligned);
    // Records that the host does not line up, and not what another security left.
    EXPECT_THAT(chart.Line(0), AreValues({E, E, E}));
    EXPECT_THAT(chart.Line(1), AreValues({E, E, E}));
  }
}

TEST_F(QuotesTest, WithoutAnswersEveryWordIsEmpty) {
  class Silent final : public CDataHost {
  } silent;
  const std::string formula =
      "Q1:DYNAINFO(7); Q2:DYNAINFO2(7,'X'); Q3:FINANCE(1); Q4:CAPITAL; Q5:BONDSINFO(2); "
      "Q6:BONDSINFO(1); Q7:CONVERFACTOR('T'); Q8:FLZJ(0,0,0); Q9:ZLJZ; Q10:ZLJZ2('X');";
  // The second chart has no bars at all: its lines must be empty in length, and the calculation
  // must still succeed.
  for (const Values& closes : {Values{1, 2, 3}, Values{}}) {
    // The base class's defaults, a fake host that was given no data, and no host: a missing answer
    // is an empty value and not a failed run.
    for (CDataHost* other : std::initializer_list<CDataHost*>{&silent, &host, nullptr}) {
      Chart empty(closes);
      empty.host = other;
      ASSERT_TRUE(empty.Calc(formula));
      for (int line = 0; line < empty.lineCount; ++line) {
        EXPECT_THAT(empty.Line(line), AreValues(Values(closes.size(), E))) << line;
      }
    }
  }
}

}  // namespace
}  // namespace tovmir
