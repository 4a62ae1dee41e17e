// Orders, the account, positions and order states through the host's trading interface.
#include <cstring>

#include "support/chart.h"
#include "support/fake_host.h"
#include "support/fake_trade_host.h"

namespace tovmir {
namespace {

constexpr int kOrderId = 41;

class TradingTest : public LibraryTest {
 protected:
  TradingTest() {
    // The trading words exist only for a host that enables them.
    CalcInterface::UnInit();
    CalcInterface::Init(kTestCapacity, ".", ".", 0, kFeatureTrading);
    chart.host = &host;
    chart.tradeHost = &account;
    tag_MARKETINFO shanghai = {};
    std::strcpy(shanghai.abbreviation, "SH");
    host.marketInfo[1] = shanghai;
    account.orderId = kOrderId;
    StampLastBar(chart.bars);
  }

  static void StampLastBar(std::vector<tag_HISDAT>& bars) {
    bars.back().hour = 14;
    bars.back().minute = 30;
    bars.back().second = 5;
  }

  // The last cell of the last line.
  _qxvalue Value(const std::string& text) {
    account.calls.clear();
    EXPECT_TRUE(chart.Calc(text)) << text;
    const _outputdata& line = chart.out[chart.lineCount - 1];
    return line.valueCount > 0 ? line.values[line.valueCount - 1] : _qxvalue();
  }

