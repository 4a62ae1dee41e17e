// Signals of a remote strategy, through the test client library beside the test programs.
#include "platform/platform.h"
#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

#pragma pack(push, 1)
struct Signal {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  uint8_t flags[4];
};
#pragma pack(pop)

using Signals = std::vector<Signal>;
using SetAnswer = void(TOVMIR_CDECL*)(int result, int count, const void* records, int recordCount);
using QueryCount = int(TOVMIR_CDECL*)();
using LastQuery = const char*(TOVMIR_CDECL*)();

class RemoteTest : public LibraryTest {
 protected:
  RemoteTest() {
    // The word exists only for a host that enables trading.
    CalcInterface::UnInit();
    CalcInterface::Init(kTestCapacity, ".", ".", 0, kFeatureTrading);
    chart.host = &host;
  }

  ~RemoteTest() override { g_machineFiles.Remove(UserIni()); }

  void SetUp() override {
    // The library that the store loaded; the system gives the same one again.
    m_client = OpenModule(GetStoreLink()->HostDir() + "\\ClientPlugin.dll");
    m_setAnswer = reinterpret_cast<SetAnswer>(FindExport(m_client, "TestSetAnswer"));
    m_queryCount = reinterpret_cast<QueryCount>(FindExport(m_client, "TestQueryCount"));
    m_lastQuery = reinterpret_cast<LastQuery>(FindExport(m_client, "TestLastQuery"));
    ASSERT_TRUE(m_setAnswer && m_queryCount && m_lastQuery);
    ASSERT_TRUE(chart.Formula().m_hRemoteClient);
    Answer(1, {});
    WriteUser("alice");
  }

  static std::string UserIni() { return GetStoreLink()->HostDir() + "\\User.ini"; }

  // Empty: no file.
  static void WriteUser(const std::string& user) {
    g_machineFiles.Remove(UserIni());
    if (user.empty()) return;
    const auto file = g_machineFiles.Create(UserIni());
    ASSERT_TRUE(file && file->Write("[Nomal]\r\nUser=" + user + "\r\n") && file->Flush());
  }

  // The reported count is that of the records unless given.
  void Answer(int result, const Signals& records, std::optional<int> count = {}) {
    const int size = static_cast<int>(records.size());
    m_setAnswer(result, count.value_or(size), records.data(), size);
  }

  int Queries() const { return m_queryCount(); }
  std::string LastQueryLine() const { return m_lastQuery(); }

  FakeHost host;
  Chart chart;  // 2024-01-01 to 03, on market 1 of class 1

 private:
  Module m_client;
  SetAnswer m_setAnswer = nullptr;
  QueryCount m_queryCount = nullptr;
  LastQuery m_lastQuery = nullptr;
};

constexpr double E = kEmpty;

TEST_F(RemoteTest, EachBarTakesTheSignalsOfItsTime) {
  chart.bars = MakeBars({1, 2, 3, 4, 5});
  Answer(1, {
                {2023, 12, 31, 0, 0, 0, {1, 1, 1, 1}},  // before the bars
                {2024, 1, 1, 0, 0, 0, {1, 0, 0, 0}},    //
                {2024, 1, 2, 12, 0, 0, {1, 1, 1, 1}},   // between two of them
                {2024, 1, 3, 0, 0, 0, {0, 200, 0, 1}},  //
                {2024, 1, 5, 0, 0, 0, {1, 1, 1, 1}},    //
            });
  const std::pair<int, Values> kModes[] = {
      {0, {1, 0, 0, 0, 1}}, {1, {0, 0, 1, 0, 1}}, {2, {0, 0, 0, 0, 1}},
      {3, {0, 0, 1, 0, 1}}, {7, {1, 0, 0, 0, 1}}, {-1, {1, 0, 0, 0, 1}},
  };
  std::string text;
  for (const auto& [mode, _] : kModes) {
    // A3 is no part of a request: all share one.
    text += "REMOTETACTICS(" + std::to_string(mode) + ",'quant.example:8080','A2','A3" +
            std::to_string(mode) + "','A4');";
  }
  ASSERT_TRUE(chart.Calc(text));
  for (int line = 0; line < std::ssize(kModes); ++line) {
    EXPECT_THAT(chart.Line(line), AreValues(kModes[line].second)) << kModes[line].first;
    EXPECT_TRUE(chart.out[line].values[0].IsInt());
  }
  EXPECT_EQ(Queries(), 1);
  EXPECT_EQ(LastQueryLine(), "quant.example|8080|A2|A30|alice|A4|1|600000|7|1|5|0");

  // Each run asks again, and an update gives what a full calculation gives.
  ASSERT_TRUE(chart.Update(text));
  EXPECT_THAT(chart.Line(1), AreValues(kModes[1].second));
  EXPECT_EQ(Queries(), 2);
}

