#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

class BarDataTest : public LibraryTest {
 protected:
  BarDataTest() { chart.host = &host; }

  FakeHost host;
  Chart chart;
};

TEST_F(BarDataTest, EachWordReadsItsField) {
  chart.bars.resize(1);
  tag_HISDAT& bar = chart.bars[0];
  bar.open = 1, bar.high = 2, bar.low = 3, bar.close = 4, bar.volume = 5, bar.amount = 6;
  bar.turnover = 7, bar.buyVolume = 8, bar.sellVolume = 9, bar.breadth = {10, 40000};
  host.bars["000001"] = chart.bars;
  bar.missing = 1;

  const std::pair<const char*, double> kCases[] = {
      {"OPEN", 1},      {"HIGH", 2},        {"LOW", 3},       {"CLOSE", 4},
      {"VOL", 5},       {"AMOUNT", 6},      {"TURNOVER", 7},  {"BUYVOL", 8},
      {"SELLVOL", 9},   {"ADVANCE", 10},    {"DECLINE", 4e4}, {"ZBS", 10 + 4e4 * 65536},
      {"INDEXO", 1},    {"INDEXH", 2},      {"INDEXL", 3},    {"INDEXC", 4},
      {"INDEXV", 5},    {"INDEXA", 6},      {"INDEXADV", 10}, {"INDEXDEC", 4e4},
      {"DATACOUNT", 1}, {"VISBARCOUNT", 2}, {"H*10+L", 23},   {"SYSCOLOR(2.0)", 0x100002},
  };
  for (const auto& [text, value] : kCases) {
    ASSERT_TRUE(chart.Calc(text));
    EXPECT_THAT(chart.Line(), AreValues({value})) << text;
  }
  bar.settlePrice = 11.5;
  ASSERT_TRUE(chart.Calc("SETTLE"));
  EXPECT_THAT(chart.Line(), AreValues({11.5}));
}

// A full calculation reads all the prices that the formula names in one pass over the bars. Each
// line must still be its own field, over more bars than that pass takes at a time, and after a
// tick.
TEST_F(BarDataTest, ThePricesOfOneFormulaAreEachTheirOwn) {
  chart.bars = MakeBars(Values(300, 1));
  const auto set = [this](int index, double base) {
    tag_HISDAT& bar = chart.bars[index];
    bar.open = base + 0.1, bar.high = base + 0.2, bar.low = base + 0.3, bar.close = base + 0.4;
    bar.volume = base + 0.5, bar.amount = base + 0.6;
  };
  for (int i = 0; i < 300; ++i) set(i, i);
  const std::string text = "A:VOL; B:L; X:IF(C>150,AMOUNT,O); D:H; E:C;";
  const auto expectFields = [this](const char* when) {
    for (int i = 0; i < 300; ++i) {
      const tag_HISDAT& bar = chart.bars[i];
      const double expected[] = {bar.volume, bar.low, bar.close > 150 ? bar.amount : bar.open,
                                 bar.high, bar.close};
      for (int line = 0; line < 5; ++line) {
        ASSERT_EQ(chart.Line(line)[i], expected[line])
            << when << ", line " << line << ", bar " << i;
      }
    }
  };
  ASSERT_TRUE(chart.Calc(text));
  expectFields("calculated");
  set(299, 1000);
  ASSERT_TRUE(chart.Update(text));
  expectFields("after a tick");
}

TEST_F(BarDataTest, ABarIsUpEqualOrDown) {
  EXPECT_THAT(Calculate("ISUP*100+ISEQUAL*10+ISDOWN", {1.1, 1.000000001, 0.9}),
              AreValues({100, 10, 1}));
}

TEST_F(BarDataTest, TheIndexIsLoadedOnceARunAndAligned) {
  host.bars["000001"] = MakeBars({20, 30, 40}, 2);
  ASSERT_TRUE(chart.Calc("INDEXC+C; INDEXH;"));
  EXPECT_THAT(chart.Line(), AreValues({kEmpty, 22, 33}));
  EXPECT_EQ(host.requests.size(), 1u);

  host.bars["000001"] = MakeBars({10, 50});
  ASSERT_TRUE(chart.Update("INDEXC+C; INDEXH;"));
  EXPECT_THAT(chart.Line(), AreValues({11, 52, kEmpty}));
}

TEST_F(BarDataTest, TheMarketChoosesTheIndex) {
  for (const auto& [type, code] : {std::pair{2, "399001"}, {4, "HSI"}, {3, ""}}) {
    host.marketType = type;
    ASSERT_TRUE(chart.Calc("INDEXC"));
    EXPECT_EQ(host.requests.back().code, code);
    EXPECT_THAT(chart.Line(), AreValues(Values(3, kEmpty)));
  }
}

TEST_F(BarDataTest, ExpiryComesFromTheHost) {
  host.bars[chart.code];
  ASSERT_TRUE(chart.Calc("HISEXPDAYS; HISEXPDATE;"));
  EXPECT_THAT(chart.Line(0), AreValues({301, 302, 303}));
  EXPECT_THAT(chart.Line(1), AreValues({401, 402, 403}));
}

TEST_F(BarDataTest, AHostWithoutAnswersLeavesTheCellsEmpty) {
  class Silent final : public CDataHost {
  } silent;
  host.bars["000001"] = MakeBars({7, 8, 9});
  ASSERT_TRUE(chart.Calc("INDEXC"));
  host.claimedCount = 1 << 30;

  for (CDataHost* other : std::initializer_list<CDataHost*>{&silent, &host, nullptr}) {
    chart.host = other;
    ASSERT_TRUE(chart.Calc("INDEXC OR HISEXPDAYS; VISBARCOUNT;"));
    EXPECT_THAT(chart.Line(0), AreValues(Values(3, kEmpty)));
    EXPECT_EQ(chart.Line(1)[0], other == &host ? 2 : 3);
  }
}

}  // namespace
}  // namespace tovmir
