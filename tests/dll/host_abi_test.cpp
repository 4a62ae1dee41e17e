// The calls from the real DLL into a host's two interfaces, received by a host built by hand: a
// table of plain stdcall functions, each taking the object and exactly the stack words that its
// slot's arguments fill. The slots, the argument lists and their types are written down here from
// what a host is promised, not taken from the library's headers, so that a function of those
// headers moved to another slot or given another type fails here.
//
// Each call is written down as its slot's name and its words read by the promised types, for
// example "GetHisData(33, '600519', 8, 0xc0de0042, buf, *50, ctx, rec, 0)". Its stack bytes are
// checked as well: a stdcall callee pops its arguments, and a caller that pushed another number of
// bytes puts its own stack pointer back by what it believes it pushed. After each call the
// processor single-steps the caller until the first instruction that moves its stack pointer; when
// that is the caller's `sub $n,%esp`, the pointer must be back where the arguments began.
#include <gmock/gmock.h>
#include <windows.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dll/dll_fixture.h"

namespace tovmir {
namespace {

// How a slot's words are read, one letter a word (D takes two):
//   i int, u u16 (the low half of its word), x u32, t text, o a buffer that the host fills,
//   n an int that goes in and out, d an input double, c the host's context, r the indicator
//   record, b the library's own bars, h a character, D a double, p a position request,
//   q the six words of QueryInfo, read by its category and item.
struct Slot {
  const char* name;
  const char* words;  // null: never called
};

constexpr int kDataSlotCount = 29;
constexpr Slot kDataSlots[kDataSlotCount] = {
    {"Unused0", nullptr},
    {"GetMarketInfo", "uo"},
    {"GetSysColor", "i"},
    {"Unused3", nullptr},
    {"Unused4", nullptr},
    {"GetStockName", "uto"},
    {"Unused6", nullptr},
    {"Unused7", nullptr},
    {"Unused8", nullptr},
    {"GetHisData", "utuxoncri"},
    {"GetFundFlowData", "utuxoncr"},
    {"GetDynaQuote", "uto"},
    {"GetFinanceInfo", "uto"},
    {"GetCapitalData", "uton"},
    {"GetMarketTime", "uo"},
    {"GetMarketStatus", "u"},
    {"GetGroupInfo", "utoo"},
    {"Unused17", nullptr},
    {"GetTotalTimePoints", "u"},
    {"GetCurTimePoint", "u"},
    {"Unused20", nullptr},
    {"AlignData", "biiuoiiui"},
    {"GetMarketType", "u"},
    {"GetMarketByType", "i"},
    {"ParseCode", "tooi"},
    {"IsContract", "utt"},
    {"GetStockType", "ut"},
    {"GetBondInfo", "uto"},
    {"QueryInfo", "iiqqqqqq"},
};

constexpr int kTradeSlotCount = 5;
constexpr Slot kTradeSlots[kTradeSlotCount] = {
    {"GetPosition", "p"}, {"GetAccountInfo", "io"}, {"PlaceOrder", "tiiiDiiiuii"},
    {"DeleteOrder", "i"}, {"GetOrderStatus", "io"},
};

constexpr const Slot* SlotOf(int host, int slot) {
  return host == 0 ? &kDataSlots[slot] : &kTradeSlots[slot];
}

constexpr size_t WordCount(const Slot& slot) {
  size_t count = 0;
  for (const char* kind = slot.words; kind && *kind; ++kind) count += *kind == 'D' ? 2 : 1;
  return count;
}

// The six words of QueryInfo after the category and the item.
std::string QueryWords(int category, int item) {
  switch (category) {
    case 1:
      return item == 45 ? "ititoi" : "itoiii";
    case 2:
      return item == 3 || item == 4 ? "itbioi" : "itoiii";
    case 3:
      return item == 9 ? "itihdo" : item == 10 ? "itihoi" : "itoiii";
    case 4:
      return "oiiiii";
    case 5:
      return "itniii";
    case 100:
      return "cnniii";
    default:
      return "iiiiii";
  }
}

// What the library is told.
constexpr uint16_t kMarket = 33;
constexpr char kCode[] = "600519";
constexpr uint32_t kCodeExtra = 0xC0DE0042;
constexpr uint16_t kPeriod = 8;
constexpr int kCapacity = 50;
constexpr int kBarCount = 5;
constexpr size_t kBarSize = 92;
constexpr size_t kPositionSize = 99;
int g_hostContext;

template <class T>
T Get(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

template <class T>
void Put(void* base, size_t offset, T value) {
  std::memcpy(static_cast<char*>(base) + offset, &value, sizeof value);
}

void PutText(void* base, size_t offset, const char* text) {
  std::strcpy(static_cast<char*>(base) + offset, text);
}

template <class T>
T* Pointer(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// A word that is not the pointer it should be must fail the test, not crash it.
bool Readable(uint32_t word, size_t size) {
  return word && !IsBadReadPtr(Pointer<void>(word), size);
}

// The host's bars, the week's last trading day at 14:30:15, from 1 to 29 March 2024; every record
// that the host aligns begins with the same date and time.
void PutBarTime(void* record, int bar) {
  Put<uint16_t>(record, 0, 2024);
  Put<uint8_t>(record, 2, 3);
  Put<uint8_t>(record, 3, static_cast<uint8_t>(1 + 7 * bar));
  Put<uint8_t>(record, 4, 14);
  Put<uint8_t>(record, 5, 30);
  Put<uint8_t>(record, 6, 15);
}

void PutBars(void* bars, size_t size) {
  std::memset(bars, 0, kBarCount * size);
  for (int bar = 0; bar < kBarCount; ++bar) {
    char* record = static_cast<char*>(bars) + bar * size;
    PutBarTime(record, bar);
    if (size != kBarSize) continue;
    const double close = 10.0 + bar;
    Put(record, 12, close - 0.5);
    Put(record, 20, close + 1.0);
    Put(record, 28, close - 1.0);
    Put(record, 36, close);
    Put(record, 44, 1000.0 * (bar + 1));
    Put(record, 52, 10000.0 * (bar + 1));
  }
}

// Fills a buffer of `*count` records and gives 1.
int DeliverRecords(uint32_t buffer, uint32_t count, size_t size) {
  if (!buffer || !count || *Pointer<int>(count) < kBarCount) return 0;
  PutBars(Pointer<void>(buffer), size);
  *Pointer<int>(count) = kBarCount;
  return 1;
}

bool AreOwnBars(const void* bars) {
  char expected[kBarCount * kBarSize];
  PutBars(expected, kBarSize);
  return std::memcmp(bars, expected, 7) == 0 && Get<double>(bars, 36) == Get<double>(expected, 36);
}

std::string Format(const char* format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Quoted(const char* text) { return text ? "'" + std::string(text) + "'" : "null"; }

std::string TextAt(uint32_t word) {
  if (!word) return "null";
  if (IsBadStringPtrA(Pointer<const char>(word), 64)) return Format("0x%x", word);
  return Quoted(Pointer<const char>(word));
}

std::string WordText(char kind, const uint32_t* word) {
  switch (kind) {
    case 'u':
      return std::to_string(*word & 0xFFFF);
    case 'x':
      return Format("0x%x", *word);
    case 't':
      return TextAt(*word);
    case 'o':
      return *word ? "buf" : "null";
    case 'n':
      if (!*word) return "null";
      return Readable(*word, 4) ? "*" + std::to_string(*Pointer<int>(*word))
                                : Format("0x%x", *word);
    case 'd':
      if (!*word) return "null";
      return Readable(*word, 8) ? Format("*%g", *Pointer<double>(*word)) : Format("0x%x", *word);
    case 'c':
      return Pointer<int>(*word) == &g_hostContext ? "ctx" : Format("0x%x", *word);
    case 'r':
      return *word ? "rec" : "null";
    case 'b':
      return Readable(*word, kBarSize) && AreOwnBars(Pointer<void>(*word)) ? "own"
                                                                           : Format("0x%x", *word);
    case 'h':
      return *word < 128 ? "'" + std::string(1, static_cast<char>(*word)) + "'"
                         : std::to_string(*word);
    case 'D':
      return Format("%g", std::bit_cast<double>(word[0] | uint64_t{word[1]} << 32));
    case 'p': {
      if (!Readable(*word, kPositionSize)) return Format("0x%x", *word);
      const char* position = Pointer<const char>(*word);
      const std::string code(position, strnlen(position, 32));
      return Format("{'%s', %d, %d, %d}", code.c_str(), position[32], position[33], position[34]);
    }
    default:
      return std::to_string(static_cast<int32_t>(*word));
  }
}

std::string Describe(const Slot& slot, const uint32_t* words) {
  std::string kinds = slot.words ? slot.words : "";
  if (kinds.find('q') != std::string::npos) {
    kinds = kinds.substr(0, 2) + QueryWords(static_cast<int>(words[0]), static_cast<int>(words[1]));
  }
  std::string text = std::string(slot.name) + "(";
  for (size_t k = 0; k < kinds.size(); ++k) {
    if (k) text += ", ";
    text += WordText(kinds[k], words);
    words += kinds[k] == 'D' ? 2 : 1;
  }
  return text + ")";
}

// The host's answers: something for every call that a calculation needs to go on.
uint32_t AnswerData(int slot, const uint32_t* w) {
  switch (slot) {
    case 1:  // a market's record
      PutText(Pointer<void>(w[1]), 0, "MARKET");
      PutText(Pointer<void>(w[1]), 32, "SH");
      Put<uint16_t>(Pointer<void>(w[1]), 67, 930);
      Put<uint16_t>(Pointer<void>(w[1]), 69, 1500);
      return 1;
    case 2:
      return 0x123456;
    case 5:
    case 16:  // a name, and for a group its id
      PutText(Pointer<void>(w[2]), 0, "NAME");
      if (slot == 16) *Pointer<int>(w[3]) = 12;
      return 1;
    case 9:
      return DeliverRecords(w[4], w[5], kBarSize);
    case 10:
      return DeliverRecords(w[4], w[5], 172);
    case 11:  // a quote: last price, volume and the divisor of the volume per time point
      Put(Pointer<void>(w[2]), 40, 7.0);
      Put(Pointer<void>(w[2]), 48, 100.0);
      Put(Pointer<void>(w[2]), 104, 2.0);
      return 1;
    case 12:
      Put(Pointer<void>(w[2]), 0, 1.5);
      return 1;
    case 13:
      return DeliverRecords(w[2], w[3], 35);
    case 14:  // 5 March 2024, 10:20
      Put<uint32_t>(Pointer<void>(w[1]), 4, 2024u << 20 | 3u << 16 | 5u << 11 | 10u << 6 | 20u);
      return 1;
    case 18:
      return 240;
    case 19:
      return 120;
    case 21:  // the records are those of the own bars already
      return 1;
    case 22:  // Shanghai
      return 1;
    case 23:
      return 40 + w[0];
    case 24:  // the code without its market's letters
      *Pointer<int>(w[1]) = 2;
      PutText(Pointer<void>(w[2]), 0, Pointer<const char>(w[0]) + 2);
      return 1;
    case 25:
      return 1;
    case 26:
      return 3;
    case 28:
      break;
    default:
      return 0;
  }

  // QueryInfo: an int, a double or a text where the promise says so.
  const auto category = static_cast<int>(w[0]);
  const auto item = static_cast<int>(w[1]);
  switch (category) {
    case 1:
      if (item == 45) {
        *Pointer<double>(w[6]) = 1.25;
      } else if (item == 1) {
        PutText(Pointer<void>(w[4]), 0, "BOND");
      } else if (item == 2 || item == 3 || item == 4 || item == 10 || item == 11) {
        *Pointer<int>(w[4]) = 3;
      } else {
        *Pointer<double>(w[4]) = 2.5;
      }
      return 1;
    case 2:
      if (item == 3 || item == 4) {
        for (uint32_t bar = 0; bar < w[5]; ++bar) Pointer<int>(w[6])[bar] = 30;
      } else {
        *Pointer<int>(w[4]) = 30;
      }
      return 1;
    case 3:
      if (item == 9) {
        PutText(Pointer<void>(w[7]), 0, "10001234");
      } else if (item == 10) {
        if (!w[6]) return 2;
        for (uint32_t code = 0; code < w[7] && code < 2; ++code) {
          PutText(Pointer<void>(w[6]), 32 * code, code ? "10000002" : "10000001");
        }
      } else if (item == 11) {
        PutText(Pointer<void>(w[4]), 0, "VIX");
      } else if (item == 0) {
        PutText(Pointer<void>(w[4]), 0, "510050");
      } else if (item == 6) {
        *Pointer<int>(w[4]) = 20241231;
      } else if ((item >= 1 && item <= 3) || item == 7 || item == 8) {
        *Pointer<int>(w[4]) = item == 3;
      } else {
        *Pointer<double>(w[4]) = 3.0;
      }
      return 1;
    case 4:
      *Pointer<double>(w[2]) = 2.0;
      return 1;
    case 5:
      *Pointer<int>(w[4]) = 10;
      return 1;
    default:  // the visible range: as preset
      return 1;
  }
}

uint32_t AnswerTrade(int slot, const uint32_t* w) {
  switch (slot) {
    case 0:  // a position: quantity, of it not available, average price
      Put<int32_t>(Pointer<void>(w[0]), 35, 100);
      Put<int32_t>(Pointer<void>(w[0]), 39, 10);
      Put(Pointer<void>(w[0]), 51, 5.5);
      return 1;
    case 1:
      Put(Pointer<void>(w[1]), 0, 1e6);
      return 1;
    case 2:
      return 77;
    case 3:
      return 1;
    default:
      Put<int32_t>(Pointer<void>(w[1]), 213, 3);
      return 1;
  }
}

// The stack check of one call: what the caller did to its stack pointer after the return.
enum class Stack { kUnseen, kRight, kWrong };

struct HostCall {
  int host;  // 0 data, 1 trading
  int slot;
  void* self;
  std::string text;
  Stack stack = Stack::kUnseen;
};

struct Host {
  void* const* table;
};

std::vector<HostCall> g_calls;
// The calls that the running formula should make. Only these are answered: a call whose words are
// not what they should be holds no buffers to write into.
const std::set<std::string>* g_expected = nullptr;
Host g_dataHost;
Host g_tradeHost;

// Single-stepping after a call: through the rest of the host function, then the caller's
// instructions until one of them moves the stack pointer.
struct StepWatch {
  bool active = false;
  uintptr_t argumentsBegin = 0;  // where the caller's stack pointer belongs after the call
  uintptr_t afterReturn = 0;     // the stack pointer just after the host function's return
  bool returned = false;
  uintptr_t lastEip = 0;
  int steps = 0;
  size_t call = 0;
};

StepWatch g_watch;
constexpr DWORD kTrapFlag = 0x100;
constexpr int kMaxSteps = 1000;

LONG CALLBACK OnSingleStep(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP || !g_watch.active) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  CONTEXT& context = *info->ContextRecord;
  bool done = ++g_watch.steps > kMaxSteps;
  if (!g_watch.returned) {
    g_watch.returned = context.Esp == g_watch.afterReturn;
  } else if (context.Esp != g_watch.afterReturn) {
    // A caller that cleans up after a stdcall callee does it with `sub $n,%esp`.
    const auto* code = reinterpret_cast<const uint8_t*>(g_watch.lastEip);
    if ((code[0] == 0x83 || code[0] == 0x81) && code[1] == 0xEC) {
      g_calls[g_watch.call].stack =
          context.Esp == g_watch.argumentsBegin ? Stack::kRight : Stack::kWrong;
    }
    done = true;
  }
  g_watch.lastEip = context.Eip;
  if (done) {
    g_watch.active = false;
    context.EFlags &= ~kTrapFlag;
  } else {
    context.EFlags |= kTrapFlag;
  }
  return EXCEPTION_CONTINUE_EXECUTION;
}

template <size_t>
using Word = uint32_t;

template <int HostIndex, int SlotIndex,
          class = std::make_index_sequence<WordCount(*SlotOf(HostIndex, SlotIndex))>>
struct Entry;

template <int HostIndex, int SlotIndex, size_t... I>
struct Entry<HostIndex, SlotIndex, std::index_sequence<I...>> {
  static uint32_t __stdcall Call(void* self, Word<I>... words) {
    const uint32_t list[] = {words..., 0};
    const Slot& slot = *SlotOf(HostIndex, SlotIndex);
    g_calls.push_back({HostIndex, SlotIndex, self, Describe(slot, list)});
    uint32_t answer = 0;
    if (g_expected && g_expected->contains(g_calls.back().text)) {
      answer = HostIndex == 0 ? AnswerData(SlotIndex, list) : AnswerTrade(SlotIndex, list);
    }

    // The object sits just above the return address.
    const auto returnAddress = reinterpret_cast<uintptr_t>(&self) - sizeof(void*);
    g_watch = {.active = true,
               .argumentsBegin = reinterpret_cast<uintptr_t>(&self),
               .afterReturn = returnAddress + sizeof(void*) * (2 + sizeof...(I)),
               .call = g_calls.size() - 1};
    asm volatile("pushfl\n\torl %0,(%%esp)\n\tpopfl" : : "i"(kTrapFlag) : "memory", "cc");
    return answer;
  }
};

template <int HostIndex, size_t... S>
std::array<void*, sizeof...(S)> TableOf(std::index_sequence<S...>) {
  return {reinterpret_cast<void*>(&Entry<HostIndex, S>::Call)...};
}

const auto kDataTable = TableOf<0>(std::make_index_sequence<kDataSlotCount>());
const auto kTradeTable = TableOf<1>(std::make_index_sequence<kTradeSlotCount>());

// A formula of one word, and every call it makes besides fetching the own bars. One word a formula
// tells which word made which call, as two slots of the same form could be swapped unnoticed.
struct Case {
  const char* formula;
  std::vector<std::string> calls;
};

const std::string kOwnBars = "GetHisData(33, '600519', 8, 0xc0de0042, buf, *50, ctx, rec, 0)";

const Case kCases[] = {
    {"SYSCOLOR(5)", {"GetSysColor(5)"}},
    {"GETMARKETID", {"GetMarketType(33)"}},
    {"OPENTIME", {"GetMarketInfo(33, buf)"}},
    {"GETNAME", {"GetStockName(33, '600519', buf)"}},
    {"GETNAMEBYCODE('sh600000')", {"GetStockName(65535, 'SH600000', buf)"}},
    {"MARKETDATE", {"GetMarketTime(33, buf)"}},
    {"MARKETSTATUS", {"GetMarketStatus(33)"}},
    {"GETGROUPID", {"GetGroupInfo(33, '600519', buf, buf)"}},
    {"TIMEPOINT", {"GetCurTimePoint(33)"}},
    {"TOTALPOINT", {"GetTotalTimePoints(33)"}},
    {"GETMARKETNAME(1)", {"GetMarketByType(1)", "GetMarketInfo(41, buf)"}},
    {"ISCONTRACT('if')", {"IsContract(33, '600519', 'IF')"}},
    {"STKTYPE", {"GetStockType(33, '600519')"}},
    {"VISBARCOUNT", {"QueryInfo(100, 0, ctx, *5, *0, 0, 0, 0)"}},
    {"DAYSTOEXPIRED('')", {"QueryInfo(2, 1, 33, '600519', buf, 0, 0, 0)"}},
    {"HISEXPDAYS", {"QueryInfo(2, 3, 33, '600519', own, 5, buf, 0)"}},
    {"BONDSINFO(3)", {"QueryInfo(1, 3, 33, '600519', buf, 0, 0, 0)"}},
    {"CONVERFACTOR('113050')", {"QueryInfo(1, 45, 33, '600519', -1, '113050', buf, 0)"}},
    {"OPTIONINFO(5)", {"QueryInfo(3, 4, 33, '600519', buf, 0, 0, 0)"}},
    {"FINDOPTION('', 2, 1, 3.5)", {"QueryInfo(3, 9, 33, '600519', 2, 'P', *3.5, buf)"}},
    {"OPTIONLIST('', 2, 0)",
     {"QueryInfo(3, 10, 33, '600519', 2, 'C', null, 0)",
      "QueryInfo(3, 10, 33, '600519', 2, 'C', buf, 2)"}},
    {"RISKFREERATE", {"QueryInfo(4, 0, buf, 0, 0, 0, 0, 0)"}},
    {"VOLMULTIPLIER", {"QueryInfo(5, 0, 33, '600519', *1, 0, 0, 0)"}},
    {"DYNAINFO(17)",
     {"GetDynaQuote(33, '600519', buf)", "GetCurTimePoint(33)", "GetTotalTimePoints(33)"}},
    {"FINANCE(1)", {"GetFinanceInfo(33, '600519', buf)"}},
    {"FLZJ(0, 0, 0)",
     {"GetFundFlowData(33, '600519', 8, 0xc0de0042, buf, *50, ctx, rec)",
      "AlignData(own, 5, 92, 8, buf, 5, 172, 8, 0)"}},
    {"FXTORMB(2)",
     {"GetMarketByType(19)", "GetDynaQuote(59, 'EURUSD', buf)", "GetDynaQuote(59, 'USDCNY', buf)"}},
    {"BONDYIELD", {"GetBondInfo(33, '600519', buf)"}},
    {"INDEXC",
     {"GetMarketType(33)", "GetHisData(33, '000001', 8, 0xc0de0042, buf, *50, ctx, rec, 0)",
      "AlignData(own, 5, 92, 8, buf, 5, 92, 8, 0)"}},
    {"STKDATA('600000', 8, 'C')",
     {"GetHisData(65535, '600000', 9, 0xc0de0042, buf, *50, ctx, rec, 0)",
      "AlignData(own, 5, 92, 8, buf, 5, 92, 9, 0)"}},
    {"STKCALC('sz000001', 8, 'C')",
     {"ParseCode('SZ000001', buf, buf, 0)",
      "GetHisData(2, '000001', 9, 0xc0de0042, buf, *50, ctx, rec, 0)",
      "AlignData(own, 5, 92, 8, buf, 5, 24, 9, 0)"}},
    {"VOLATILITY(5, '600000')",
     {"GetHisData(65535, '600000', 8, 0xc0de0042, buf, *50, ctx, rec, 1)",
      "AlignData(own, 5, 92, 8, buf, 5, 16, 8, 0)"}},
    {"COST(50)",
     {"GetCapitalData(33, '600519', buf, *50)", "AlignData(own, 5, 92, 8, buf, 5, 35, 8, 0)"}},
    {"REMOTETACTICS(0, 'h:1', 'a', 'b', 'c', 'sh600001')",
     {"ParseCode('sh600001', buf, buf, 0)", "GetMarketType(2)"}},
    {"BUY(1, 'IF2406', 7, 9, 0, 3.25)",
     {"PlaceOrder('IF2406', 7, 0, 0, 3.25, 0, 9, 0, 8, 20240329, 143015)"}},
    {"SELL(1, '', 5, 2, 1)",
     {"GetMarketInfo(33, buf)",
      "PlaceOrder('600519.SH', 5, 1, 0, 0, 1, 2, 0, 8, 20240329, 143015)"}},
    {"TOTALEQUITY(3)", {"GetAccountInfo(3, buf)"}},
    {"BUYPOSITIONTODAY('')", {"GetMarketInfo(33, buf)", "GetPosition({'600519.SH', 0, 0, 2})"}},
    {"DELETEORDER(77)", {"DeleteOrder(77)"}},
    {"ORDERSTATUS(77)", {"GetOrderStatus(77, buf)"}},
};

class HostAbiTest : public DllTest {
 protected:
  HostAbiTest() {
    g_dataHost.table = kDataTable.data();
    g_tradeHost.table = kTradeTable.data();
  }
  ~HostAbiTest() override { RemoveVectoredExceptionHandler(m_stepHandler); }

  void* const m_stepHandler = AddVectoredExceptionHandler(1, &OnSingleStep);
};

TEST_F(HostAbiTest, CallsEveryHostSlotWithItsPromisedWords) {
  // With the trading words; the fund-flow words are there too.
  constexpr unsigned long kTrading = 1;
  ASSERT_EQ(Call("Init", kCapacity, m_sys.Path().c_str(), m_user.Path().c_str(), 0, kTrading), 1);
  std::set<std::pair<int, int>> called;
  std::set<std::pair<int, int>> checked;  // the calls whose stack bytes were seen to be right
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.formula);
    void* calc = Call<void*>("NewCalcObject");
    void* out = Call<void*>("CreateOutObject");
    Call("InputData", calc, kMarket, kCode, kCodeExtra, kPeriod, &g_dataHost, &g_tradeHost,
         &g_hostContext, nullptr, 0, nullptr);
    std::set<std::string> expected(c.calls.begin(), c.calls.end());
    expected.insert(kOwnBars);
    g_expected = &expected;
    g_calls.clear();
    int count = 0;
    EXPECT_EQ(Call("Calc2", calc, (std::string(c.formula) + ";").c_str(), out, &count), 1);
    g_expected = nullptr;
    std::set<std::string> seen;
    for (const HostCall& call : g_calls) {
      SCOPED_TRACE(call.text);
      seen.insert(call.text);
      called.insert({call.host, call.slot});
      if (call.stack == Stack::kRight) checked.insert({call.host, call.slot});
      EXPECT_EQ(call.self, call.host == 0 ? &g_dataHost : &g_tradeHost);
      EXPECT_TRUE(SlotOf(call.host, call.slot)->words) << "a slot that is never called";
      EXPECT_NE(call.stack, Stack::kWrong) << "the caller pushed another number of bytes";
    }
    EXPECT_THAT(seen, testing::ContainerEq(expected));
    Call("DestroyOutObject", &out);
    Call<void>("DeleteCalcObject", calc);
  }

  // Each slot that the library calls was called by these formulas, and at least one of its calls
  // showed its stack bytes.
  for (int host = 0; host < 2; ++host) {
    for (int slot = 0; slot < (host ? kTradeSlotCount : kDataSlotCount); ++slot) {
      const Slot& s = *SlotOf(host, slot);
      if (!s.words) continue;
      EXPECT_TRUE(called.contains({host, slot})) << s.name << " not called";
      EXPECT_TRUE(!called.contains({host, slot}) || checked.contains({host, slot}))
          << "no call of " << s.name << " showed its stack bytes";
    }
  }
}

}  // namespace
}  // namespace tovmir