TEST_F(RemoteTest, ARequestNamesTheServerTheSecurityAndThePeriod) {
  host.parsedCodes["IF2406"] = {47, "IF2406.CFX"};
  host.marketTypes[47] = 5;
  const std::string longHost(40, 'h');
  const std::pair<std::string, std::string> kCases[] = {
      {"'10.0.0.1:99','a','b','c'", "10.0.0.1|99|a|b|alice|c|1|600000|7|1|3|0"},
      {"'10.0.0.1','a','b','c'", "10.0.0.1|0|a|b|alice|c|1|600000|7|1|3|0"},
      {"'" + longHost + ":7','','',''", std::string(31, 'h') + "|7|||alice||1|600000|7|1|3|0"},
      {"'s:1','a','b','c','IF2406',7", "s|1|a|b|alice|c|5|IF2406.CFX|8|1|3|0"},
      {"'s:1','a','b','c','XYZ',21", "s|1|a|b|alice|c|0|XYZ|7|1|3|0"},
      {"'s:1','a','b','c','',13", "s|1|a|b|alice|c|1|600000|1|1|3|0"},
      {"'s:1','a','b','c','',0", "s|1|a|b|alice|c|1|600000|7|1|3|0"},
  };
  for (const auto& [args, query] : kCases) {
    ASSERT_TRUE(chart.Calc("REMOTETACTICS(0," + args + ")")) << args;
    EXPECT_EQ(LastQueryLine(), query) << args;
  }
  EXPECT_EQ(Queries(), std::ssize(kCases));

  // Requests that differ in anything but A3 are asked apart.
  Answer(1, {});
  ASSERT_TRUE(
      chart.Calc("REMOTETACTICS(0,'s','a','b','c'); REMOTETACTICS(0,'s','a2','b','c');"
                 "REMOTETACTICS(0,'s','a','b','c2'); REMOTETACTICS(0,'s','a','b','c','',7);"
                 "REMOTETACTICS(0,'s:1','a','b','c'); REMOTETACTICS(0,'s','a','x','c','',6);"));
  EXPECT_EQ(Queries(), 5);

  // Without a data host the code stays as written, in a market of unknown class.
  chart.host = nullptr;
  ASSERT_TRUE(chart.Calc("REMOTETACTICS(0,'s:1','a','b','c','IF2406')"));
  EXPECT_EQ(LastQueryLine(), "s|1|a|b|alice|c|0|IF2406|7|1|3|0");
}

TEST_F(RemoteTest, TheUserComesFromTheHostsUserIni) {
  const std::pair<std::string, std::string> kUsers[] = {
      {"", ""},
      {"bob", "bob"},
      {std::string(70, 'u'), std::string(63, 'u')},
  };
  for (const auto& [user, sent] : kUsers) {
    WriteUser(user);
    ASSERT_TRUE(chart.Calc("REMOTETACTICS(0,'s:1','a','b','c')"));
    EXPECT_EQ(LastQueryLine(), "s|1|a|b|" + sent + "|c|1|600000|7|1|3|0") << user;
  }
}

TEST_F(RemoteTest, AClientThatDoesNotAnswerIsNotAskedAgainInTheRun) {
  Answer(0, {{2024, 1, 1, 0, 0, 0, {1, 1, 1, 1}}});
  ASSERT_TRUE(chart.Calc("REMOTETACTICS(0,'s','a','b','c'); REMOTETACTICS(1,'s','a','b','c');"));
  EXPECT_THAT(chart.Line(0), AreValues({E, E, E}));
  EXPECT_THAT(chart.Line(1), AreValues({E, E, E}));
  EXPECT_EQ(Queries(), 1);
}

TEST_F(RemoteTest, TheCountThatTheClientReportsIsLimitedToTheBars) {
  // None for the last bar: looking for it would read on beyond what the client wrote.
  const Signals signals = {
      {2024, 1, 1, 0, 0, 0, {1}}, {2024, 1, 2, 0, 0, 0, {1}}, {2024, 1, 2, 12, 0, 0, {1}}};
  const std::pair<int, Values> kCounts[] = {
      {1000000, {1, 1, 0}}, {1, {1, 0, 0}}, {0, {0, 0, 0}}, {-5, {0, 0, 0}}};
  for (const auto& [count, values] : kCounts) {
    Answer(1, signals, count);
    ASSERT_TRUE(chart.Calc("REMOTETACTICS(0,'s','a','b','c')"));
    EXPECT_THAT(chart.Line(), AreValues(values)) << count;
  }
}

TEST_F(RemoteTest, TimesCompareByTheirNumbers) {
  // The year's low byte goes from 0xFF to 0x00 here.
  chart.bars = MakeBars({1, 2});
  chart.bars[0].year = 2047, chart.bars[0].month = 12, chart.bars[0].day = 31;
  chart.bars[1].year = 2048, chart.bars[1].month = 1, chart.bars[1].day = 1;
  Answer(1, {{2047, 12, 31, 12, 0, 0, {1}}, {2048, 1, 1, 0, 0, 0, {1}}});
  ASSERT_TRUE(chart.Calc("REMOTETACTICS(0,'s','a','b','c')"));
  EXPECT_THAT(chart.Line(), AreValues({0, 1}));
}

TEST_F(RemoteTest, WithoutAClientThereIsNoValue) {
  CFormular& formula = chart.Formula();
  formula.m_remoteLibrary.destroy(formula.m_hRemoteClient);
  formula.m_hRemoteClient = nullptr;
  ASSERT_TRUE(chart.Calc("REMOTETACTICS(0,'s','a','b','c')"));
  EXPECT_THAT(chart.Line(), AreValues({E, E, E}));
  EXPECT_EQ(Queries(), 0);
}

}  // namespace
}  // namespace tovmir
