// The ways of the built-ins that ask the host: the arguments of CDataHost::QueryInfo, the buffers
// that the host writes into, the security that a code argument names, and another security's bars.
//
// Every buffer handed to the host is zeroed first, so that whatever it leaves alone reads as
// nothing.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/formular.h"
#include "engine/text.h"

namespace tovmir {

// A market as QueryInfo takes it: kAnyMarket is -1 there.
inline intptr_t QueryMarket(uint16_t market) { return market == kAnyMarket ? -1 : market; }

// The arguments of QueryInfo: numbers as they are, pointers as addresses. A market must go through
// QueryMarket, or kAnyMarket would pass as 65535.
template <std::integral T>
intptr_t QueryArg(T number) {
  static_assert(!std::is_same_v<T, uint16_t>, "a market goes through QueryMarket");
  return number;
}
template <class T>
intptr_t QueryArg(T* pointer) {
  return reinterpret_cast<intptr_t>(pointer);
}

// Asks the host one item of a category; the arguments after those given are 0.
template <class... Args>
int AskHost(CDataHost& host, int category, int item, Args... given) {
  constexpr size_t kArgs = 6;
  static_assert(sizeof...(Args) <= kArgs, "QueryInfo takes six arguments after the item");
  const std::array<intptr_t, kArgs> a = {QueryArg(given)...};
  return host.QueryInfo(category, item, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// Asks the host one item whose answer it writes into a value that follows the `given` arguments.
// The value holds `preset` while the host is asked, so that an answer that writes nothing gives the
// preset. No answer gives nothing, whatever the host wrote.
template <class Value, class... Args>
std::optional<Value> AskValue(CDataHost& host, int category, int item, Value preset,
                              Args... given) {
  Value answer = preset;
  if (!AskHost(host, category, item, given..., &answer)) return std::nullopt;
  return answer;
}

// A record that is the host's may be longer than the fields we read: it goes to the host zeroed, at
// the start of this much room, so that a host built with a longer one writes inside our buffer.
constexpr size_t kHostRecordRoom = 1024;

template <class Record>
struct HostRecord {
  static_assert(sizeof(Record) < kHostRecordRoom);

  Record record;
  std::byte spare[kHostRecordRoom - sizeof(Record)];
};

// The host's record of a market as it leaves it, and whether it answered.
struct MarketRecord {
  tag_MARKETINFO info;
  bool answered;
};

inline MarketRecord MarketRecordOf(CDataHost& host, uint16_t market) {
  HostRecord<tag_MARKETINFO> room = {};
  const bool answered = host.GetMarketInfo(market, &room.record) != 0;
  return {room.record, answered};
}

// A text buffer of N bytes that the host fills. Its text ends at the first NUL or at the buffer's
// end: the host's terminator is never relied on.
template <size_t N>
struct HostText {
  char bytes[N] = {};

  std::string_view Text() const { return FieldText(bytes); }
};

// A security as the host's calls take it.
struct Security {
  uint16_t market;
  std::string code;
};

inline Security OwnSecurity(const CFormular& f) { return {f.m_market, f.m_code}; }

// The security that a code argument names, which the host finds by code alone; an empty code is the
// own security.
inline Security SecurityOf(const CFormular& f, const _qxresult& code) {
  std::string upper = UpperCase(code.Value().ToString());
  if (upper.empty()) return OwnSecurity(f);
  return {kAnyMarket, std::move(upper)};
}

// Likewise for argument `index`, which need not be given.
inline Security SecurityOf(const CFormular& f, const FuncArgs& args, int index) {
  return index < args.size() ? SecurityOf(f, args[index]) : OwnSecurity(f);
}

// A buffer of `pool` that holds a record for each own bar, or none.
inline WorkBuffer BufferForBars(BufferPool& pool, const CFormular& f) {
  WorkBuffer buffer = pool.Alloc();
  if (buffer.Capacity() < f.m_barCount) return {};
  return buffer;
}

// A security's bars of `period` into `buffer`, which is zeroed first; `which` is the last argument
// of CDataHost::GetHisData. The count is 0 when the host delivers nothing, and never more than the
// buffer holds.
inline int FetchHostBars(CFormular& f, uint16_t market, const char* code, uint16_t period,
                         const WorkBuffer& buffer, int which) {
  tag_HISDAT* const bars = buffer.As<tag_HISDAT>();
  std::memset(static_cast<void*>(bars), 0, sizeof(tag_HISDAT) * buffer.Capacity());
  if (!f.m_pDataHost) return 0;
  int count = buffer.Capacity();
  const int answer = f.m_pDataHost->GetHisData(market, code, period, f.m_codeExtra, bars, &count,
                                               f.m_pHostContext, &f.m_indexInfo, which);
  return answer > 0 ? std::clamp(count, 0, buffer.Capacity()) : 0;
}

// Records of every kind that the host lines up begin like a tag_HISDAT, up to and including its
// index; this byte is nonzero in a record that stands for no own bar.
constexpr size_t kMissingByte = offsetof(tag_HISDAT, missing);

inline bool IsLinedUp(const void* record) {
  return static_cast<const uint8_t*>(record)[kMissingByte] == 0;
}

// Lets the host line up `count` records of a series of `period` with the own bars, in place:
// record i then stands for own bar i, or is marked missing where the series has none for it.
// `records` has room for at least the own bar count. Those the host did not deliver are marked
// missing first, whatever they held; when it cannot line them up (no data host, or an answer of
// 0), every record is marked missing, since none stands for its bar. False then.
template <class Record>
bool LineUpWithOwnBars(const CFormular& f, Record* records, int count, uint16_t period) {
  static_assert(sizeof(Record) > offsetof(tag_HISDAT, index));
  const auto mark = [records](int from, int to) {
    auto* const bytes = reinterpret_cast<uint8_t*>(records);
    for (int i = from; i < to; ++i) bytes[i * sizeof(Record) + kMissingByte] = 1;
  };
  mark(count, f.m_barCount);
  const bool linedUp =
      f.m_pDataHost &&
      f.m_pDataHost->AlignData(f.Bars().data(), f.m_barCount, sizeof(tag_HISDAT), f.m_period,
                               records, count, sizeof(Record), period, 0) != 0;
  if (!linedUp) mark(0, f.m_barCount);
  return linedUp;
}

// The market and code that the host reads in a text of the user's, such as "SH600000", into
// `security`; false, and `security` as it was, when it cannot.
inline bool ParseCodeOf(CDataHost& host, const std::string& text, Security& security) {
  // It writes a code of at most 31 bytes and its NUL; the rest is room for a careless host.
  constexpr size_t kCodeSize = 32;
  int market = -1;
  HostRecord<HostText<kCodeSize>> code = {};
  if (!host.ParseCode(text.c_str(), &market, code.record.bytes, 0)) return false;
  security = {static_cast<uint16_t>(market),
              std::string(code.record.Text().substr(0, kCodeSize - 1))};
  return true;
}

}  // namespace tovmir
