// The security and market words: what the host is asked, and what its answers give.
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

constexpr double E = kEmpty;

// "int 3", "double 0.5", "'text'" or "empty"; a subtype that does not fit the value is named.
std::string Describe(const _qxresult& result) {
  // An empty value keeps the word "empty". The suffix is added when the subtype and the value
  // disagree, so a text result without a value reads "empty of subtype string", while an empty
  // result of a number subtype reads plain "empty".
  const _qxvalue& value = result.Value();
  std::string text = "empty";
  if (value.IsInt()) {
    text = "int " + std::to_string(value.ToInt());
  } else if (value.IsDouble()) {
    // The longest text is "double " with 17 characters for a number such as -1.234567891e-300, so
    // 40 bytes hold it. Ten significant digits print a date such as 1240305 in full, without an
    // exponent.
    char number[40];
    std::snprintf(number, sizeof number, "double %.10g", value.ToDouble());
    text = number;
  } else if (value.IsText()) {
    text = "'" + std::string(value.ToString()) + "'";
  }
  const bool isText = result.subtype == Subtype::kText;
  if (isText != value.IsText()) text += isText ? " of subtype string" : " of subtype number";
  return text;
}

// The host interface passes pointers as integers. The address must hold text with a terminator;
// the copy lets a log keep it after the query has returned.
std::string TextAt(intptr_t address) { return reinterpret_cast<const char*>(address); }

// Connects one chart to one fake host. A test sets the host's answers, runs an expression as the
// variable T, and then compares both T and what the host was asked.
class MarketInfoTest : public LibraryTest {
 protected:
  MarketInfoTest() { chart.host = &host; }

  // The formula must assign T, since T is looked up by name after the calculation. The reference
  // leads into the chart's own formula, so read or copy the result before calculating again.
  const _qxresult& Variable(const std::string& formula) {
    // Gives the failure path something to refer to that outlives the call, so a formula that does
    // not compile is reported and the test goes on.
    static const _qxresult kNone;
    if (!chart.Calc(formula + " R:C;")) {
      ADD_FAILURE() << "does not compile: " << formula;
      return kNone;
    }
    return chart.Formula().m_pMain->m_variables.at("T").value;
  }

  // What T:=expression holds after a full calculation.
  std::string Run(const std::string& expression, const std::string& before = "") {
    // The text in `before` runs first, so the expression can read its variables: "X:=C/V;" and
    // "LISTSIZE(X)" become "X:=C/V; T:=LISTSIZE(X); R:C;". If `before` assigns T itself, the value
    // described is that of the later assignment.
    return Describe(Variable(before + " T:=" + expression + ";"));
  }

  // The texts of T's cells; "<none>" for a cell without one.
  std::vector<std::string> TextsOf(const std::string& expression) {
    std::vector<std::string> texts;
    // The cells belong to the chart's formula, not to a temporary, so they stay in place while the
    // loop runs. The argument string dies earlier, but nothing here refers to it.
    for (const _qxvalue& cell : Variable("T:=" + expression + ";").cells.Cells()) {
      texts.emplace_back(cell.IsText() ? cell.ToString() : "<none>");
    }
    return texts;
  }

  // The host lists `codes` for any underlying: it counts `counted`, then writes as many as it is
  // given room for, and answers that with `listed`. Each query is noted in `listings` as "market
  // code N side" and the room given, if any.
  void ListCodes(const std::vector<std::string>& codes, int counted, int listed) {
    listings.clear();
    // The handler runs long after this method has returned, so it holds copies of the codes and
    // both counts. It reaches `listings` through the fixture.
    host.query = [=, this](int category, int item, const FakeHost::QueryArgs& a) {
      if (category != QUERY_OPTION || item != 10) return 0;
      std::string line = std::to_string(a[0]) + " " + TextAt(a[1]) + " " + std::to_string(a[2]) +
                         " " + static_cast<char>(a[3]);
      // A null buffer marks the counting call. A length that comes with it is written into the
      // note, so that a test comparing the whole line fails.
      if (a[4] == 0) {
        listings.push_back(line + (a[5] == 0 ? "" : " length without room"));
        return counted;
      }
      listings.push_back(line + " room " + std::to_string(a[5]));
      // Both limits matter: the room protects the caller's buffer, and the number of codes
      // protects the vector. Entries lie 32 bytes apart, so a code may have at most 31 characters
      // before its terminator. Entries beyond the codes are left untouched.
      for (int index = 0; index < a[5] && index < std::ssize(codes); ++index) {
        std::strcpy(reinterpret_cast<char*>(a[4]) + 32 * index, codes[index].c_str());
      }
      // This answer is independent of how many codes were written, which lets a test return 1 for
      // three codes, 0 for a refusal, or an enormous number.
      return listed;
    };
  }