  FakeHost host;
  FakeTradeHost account;
  Chart chart;  // its last bar is 2024-01-03 14:30:05 with a close of 3
};

using Calls = std::vector<std::string>;

TEST_F(TradingTest, AnOrderGoesOutWhenItsConditionHoldsOnTheLastBar) {
  struct Case {
    const char* text;
    int orderId;  // the host's answer
    double value;
    Calls calls;
  };
  const Case kCases[] = {
      {"BUY(C>2,'',100,5,1)",
       kOrderId,
       kOrderId,
       {"PlaceOrder 600000.SH 100 0 0 0 1 5 0 7 20240103 143005"}},
      {"SELL(1,'IF2406',2.99999999999,0,0,C*2.5)",
       kOrderId,
       kOrderId,
       {"PlaceOrder IF2406 3 1 0 7.5 0 0 0 7 20240103 143005"}},
      {"BUY(1,'',100,0,7,C)", 0, -1, {"PlaceOrder 600000.SH 100 0 0 0 1 0 0 7 20240103 143005"}},
      // True on the earlier bars only.
      {"BUY(C<3,'',100,0,1)", kOrderId, 0, {}},
      // An order at a price needs a price, and one that is a finite number.
      {"SELL(1,'',100,0,0)", kOrderId, -1, {}},
      {"BUY(1,'',100,0,0,DRAWNULL)", kOrderId, -1, {}},
      {"BUY(1,'',100,0,0,C*1E300*1E300)", kOrderId, -1, {}},
      {"BUY(1,'',100,0,0,'3')", kOrderId, -1, {}},
      // A security that could not be found is not the chart's own.
      {"BUY(1,DRAWNULL,100,0,1)", kOrderId, -1, {}},
      {"SELL(1,FINDOPTION('510050',1,0,2.5),100,0,1)", kOrderId, -1, {}},
  };
  for (const Case& c : kCases) {
    account.orderId = c.orderId;
    const _qxvalue value = Value(c.text);
    EXPECT_TRUE(value.IsInt()) << c.text;
    EXPECT_EQ(value.ToDouble(), c.value) << c.text;
    EXPECT_EQ(account.calls, c.calls) << c.text;
  }
}

TEST_F(TradingTest, TheOwnSecurityTakesTheAbbreviationThatTheHostWrites) {
  // Filled to its end, and the field after it too: the text ends with the field.
  tag_MARKETINFO full;
  std::memset(&full, 'X', sizeof full);
  host.marketInfo[1] = full;
  Value("BUY(1,'',1,0,1)");
  EXPECT_EQ(account.calls, Calls{"PlaceOrder 600000." + std::string(35, 'X') +
                                 " 1 0 0 0 1 0 0 7 20240103 143005"});

  host.marketInfo.clear();
  Value("BUY(1,'',1,0,1)");
  EXPECT_EQ(account.calls, Calls{"PlaceOrder 600000 1 0 0 0 1 0 0 7 20240103 143005"});
}

TEST_F(TradingTest, WithoutAnInterfaceNothingIsAnswered) {
  chart.tradeHost = nullptr;
  const std::pair<const char*, double> kCases[] = {
      {"BUY(1,'',1,0,1)", -1}, {"DELETEORDER(1)", 0},   {"TOTALEQUITY", 0},
      {"BUYPOSITION('')", 0},  {"SELLAVGPRICE('')", 0}, {"AVAILBUYPOS('')", 0},
      {"ORDERSTATUS(41)", -1}, {"ACCOUNTID", kEmpty},   {"LONGMARGIN(2)", 0},
  };
  for (const auto& [text, value] : kCases) {
    ASSERT_TRUE(chart.Calc(text)) << text;
    EXPECT_THAT(chart.Line(), AreValues({value, value, value})) << text;
  }
}

// In a statement that reads its own earlier values, the statement is evaluated once for every bar;
// only the evaluation that gives the last bar its final values may send.
TEST_F(TradingTest, ASelfReferringStatementSendsOnceARun) {
  chart.bars = MakeBars(Values(300, 5));
  StampLastBar(chart.bars);
  const std::string text = "N:=REF(N,1)+BUY(C>1,'',100,0,1)+DELETEORDER(7); N;";
  account.deleteAnswer = 1;
  ASSERT_TRUE(chart.Calc(text));
  EXPECT_EQ(account.calls,
            (Calls{"PlaceOrder 600000.SH 100 0 0 0 1 0 0 7 20241026 143005", "DeleteOrder 7"}));

  // An update whose condition holds sends again, once.
  ASSERT_TRUE(chart.Update(text));
  EXPECT_EQ(account.Orders(), 2);
  EXPECT_EQ(account.calls.size(), 4u);
}

TEST_F(TradingTest, AnOrderIsDeletedWhenTheHostSaysSo) {
  for (const auto& [answer, value] : {std::pair{1, 1}, {5, 1}, {0, 0}, {-1, 0}}) {
    account.deleteAnswer = answer;
    const _qxvalue deleted = Value("DELETEORDER(41.99999999999)");
    EXPECT_TRUE(deleted.IsInt());
    EXPECT_EQ(deleted.ToInt(), value) << answer;
    EXPECT_EQ(account.calls, Calls{"DeleteOrder 42"});
  }
}

TEST_F(TradingTest, TheAccountsFiguresComeFromItsRecord) {
  tag_ACCOUNTINFO info = {};
  info.totalEquity = 1000.5;
  info.totalMargin = 200.25;
  info.currentCapital = 800.75;
  account.accounts[0] = info;
  account.accounts[3] = {7, {}, 8, {}, 9};
  const std::pair<const char*, double> kCases[] = {
      {"TOTALEQUITY", 1000.5}, {"CURRENTCAPITAL(0)", 800.75},
      {"TOTALMARGIN", 200.25}, {"TOTALEQUITY(3)", 7},
      {"TOTALMARGIN(3)", 8},   {"CURRENTCAPITAL(3)", 9},
      {"TOTALEQUITY(4)", 0},   {"LONGMARGIN", 0},
      {"SHORTMARGIN(3)", 0},
  };
  for (const auto& [text, value] : kCases) {
    const _qxvalue figure = Value(text);
    EXPECT_TRUE(figure.IsDouble()) << text;
    EXPECT_EQ(figure.ToDouble(), value) << text;
    EXPECT_EQ(account.calls.size(), 1u) << text;
  }
  EXPECT_EQ(account.calls.back(), "GetAccountInfo 3");
  EXPECT_TRUE(account.recordsZeroed);

  EXPECT_TRUE(Value("ACCOUNTID").IsEmpty());
  EXPECT_TRUE(account.calls.empty());
}

TEST_F(TradingTest, APositionIsAskedBySideAndScope) {
  account.position = tag_POSITIONINFO{};
  account.position->quantity = 500;
  account.position->unavailable = 200;
  account.position->averagePrice = 10.25;
  struct Case {
    const char* word;
    std::string call;  // code, side, 0, scope
    double value;
  };
  const Case kCases[] = {
      {"BUYAVGPRICE", "0 0 0", 10.25},       {"BUYAVGPRICEBEFORE", "0 0 1", 10.25},
      {"BUYAVGPRICETODAY", "0 0 2", 10.25},  {"BUYPOSITION", "0 0 0", 500},
      {"BUYPOSITIONBEFORE", "0 0 1", 500},   {"BUYPOSITIONTODAY", "0 0 2", 500},
      {"SELLAVGPRICE", "1 0 0", 10.25},      {"SELLAVGPRICEBEFORE", "1 0 1", 10.25},
      {"SELLAVGPRICETODAY", "1 0 2", 10.25}, {"SELLPOSITION", "1 0 0", 500},
      {"SELLPOSITIONBEFORE", "1 0 1", 500},  {"SELLPOSITIONTODAY", "1 0 2", 500},
      {"AVAILBUYPOS", "0 0 0", 300},         {"AVAILBUYPOSBEFORE", "0 0 1", 300},
      {"AVAILBUYPOSTODAY", "0 0 2", 300},    {"AVAILSELLPOS", "1 0 0", 300},
      {"AVAILSELLPOSBEFORE", "1 0 1", 300},  {"AVAILSELLPOSTODAY", "1 0 2", 300},
  };
  for (const Case& c : kCases) {
    const std::string word = c.word;
    const _qxvalue value = Value(word + "('')");
    EXPECT_EQ(value.IsInt(), word.find("PRICE") == word.npos) << word;
    EXPECT_EQ(value.ToDouble(), c.value) << word;
    EXPECT_EQ(account.calls, Calls{"GetPosition 600000.SH " + c.call}) << word;
  }

  // At most 31 bytes of a code go into the request.
  const std::string code = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  Value("BUYPOSITION('" + code + "')");
  EXPECT_EQ(account.calls, Calls{"GetPosition " + code.substr(0, 31) + " 0 0 0"});

  account.position.reset();
  for (const char* text : {"BUYAVGPRICE('')", "SELLPOSITION('')", "AVAILSELLPOS('')"}) {
    const _qxvalue value = Value(text);
    EXPECT_EQ(value.ToDouble(), 0) << text;
  }
}

TEST_F(TradingTest, AnOrdersStatusIsMinusOneUntilTheHostAnswers) {
  account.orderStatus[41] = 3;
  const _qxvalue status = Value("ORDERSTATUS(41)");
  EXPECT_TRUE(status.IsInt());
  EXPECT_EQ(status.ToInt(), 3);
  EXPECT_EQ(Value("ORDERSTATUS(40)").ToInt(), -1);
  EXPECT_EQ(account.calls, Calls{"GetOrderStatus 40"});
  EXPECT_TRUE(account.recordsZeroed);
}

TEST_F(TradingTest, TheWordsNeedTheTradingFeature) {
  CalcInterface::UnInit();
  CalcInterface::Init(kTestCapacity, ".", ".", 0, 0);
  for (const char* text : {"BUY(1,'',1,0,1)", "TOTALEQUITY", "REMOTETACTICS(0,'',0,0,0)"}) {
    EXPECT_FALSE(chart.Calc(text)) << text;
  }
  EXPECT_TRUE(account.calls.empty());
}

}  // namespace
}  // namespace tovmir
