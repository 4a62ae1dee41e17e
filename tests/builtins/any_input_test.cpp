// Every built-in, given anything at all, computes without harm: no read past a series, no overflow,
// no trap. The sanitizers of the native build turn any of these into a failure.
#include <climits>
#include <cstring>
#include <set>

#include "engine/func_table.h"
#include "support/chart.h"
#include "tovmir/trade_host.h"

namespace tovmir {
namespace {

// With the trading words, which exist only when the host asks for them.
class AnyInputTest : public LibraryTest {
 protected:
  AnyInputTest() {
    CalcInterface::UnInit();
    CalcInterface::Init(kTestCapacity, ".", ".", 0, kFeatureTrading);
  }
};

// Fills what it is given, up to the size that its record has, with bytes that end no text and make
// no sensible number, and claims every count there could be.
class AbsurdHost final : public CDataHost {
 public:
  int TOVMIR_STDCALL GetMarketInfo(uint16_t, tag_MARKETINFO* info) override { return Fill(info); }
  int TOVMIR_STDCALL GetStockName(uint16_t, const char*, char* name) override {
    return Fill(name, kNameSize);
  }
  int TOVMIR_STDCALL GetHisData(uint16_t, const char*, uint16_t, uint32_t, tag_HISDAT*, int* count,
                                void*, tag_INDEXINFO*, int) override {
    return Claim(count);
  }
  int TOVMIR_STDCALL GetFundFlowData(uint16_t, const char*, uint16_t, uint32_t, tag_FLZJDATA*,
                                     int* count, void*, tag_INDEXINFO*) override {
    return Claim(count);
  }
  int TOVMIR_STDCALL GetDynaQuote(uint16_t, const char*, tag_DYNAINFO* quote) override {
    return Fill(quote);
  }
  int TOVMIR_STDCALL GetFinanceInfo(uint16_t, const char*, tag_FINANCEINFO* finance) override {
    return Fill(finance);
  }
  int TOVMIR_STDCALL GetCapitalData(uint16_t, const char*, tag_CAPITALINFO*, int* count) override {
    return Claim(count);
  }
  int TOVMIR_STDCALL GetMarketTime(uint16_t, tag_MARKETTIME* time) override { return Fill(time); }
  int TOVMIR_STDCALL GetMarketStatus(uint16_t) override { return INT_MIN; }
  int TOVMIR_STDCALL GetGroupInfo(uint16_t, const char*, char* name, int* id) override {
    *id = INT_MIN;
    return Fill(name, kNameSize);
  }
  int TOVMIR_STDCALL GetTotalTimePoints(uint16_t) override { return -1; }
  int TOVMIR_STDCALL GetCurTimePoint(uint16_t) override { return INT_MAX; }
  // Every own bar has an other record, at an index far beyond the other bars.
  int TOVMIR_STDCALL AlignData(const void*, int ownCount, int, uint16_t, void* other, int, int size,
                               uint16_t, int) override {
    auto* const records = static_cast<char*>(other);
    for (int i = 0; i < ownCount; ++i) {
      tag_HISDAT head;
      std::memset(&head, 0xFF, sizeof head);
      head.missing = 0;
      std::memcpy(records + i * size, &head, offsetof(tag_HISDAT, open));
    }
    return 1;
  }
  int TOVMIR_STDCALL GetMarketType(uint16_t) override { return INT_MAX; }
  int TOVMIR_STDCALL GetMarketByType(int) override { return -1; }
  int TOVMIR_STDCALL ParseCode(const char*, int* market, char* code, int) override {
    *market = INT_MIN;
    return Fill(code, kCodeSize);
  }
  int TOVMIR_STDCALL IsContract(uint16_t, const char*, const char*) override { return INT_MIN; }
  int TOVMIR_STDCALL GetStockType(uint16_t, const char*) override { return INT_MAX; }
  int TOVMIR_STDCALL GetBondInfo(uint16_t, const char*, tag_BONDINFO* bond) override {
    return Fill(bond);
  }
  // Its out values keep what the library put there; a list has every count there could be.
  int TOVMIR_STDCALL QueryInfo(int category, int item, intptr_t, intptr_t, intptr_t, intptr_t,
                               intptr_t, intptr_t) override {
    constexpr int kList = 10;
    return category == QUERY_OPTION && item == kList ? INT_MAX : 1;
  }

 private:
  static constexpr size_t kNameSize = 52;
  static constexpr size_t kCodeSize = 32;