  // Declared before the chart, which keeps a pointer to it, so the host is destroyed after the
  // chart.
  FakeHost host;
  Chart chart;
  std::vector<std::string> listings;
};

tag_MARKETTIME ClockAt(int year, int month, int day, int hour, int minute, int second) {
  tag_MARKETTIME clock;
  // Seconds take the top six bits. The cast comes before the shift because 59 << 26 is 3959422976,
  // more than a signed 32-bit integer holds.
  clock.second = static_cast<uint32_t>(second) << 26;
  // From the lowest bit up: six bits of minutes, five of hours, five of days, four of months, then
  // the year. For 5 March 2024, 9:30, the parts below the year are 30, 576, 10240 and 196608.
  clock.date = minute | hour << 6 | day << 11 | month << 16 | year << 20;
  return clock;
}

TEST_F(MarketInfoTest, EachWordAsksTheHostOnceAndGivesItsAnswer) {
  host.marketType = 3;
  // Type 19 leads to market 7, whose record holds the name. The two different numbers show that
  // the second call uses the answer of the first, not the argument.
  host.marketsByType[19] = 7;
  std::strcpy(host.marketInfo[7].name, "FOREX");
  tag_MARKETINFO& own = host.marketInfo[1];
  std::strcpy(own.name, "SH");
  own.openingTime = 570;
  own.closingTime = 900;
  host.groupName = "BANKS";
  host.groupId = 881;
  host.stockNames = {{"600000", "PUFA"}, {"SZ000001", "PINGAN"}};
  host.isContract = 1;
  host.stockType = 12;
  // The value exceeds 16 bits on purpose: TIMEPOINT must give the low half, 240, not 65776.
  host.curTimePoint = 0x10000 + 240;
  host.totalTimePoints = 241;
  host.marketStatus = 2;
  host.marketTime[1] = ClockAt(2024, 3, 5, 9, 30, 15);

  // `calls` is the complete list in order, so an extra or repeated call fails the row, and an
  // empty list means that the host is not asked at all.
  struct Case {
    const char* expression;
    const char* expected;
    std::vector<std::string> calls;
  };
  // A code given as text is put in upper case and asked with market 65535, while an empty one
  // means the chart's own security for GETNAMEBYCODE but no question at all for ISCONTRACT. The
  // argument 18.99999999999 must reach the host as 19, so cutting off the fraction would fail.
  // MARKETDATE counts years from 1900: (2024 - 1900) * 10000 + 3 * 100 + 5 is 1240305.
  const Case kCases[] = {
      {"GETMARKETID", "int 3", {"GetMarketType 1"}},
      {"GETMARKETNAME(19)", "'FOREX'", {"GetMarketByType 19", "GetMarketInfo 7"}},
      {"GETMARKETNAME(18.99999999999)", "'FOREX'", {"GetMarketByType 19", "GetMarketInfo 7"}},
      {"GETGROUPID", "int 881", {"GetGroupInfo 1 600000"}},
      {"GETGROUPNAME", "'BANKS'", {"GetGroupInfo 1 600000"}},
      {"GETTRADEUNIT", "int 1", {}},
      {"GETCODE", "'600000'", {}},
      {"GETNAME", "'PUFA'", {"GetStockName 1 600000"}},
      {"GETNAMEBYCODE('sz000001')", "'PINGAN'", {"GetStockName 65535 SZ000001"}},
      {"GETNAMEBYCODE('')", "'PUFA'", {"GetStockName 1 600000"}},
      {"GETNAMEBYCODE('x')", "empty", {"GetStockName 65535 X"}},
      {"DATAPERIOD", "int 6", {}},
      {"ISCONTRACT('if')", "int 1", {"IsContract 1 600000 IF"}},
      {"ISSTOCK('a')", "int 1", {"IsContract 1 600000 A"}},
      {"ISCONTRACT('')", "empty", {}},
      {"ISCONTRACT(5)", "empty", {}},
      {"STKTYPE", "int 12", {"GetStockType 1 600000"}},
      {"MARKETDATE", "double 1240305", {"GetMarketTime 1"}},
      {"MARKETTIME", "double 93015", {"GetMarketTime 1"}},
      {"TIMEPOINT", "int 240", {"GetCurTimePoint 1"}},
      {"TOTALPOINT", "int 241", {"GetTotalTimePoints 1"}},
      {"OPENTIME", "int 570", {"GetMarketInfo 1"}},
      {"CLOSETIME", "int 900", {"GetMarketInfo 1"}},
      {"MARKETSTATUS", "int 2", {"GetMarketStatus 1"}},
  };
  for (const Case& row : kCases) {
    // The host appends to its log, so without this a row would also see the calls of the rows
    // before it.
    host.calls.clear();
    EXPECT_EQ(Run(row.expression), row.expected) << row.expression;
    EXPECT_EQ(host.calls, row.calls) << row.expression;
  }
}

