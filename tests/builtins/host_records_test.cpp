// Records of the host's that the host lines up with the own bars: the index's bars, the fund flow,
// another security's bars and a computed line, and an option's underlying. Own bar i stands on day
// i + 1; every other series has days 2 to 6, five records for the six own bars.
#include <cstring>

#include "engine/text.h"
#include "interface/application.h"
#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

class HostRecordsTest : public LibraryTest {
 protected:
  HostRecordsTest() : chart({1, 2, 3, 4, 5, 6}) {
    chart.host = &host;
    const std::vector<tag_HISDAT> other = MakeBars({10, 11, 12.5, 12, 13}, 2);
    host.bars["000001"] = other;  // the index of the own market
    host.bars["OTHER"] = other;
    for (const tag_HISDAT& bar : other) {
      tag_FLZJDATA flow = {};
      std::memcpy(flow.time, &bar, sizeof flow.time);
      flow.sides[0][0] = {1, 2.5, 3.5};
      host.fundFlow["600000"].push_back(flow);
      host.fundFlow["OTHER"].push_back(flow);
    }
    // The own security is an option on OTHER, at a strike of 11, until the end of January.
    host.query = [](int category, int item, const FakeHost::QueryArgs& args) {
      if (category != QUERY_OPTION) return 0;
      if (item == 0) std::strcpy(reinterpret_cast<char*>(args[2]), "OTHER");
      if (item == 4) *reinterpret_cast<double*>(args[2]) = 11;
      if (item == 6) *reinterpret_cast<int*>(args[2]) = 20240131;
      return 1;
    };
    auto record = MakeRecord("C*2;");
    SetField(record->Info().name, "TWO");
    theApp.store.InsertIndexSorted(std::move(record));
  }

  FakeHost host;
  Chart chart;
};

const char* const kFamilies[] = {
    "INDEXC",
    "BETA(C)",
    "FLZJ(0,0,1)",
    "ZLJZ",
    "ZLJZ2('OTHER')",
    "STKDATA('OTHER',0,'C')",
    "STKINDI('OTHER',0,'TWO')",
    "STKCALC('OTHER',0,'C')",
    "VOLATILITY(5,'OTHER')",
    "IMPLIEDVOLATILITY(5,5)",
    "IMPLIEDVOLATILITY(5,5,0.5)",
    "OPTIONGREEKVALUE(5,5,1)",
    "OPTIONGREEKVALUE(5,5,1,0.5)",
};

TEST_F(HostRecordsTest, TheFirstOwnBarHasNoRecord) {
  for (const char* text : kFamilies) {
    ASSERT_TRUE(chart.Calc(text)) << text;
    const Values values = chart.Line();
    ASSERT_EQ(values.size(), 6u) << text;
    EXPECT_EQ(values.front(), kEmpty) << text;
    EXPECT_NE(values.back(), kEmpty) << text;
  }
}

// Whatever the host wrote, or did not, into records that it does not line up.
TEST_F(HostRecordsTest, RecordsThatTheHostDoesNotLineUpGiveNoValues) {
  host.alignAnswer = 0;
  for (const char* text : kFamilies) {
    host.alignments = 0;
    ASSERT_TRUE(chart.Calc(text)) << text;
    EXPECT_GT(host.alignments, 0) << text;
    EXPECT_THAT(chart.Line(), AreValues(Values(6, kEmpty))) << text;
  }
}

}  // namespace
}  // namespace tovmir