  static int Fill(void* out, size_t size) {
    std::memset(out, 0xFF, size);
    return 1;
  }
  template <class Record>
  static int Fill(Record* out) {
    return Fill(out, sizeof(Record));
  }
  static int Claim(int* count) {
    *count = INT_MAX;
    return 1;
  }
};

// An account that answers everything, with bytes that mean nothing.
class AbsurdTradeHost final : public CTradeHost {
 public:
  int TOVMIR_STDCALL GetPosition(tag_POSITIONINFO* position) override {
    std::memset(position, 0xFF, sizeof *position);
    return 1;
  }
  int TOVMIR_STDCALL GetAccountInfo(int, tag_ACCOUNTINFO* account) override {
    std::memset(account, 0xFF, sizeof *account);
    return 1;
  }
  int TOVMIR_STDCALL PlaceOrder(const char*, int, int, int, double, int, int, int, uint32_t, int,
                                int) override {
    return INT_MIN;
  }
  int TOVMIR_STDCALL DeleteOrder(int) override { return INT_MAX; }
  int TOVMIR_STDCALL GetOrderStatus(int, tag_ORDERINFO* order) override {
    std::memset(order, 0xFF, sizeof *order);
    return 1;
  }
};

constexpr double E = kEmpty;

// Series with gaps, numbers at the edges of their range, texts and nothing.
const char* const kArguments[] = {"X",     "N",      "0",   "-1",  "2147483647",
                                  "1E300", "-1E300", "'A'", "1/0", "X*1E300"};

// A call with `count` arguments: all the same one, or each the next of the list from `shift` on.
std::string Call(const std::string& name, int count, int shift, bool same) {
  std::string text = name + "(";
  for (int index = 0; index < count; ++index) {
    if (index > 0) text += ",";
    text += kArguments[(same ? shift : shift + index) % std::size(kArguments)];
  }
  return text + ")";
}

std::vector<std::string> CallsOf(const std::string& name, const FuncData& data) {
  if (data.maxArgs == 0) return {name};
  std::set<int> counts = {data.minArgs, std::min(data.minArgs + 1, data.maxArgs), data.maxArgs};
  std::vector<std::string> calls;
  for (const int count : counts) {
    if (count == 0) calls.push_back(name);
    for (int shift = 0; count > 0 && shift < std::ssize(kArguments); ++shift) {
      calls.push_back(Call(name, count, shift, true));
      calls.push_back(Call(name, count, shift, false));
    }
  }
  return calls;
}

// In full and in an update; a drawing also as its own statement, anything else also bar by bar, as
// a formula that reads its own earlier values is evaluated.
std::vector<std::string> FormulasOf(const std::string& call, bool drawing) {
  const std::string prefix = "X:=C/V; N:=O; ";
  if (drawing) return {prefix + call + ";"};
  return {prefix + "R:" + call + ";", prefix + "R:" + call + "+0*REF(R,1);"};
}

// Without hosts, and with hosts whose every answer is absurd.
TEST_F(AnyInputTest, EveryBuiltInTakesAnyArgumentsOnAnyBarsFromAnyHost) {
  const std::vector<Values> kBars = {{}, {5}, {E, E, E}, {E, 1, E, 3, 2e9, 4}};
  AbsurdHost host;
  AbsurdTradeHost account;
  for (const bool withHosts : {false, true}) {
    int compiled = 0;
    for (const auto& [name, id] : g_funcNameMap) {
      const FuncData& data = GetFuncData(id);
      const bool callable = data.kind == FuncKind::kFunction || data.kind == FuncKind::kDrawing ||
                            data.kind == FuncKind::kBarData || data.kind == FuncKind::kSnapshot;
      // A system function would show a box on the screen.
      if (id <= Id::kNoFunction || !data.routine || !callable) continue;
      for (const std::string& call : CallsOf(name, data)) {
        for (const std::string& text : FormulasOf(call, data.kind == FuncKind::kDrawing)) {
          for (const Values& closes : kBars) {
            SCOPED_TRACE(text + (withHosts ? " with hosts" : ""));
            Chart chart(closes);
            if (withHosts) {
              chart.host = &host;
              chart.tradeHost = &account;
            }
            if (!chart.Calc(text)) break;  // arrays and some texts do not compile; that is fine
            ++compiled;
            if (closes.empty()) continue;
            chart.bars.back().close = -chart.bars.back().close;
            ASSERT_TRUE(chart.Update(text));
            chart.bars.push_back(chart.bars.back());
            ASSERT_TRUE(chart.Update(text));
          }
        }
      }
    }
    EXPECT_GT(compiled, 10000);
  }
}

}  // namespace
}  // namespace tovmir