TEST_F(MarketInfoTest, TheMarketClockEndsADayAndACentury) {
  // The year part grows from two digits to three: 99 * 10000 + 1231 is 991231, and the next day is
  // 100 * 10000 + 101. Midnight must come out as the number 0, not as an empty value.
  host.marketTime[1] = ClockAt(1999, 12, 31, 23, 59, 59);
  EXPECT_EQ(Run("MARKETDATE"), "double 991231");
  EXPECT_EQ(Run("MARKETTIME"), "double 235959");
  host.marketTime[1] = ClockAt(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(Run("MARKETDATE"), "double 1000101");
  EXPECT_EQ(Run("MARKETTIME"), "double 0");
}

TEST_F(MarketInfoTest, DataPeriodNamesThePeriodOfTheBars) {
  // The last two rows lie outside the known periods and must give the same number as one minute.
  const std::pair<uint16_t, const char*> kCases[] = {
      {kPeriodDay, "int 6"},       {kPeriod1Minute, "int 1"},
      {kPeriod3Minutes, "int 13"}, {kPeriodWeek, "int 7"},
      {kPeriodYear, "int 9"},      {kPeriod240Minutes, "int 16"},
      {kPeriodCount, "int 1"},     {19, "int 1"},
  };
  for (const auto& [period, expected] : kCases) {
    chart.period = period;
    EXPECT_EQ(Run("DATAPERIOD"), expected) << period;
  }
}

TEST_F(MarketInfoTest, WhatTheHostDoesNotAnswerStaysEmpty) {
  // Overrides nothing, so the answers are the defaults of the base class.
  class Silent final : public CDataHost {
  } silent;
  // What a host that answers nothing gives, and what no host gives.
  const std::tuple<const char*, const char*, const char*> kCases[] = {
      {"GETMARKETID", "int 0", "empty"},
      // The market record is read whatever the answer; it was zeroed.
      {"GETMARKETNAME(1)", "''", "empty"},
      {"OPENTIME", "int 0", "empty"},
      {"CLOSETIME", "int 0", "empty"},
      {"GETGROUPID", "empty", "empty"},
      {"GETGROUPNAME", "empty", "empty"},
      {"GETTRADEUNIT", "int 1", "int 1"},
      {"GETCODE", "'600000'", "'600000'"},
      {"GETNAME", "empty", "empty"},
      {"GETNAMEBYCODE('A')", "empty", "empty"},
      {"DATAPERIOD", "int 6", "int 6"},
      {"ISCONTRACT('A')", "int 0", "empty"},
      {"STKTYPE", "int 0", "empty"},
      {"EXPIREDDATE('A')", "empty", "empty"},
      {"DAYSTOEXPIRED('')", "empty", "empty"},
      {"RISKFREERATE", "empty", "empty"},
      {"FINDOPTION('A', 1, 1, 1)", "empty", "empty"},
      {"VOLMULTIPLIER", "empty", "empty"},
      {"PRICEPRECISION('A')", "empty", "empty"},
      {"REFVIXCODE", "empty of subtype string", "empty of subtype string"},
      {"MARKETDATE", "empty", "empty"},
      {"MARKETTIME", "empty", "empty"},
      {"TIMEPOINT", "int 0", "empty"},
      {"TOTALPOINT", "int 0", "empty"},
      {"MARKETSTATUS", "int 0", "empty"},
      {"OPTIONINFO(1)", "empty", "empty"},
      {"OPTIONINFO(2)", "empty", "empty"},
      {"OPTIONINFO2(5, 'A')", "empty", "empty"},
      {"LISTSIZE(OPTIONLIST('A', 1, 1))", "int 0", "int 0"},
  };
  for (const auto& [expression, silently, withoutHost] : kCases) {
    chart.host = &silent;
    EXPECT_EQ(Run(expression), silently) << expression;
    // Comes second in each round, so the chart is left without a host rather than with a pointer
    // to the local one.
    chart.host = nullptr;
    EXPECT_EQ(Run(expression), withoutHost) << expression;
  }
}

// Each query as "category item market code", and further what the item takes.
class QueryLog {
 public:
  // The handler holds the address of this log, so the log must stay in place while formulas run.
  // `answer` has to be set before the first query that is logged.
  explicit QueryLog(FakeHost& host) {
    host.query = [this](int category, int item, const FakeHost::QueryArgs& a) {
      // View queries are refused and left out of the log, so the expected lines hold what the
      // tested word asked.
      if (category == QUERY_VIEW) return 0;
      std::string line = std::to_string(category) + " " + std::to_string(item);
      // A rate query carries its out pointer in the first argument, so there is no market or code
      // to read there.
      if (category != QUERY_RATE) line += " " + std::to_string(a[0]) + " " + TextAt(a[1]);
      // This item passes the strike by address in the fifth argument and the buffer for the found
      // code in the sixth.
      if (category == QUERY_OPTION && item == 9) {
        char strike[32];
        std::snprintf(strike, sizeof strike, "%g", *reinterpret_cast<const double*>(a[4]));
        line += " " + std::to_string(a[2]) + " " + static_cast<char>(a[3]) + " " + strike;
      }
      // The out value is read before `answer` can overwrite it. A row can therefore expect "preset
      // 1" in the query and 10 as the result.
      if (category == QUERY_CONTRACT) {
        line += " preset " + std::to_string(*reinterpret_cast<int*>(a[2]));
      }
      lines.push_back(line);
      return answer(category, item, a);
    };
  }

  FakeHost::QueryHandler answer;
  std::vector<std::string> lines;
};

TEST_F(MarketInfoTest, QueriesCarryTheSecurityAndGiveTheirOutValue) {
  QueryLog log(host);
  log.answer = [](int category, int item, const FakeHost::QueryArgs& a) {
    switch (category) {
      case QUERY_EXPIRY:
        *reinterpret_cast<int*>(a[2]) = item == 2 ? 1240315 : 10;
        return 1;
      case QUERY_RATE:
        *reinterpret_cast<double*>(a[0]) = 1.75;
        return 1;
      case QUERY_CONTRACT:
        *reinterpret_cast<int*>(a[2]) = item == 0 ? 10 : 3;
        return 1;
      case QUERY_OPTION:
        // The find query takes its buffer in the sixth argument, the reference code query in the
        // third.
        std::strcpy(reinterpret_cast<char*>(item == 9 ? a[5] : a[2]), item == 9 ? "10002" : "VIX");
        return 1;
      default:
        return 0;
    }
  };

  struct Case {
    const char* expression;
    const char* expected;
    const char* query;
  };
  // A named code goes out in upper case with market -1, an empty or absent one as the chart's
  // security in market 1. The month 2.99999999999 is asked as 3, and the side is P for 1 and C for
  // 0.
  const Case kCases[] = {
      {"EXPIREDDATE('io2403')", "int 1240315", "2 2 -1 IO2403"},
      {"DAYSTOEXPIRED('')", "int 10", "2 1 1 600000"},
      {"RISKFREERATE", "double 1.75", "4 0"},
      {"FINDOPTION('510050', 2, 1, 2.5)", "'10002'", "3 9 -1 510050 2 P 2.5"},
      {"FINDOPTION('', 2.99999999999, 0, 3)", "'10002'", "3 9 1 600000 3 C 3"},
      {"VOLMULTIPLIER", "int 10", "5 0 1 600000 preset 1"},
      {"VOLMULTIPLIER('ag')", "int 10", "5 0 -1 AG preset 1"},
      {"PRICEPRECISION('')", "int 3", "5 1 1 600000 preset 2"},
      {"REFVIXCODE('510050')", "'VIX'", "3 11 -1 510050"},
      {"REFVIXCODE", "'VIX'", "3 11 1 600000"},
  };
  for (const Case& row : kCases) {
    log.lines.clear();
    EXPECT_EQ(Run(row.expression), row.expected) << row.expression;
    EXPECT_EQ(log.lines, std::vector<std::string>{row.query}) << row.expression;
  }
}

TEST_F(MarketInfoTest, TheContractWordsKeepTheirPresetsWhenTheHostWritesNothing) {
  // Reports success without touching the out value, so the result is whatever the word stored
  // there before asking.
  host.query = [](int category, int, const FakeHost::QueryArgs&) {
    return category == QUERY_CONTRACT ? 1 : 0;
  };
  EXPECT_EQ(Run("VOLMULTIPLIER"), "int 1");
  EXPECT_EQ(Run("PRICEPRECISION('ag')"), "int 2");
}

TEST_F(MarketInfoTest, OptionFieldsAskTheirItemsAndNoneThatHoldsAnotherKindOfAnswer) {
  QueryLog log(host);
  log.answer = [](int category, int item, const FakeHost::QueryArgs& a) {
    if (category != QUERY_OPTION) return 0;
    // The kind written must match the kind the word reads for that item: text for 0, integers for
    // 1 to 3 and 6 to 8, doubles for the others.
    if (item == 0) {
      std::strcpy(reinterpret_cast<char*>(a[2]), "TERMS");
    } else if ((item >= 1 && item <= 3) || (item >= 6 && item <= 8)) {
      *reinterpret_cast<int*>(a[2]) = 100 + item;
    } else {
      *reinterpret_cast<double*>(a[2]) = item + 0.5;
    }
    return 1;
  };

  struct Case {
    const char* expression;
    const char* expected;
    std::vector<std::string> queries;
  };
  // Fields 1 to 9 ask the item one below, so field 5 asks item 4 and gives 4.5. Fields 12 and -1
  // are passed on as they stand. An empty query list shows that the word gave up before asking.
  const Case kCases[] = {
      {"OPTIONINFO(1)", "'TERMS'", {"3 0 1 600000"}},
      {"OPTIONINFO(2)", "int 101", {"3 1 1 600000"}},
      {"OPTIONINFO(4)", "int 103", {"3 3 1 600000"}},
      {"OPTIONINFO(5)", "double 4.5", {"3 4 1 600000"}},
      {"OPTIONINFO(6)", "double 5.5", {"3 5 1 600000"}},
      {"OPTIONINFO(7)", "int 106", {"3 6 1 600000"}},
      {"OPTIONINFO(9)", "int 108", {"3 8 1 600000"}},
      {"OPTIONINFO(12)", "double 12.5", {"3 12 1 600000"}},
      {"OPTIONINFO(-1)", "double -0.5", {"3 -1 1 600000"}},
      {"OPTIONINFO2(3, 'io2403')", "int 102", {"3 2 -1 IO2403"}},
      {"OPTIONINFO2(1, '')", "'TERMS'", {"3 0 1 600000"}},
      // The text of the terms, the list and the reference code have answers of their own kind.
      {"OPTIONINFO(0)", "empty", {}},
      {"OPTIONINFO(10)", "empty", {}},
      {"OPTIONINFO2(11, 'A')", "empty", {}},
  };
  for (const Case& row : kCases) {
    log.lines.clear();
    EXPECT_EQ(Run(row.expression), row.expected) << row.expression;
    EXPECT_EQ(log.lines, row.queries) << row.expression;
  }
}

// Fills every buffer to its end, without a terminator, and a market record beyond its known size.
class Flooding final : public CDataHost {
 public:
  int TOVMIR_STDCALL GetMarketInfo(uint16_t, tag_MARKETINFO* info) override {
    // Writes twice the record's size, so a caller has to provide at least that much room.
    std::memset(info, 'M', 2 * sizeof(tag_MARKETINFO));
    return 1;
  }
  int TOVMIR_STDCALL GetStockName(uint16_t, const char*, char* name) override {
    std::memset(name, 'N', 52);
    return 1;
  }
  int TOVMIR_STDCALL GetGroupInfo(uint16_t, const char*, char* name, int*) override {
    std::memset(name, 'G', 52);
    return 1;
  }
  int TOVMIR_STDCALL QueryInfo(int category, int item, intptr_t, intptr_t, intptr_t third, intptr_t,
                               intptr_t fifth, intptr_t sixth) override {
    if (category != QUERY_OPTION) return 0;
    switch (item) {
      case 0:
        std::memset(reinterpret_cast<char*>(third), 'T', 1024);
        return 1;
      case 9:
        std::memset(reinterpret_cast<char*>(sixth), 'F', 32);
        return 1;
      case 10:
        // Counts two entries first. The sixth argument of the second call is a number of entries,
        // not bytes, so room for 2 means 64 bytes filled.
        if (fifth == 0) return 2;
        std::memset(reinterpret_cast<char*>(fifth), 'L', 32 * sixth);
        return 1;
      case 11:
        std::memset(reinterpret_cast<char*>(third), 'R', 24);
        return 1;
      default:
        return 0;
    }
  }
};

TEST_F(MarketInfoTest, HostTextsEndWithinTheirBuffers) {
  Flooding flooding;
  chart.host = &flooding;
  const std::pair<const char*, std::string> kCases[] = {
      {"GETNAME", std::string(52, 'N')},         {"GETNAMEBYCODE('A')", std::string(52, 'N')},
      {"GETGROUPNAME", std::string(52, 'G')},    {"GETMARKETNAME(1)", std::string(32, 'M')},
      {"OPTIONINFO(1)", std::string(1024, 'T')}, {"FINDOPTION('A', 1, 1, 1)", std::string(32, 'F')},
      {"REFVIXCODE", std::string(24, 'R')},
  };
  for (const auto& [expression, text] : kCases) {
    // The expected length is the full buffer: a shorter text would mean a lost character, a longer
    // one a read past the end.
    EXPECT_EQ(Run(expression), "'" + text + "'") << expression;
  }
  // The opening time is two bytes that both hold 'M', which is 77 * 256 + 77 = 19789.
  EXPECT_EQ(Run("OPENTIME"), "int " + std::to_string('M' * 257));
  // The entries touch one another without a terminator, so each must be cut at 32 characters
  // instead of running on into the next.
  EXPECT_EQ(TextsOf("OPTIONLIST('A', 1, 1)"),
            (std::vector<std::string>{std::string(32, 'L'), std::string(32, 'L'), "<none>"}));
}

TEST_F(MarketInfoTest, OptionListGivesTheCodesThatTheHostCounts) {
  // The second answer is 1 although three codes are written; all three must still appear, because
  // the first answer sets the size.
  ListCodes({"10001", "10002", "10003"}, 3, 1);
  EXPECT_EQ(TextsOf("OPTIONLIST('510050', 2.99999999999, 1)"),
            (std::vector<std::string>{"10001", "10002", "10003"}));
  EXPECT_EQ(listings, (std::vector<std::string>{"-1 510050 3 P", "-1 510050 3 P room 3"}));
  EXPECT_EQ(Variable("T:=OPTIONLIST('510050', 3, 1);").subtype, Subtype::kText);

  // The calculation that checked the subtype has added its own queries to the notes.
  listings.clear();
  EXPECT_EQ(Run("LISTSIZE(OPTIONLIST('', 1, 0.5))"), "int 3");
  EXPECT_EQ(listings, (std::vector<std::string>{"1 600000 1 C", "1 600000 1 C room 3"}));

  ListCodes({"10001", "10002"}, 2, 1);
  // The variable holds a cell a bar at least; those beyond the list are empty.
  EXPECT_EQ(TextsOf("OPTIONLIST('510050', 1, 1)"),
            (std::vector<std::string>{"10001", "10002", "<none>"}));
  // T is replaced by its own size. The chart's third cell is empty and must not be counted.
  EXPECT_EQ(Run("LISTSIZE(T)", "T:=OPTIONLIST('510050', 1, 1);"), "int 2");
}

TEST_F(MarketInfoTest, OptionListWithoutOptionsIsEmpty) {
  // A count of zero or below ends the word after one query. With a count of 2 the list is asked
  // for, and the refusal then leaves it empty. The first pair is spelled out because it gives the
  // list its element type.
  for (const auto& [counted, listed] : {std::pair{0, 1}, {-5, 1}, {2, 0}}) {
    ListCodes({"10001", "10002"}, counted, listed);
    EXPECT_EQ(Run("LISTSIZE(OPTIONLIST('510050', 1, 1))"), "int 0") << counted << " " << listed;
    EXPECT_EQ(listings.size(), counted > 0 ? 2u : 1u);
  }
}

TEST_F(MarketInfoTest, OptionListReadsNoMoreThanASensibleFirstCount) {
  // The second answer cannot widen the list.
  ListCodes({"10001", "10002", "10003"}, 2, 1 << 30);
  EXPECT_EQ(Run("LISTSIZE(OPTIONLIST('510050', 1, 1))"), "int 2");

  // Nor can an absurd first one make us give the host that much room.
  ListCodes(std::vector<std::string>(1 << 16, "1"), 1 << 30, 1);
  // At 32 bytes an entry, a count of 1 << 30 would need 32 GiB. The host has 65536 codes, more
  // than the room allowed below, so it can fill every entry it is offered.
  const std::string size = Run("LISTSIZE(OPTIONLIST('510050', 1, 1))");
  // Stops the test here on failure, since the second note is read next.
  ASSERT_EQ(listings.size(), 2u);
  // The room is the last number of the note; std::stoi skips the space in front of it.
  const int room = std::stoi(listings[1].substr(listings[1].rfind(' ')));
  EXPECT_GE(room, 1000);  // more than an underlying really lists
  EXPECT_LT(room, 1 << 16);
  EXPECT_EQ(size, "int " + std::to_string(room));
}

TEST_F(MarketInfoTest, ListSizeCountsUpToTheLastCellThatHoldsAValue) {
  // A gap before the last value counts: a lone value in the second cell gives 2, not 1.
  const std::pair<Values, const char*> kCases[] = {
      {{1, 2, 3, 4, 5}, "int 5"},
      {{1, 2, E, E, E}, "int 2"},
      {{E, 1, E, E, E}, "int 2"},
      {{E, E, E}, "int 0"},
  };
  for (const auto& [closes, expected] : kCases) {
    chart.bars = MakeBars(closes);
    EXPECT_EQ(Run("LISTSIZE(X)", "X:=C/V;"), expected) << closes.size();
  }
  chart.bars = MakeBars({1, 2});
  // A single value is not a list, so its size is 0 whatever the number of bars.
  EXPECT_EQ(Run("LISTSIZE(5)"), "int 0");
  EXPECT_EQ(Run("LISTSIZE('A')"), "int 0");
}

}  // namespace
}  // namespace tovmir
