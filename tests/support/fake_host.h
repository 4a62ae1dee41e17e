// A data host that serves what a test gives it, and notes what it was asked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tovmir/data_host.h"

namespace tovmir {

// The answers come from the public fields, which a test fills beforehand. A lookup returns 1 with
// its output written, or 0 with the output untouched when the test gave nothing for that key.
// Codes are looked up without their market, so one entry serves a code in every market.
class FakeHost final : public CDataHost {
 public:
  // One GetHisData call as it arrived. The texts are copies and stay valid after the call, while
  // context is just the pointer that was passed.
  struct BarRequest {
    uint16_t market;
    std::string code;
    uint16_t period;
    uint32_t codeExtra;
    int capacity;
    void* context;
    std::string formula;
    std::string firstOutputName;
  };

  // The arguments of QueryInfo after the item.
  using QueryArgs = std::array<intptr_t, 6>;
  using QueryHandler = std::function<int(int category, int item, const QueryArgs&)>;

  // Gives each index its own recognisable colour, such as 0x100005 for index 5. The call is not
  // noted and does not run whenCalled.
  uint32_t TOVMIR_STDCALL GetSysColor(int index) override { return 0x100000 + index; }
  int TOVMIR_STDCALL GetMarketType(uint16_t market) override {
    Note("GetMarketType", market);
    // An entry for the market wins over the general marketType. Asking contains first keeps
    // operator[] from adding an entry.
    return marketTypes.contains(market) ? marketTypes[market] : marketType;
  }
  int TOVMIR_STDCALL GetMarketByType(int type) override {
    Note("GetMarketByType", type);
    return marketsByType.contains(type) ? marketsByType[type] : 0;
  }

  int TOVMIR_STDCALL GetMarketInfo(uint16_t market, tag_MARKETINFO* info) override {
    Note("GetMarketInfo", market);
    return Answer(marketInfo, market, info);
  }
  int TOVMIR_STDCALL GetMarketTime(uint16_t market, tag_MARKETTIME* time) override {
    Note("GetMarketTime", market);
    return Answer(marketTime, market, time);
  }
  int TOVMIR_STDCALL GetMarketStatus(uint16_t market) override {
    Note("GetMarketStatus", market);
    return marketStatus;
  }
  int TOVMIR_STDCALL GetTotalTimePoints(uint16_t market) override {
    Note("GetTotalTimePoints", market);
    return totalTimePoints;
  }
  int TOVMIR_STDCALL GetCurTimePoint(uint16_t market) override {
    Note("GetCurTimePoint", market);
    return curTimePoint;
  }
  int TOVMIR_STDCALL GetStockName(uint16_t market, const char* code, char* name) override {
    Note("GetStockName", market, code);
    if (!stockNames.contains(code)) return 0;
    std::strcpy(name, stockNames[code].c_str());
    return 1;
  }
  int TOVMIR_STDCALL GetGroupInfo(uint16_t market, const char* code, char* name, int* id) override {
    Note("GetGroupInfo", market, code);
    // Only an unset name means that there is no group; an empty one is still an answer.
    if (!groupName) return 0;
    std::strcpy(name, groupName->c_str());
    *id = groupId;
    return 1;
  }
  int TOVMIR_STDCALL GetDynaQuote(uint16_t market, const char* code, tag_DYNAINFO* q) override {
    Note("GetDynaQuote", market, code);
    return Answer(quotes, code, q);
  }
  int TOVMIR_STDCALL GetFinanceInfo(uint16_t market, const char* code,
                                    tag_FINANCEINFO* f) override {
    Note("GetFinanceInfo", market, code);
    return Answer(finance, code, f);
  }
  int TOVMIR_STDCALL GetBondInfo(uint16_t market, const char* code, tag_BONDINFO* b) override {
    Note("GetBondInfo", market, code);
    return Answer(bonds, code, b);
  }
  int TOVMIR_STDCALL GetFundFlowData(uint16_t market, const char* code, uint16_t period, uint32_t,
                                     tag_FLZJDATA* buffer, int* count, void*,
                                     tag_INDEXINFO*) override {
    Note("GetFundFlowData", market, code, period);
    if (!fundFlow.contains(code)) return 0;
    const auto& records = fundFlow[code];
    // The count holds the buffer's capacity on entry and the number of records on return, so the
    // copy has to come before it is overwritten. With 5 records and room for 3, the first 3 are
    // copied and 3 is reported.
    std::copy_n(records.begin(), std::min<size_t>(records.size(), *count), buffer);
    *count = static_cast<int>(std::min<size_t>(records.size(), *count));
    return 1;
  }
  int TOVMIR_STDCALL ParseCode(const char* text, int* market, char* code, int) override {
    // No market is known yet, so the line has 0 in its place: "ParseCode 0" and then the text.
    Note("ParseCode", 0, text);
    if (!parsedCodes.contains(text)) return 0;
    *market = parsedCodes[text].first;
    std::strcpy(code, parsedCodes[text].second.c_str());
    return 1;
  }
  int TOVMIR_STDCALL IsContract(uint16_t market, const char* code, const char* text) override {
    // Both texts share the code's place in the line, separated by a space.
    Note("IsContract", market, std::string(code) + " " + text);
    return isContract;
  }
  int TOVMIR_STDCALL GetStockType(uint16_t market, const char* code) override {
    Note("GetStockType", market, code);
    return stockType;
  }

  int TOVMIR_STDCALL GetHisData(uint16_t market, const char* code, uint16_t period,
                                uint32_t codeExtra, tag_HISDAT* buffer, int* count, void* context,
                                tag_INDEXINFO* rec, int flag) override {
    Note("GetHisData", market, code, period, flag);
    // Recorded before the lookup, so that requests for unknown codes show up too, and before the
    // count is overwritten, so that capacity is what the caller offered. The record is read here
    // and must not be null.
    requests.push_back(
        {market, code, period, codeExtra, *count, context, rec->formula, rec->outputNames[0]});
    if (!bars.contains(code)) return 0;
    std::ranges::copy(bars[code], buffer);
    *count = claimedCount.value_or(bars[code].size());
    return 1;
  }

  int TOVMIR_STDCALL GetCapitalData(uint16_t, const char* code, tag_CAPITALINFO* buffer,
                                    int* count) override {
    // These requests are only counted: they add no line to calls and do not run whenCalled.
    ++capitalRequests;
    if (!capital.contains(code)) return 0;
    std::ranges::copy(capital[code], buffer);
    *count = static_cast<int>(capital[code].size());
    return 1;
  }

  // By day, for records of any size.
  int TOVMIR_STDCALL AlignData(const void* own, int ownCount, int, uint16_t, void* other,
                               int otherCount, int otherSize, uint16_t, int) override {
    // Rearranges the other records in place so that record i belongs to own bar i. With own days
    // 1, 2, 3 and given days 1, 3, the first given record stays, the second place is marked
    // missing, and the third gets the record of day 3. Just the day of the month is compared and
    // the first match wins, so a test should keep its data within one month.
    ++alignments;
    if (alignAnswer) return *alignAnswer;
    // The records are handled as raw bytes, so whatever their type, they need day and missing at
    // the same offsets as tag_HISDAT.
    constexpr int kDay = offsetof(tag_HISDAT, day);
    constexpr int kMissing = offsetof(tag_HISDAT, missing);
    auto* const aligned = static_cast<std::byte*>(other);
    // Searches go through this copy because the output overwrites the input. With own days 1, 2, 3
    // and given days 2, 3, writing day 2 to the second place would otherwise destroy day 3 before
    // it is looked for.
    const std::vector<std::byte> given(aligned, aligned + otherCount * otherSize);
    for (int i = 0; i < ownCount; ++i) {
      const auto day = static_cast<std::byte>(static_cast<const tag_HISDAT*>(own)[i].day);
      int found = 0;
      while (found < otherCount && given[found * otherSize + kDay] != day) ++found;
      std::byte* const record = aligned + i * otherSize;
      // A record that is found keeps its own flag, which may say that it has no value.
      if (found < otherCount) {
        std::copy_n(given.begin() + found * otherSize, otherSize, record);
      } else {
        // Only the flag is set. The other bytes keep what the buffer held there, so a reader has
        // to look at the flag first.
        record[kMissing] = std::byte{1};
      }
    }
    return 1;
  }

  int TOVMIR_STDCALL QueryInfo(int category, int item, intptr_t first, intptr_t second,
                               intptr_t third, intptr_t fourth, intptr_t fifth,
                               intptr_t sixth) override {
    // Stored before whenCalled runs, so the callback finds the current query at the end of
    // queries. For noted calls it is the other way round: their line is added after the callback.
    queries.push_back({category, item, {first, second, third, fourth, fifth, sixth}});
    if (whenCalled) whenCalled();
    // A handler takes over every category, including the two answered below.
    if (query) return query(category, item, {first, second, third, fourth, fifth, sixth});
    if (category == QUERY_VIEW) {
      *reinterpret_cast<int*>(second) = visibleCount;
      *reinterpret_cast<int*>(third) = firstVisible;
      return 1;
    }
    // For an expiry query, second is the code, third the bars, fourth their number and fifth the
    // ints to fill. An unknown code gets 0 and nothing is written.
    if (category != QUERY_EXPIRY || !bars.contains(reinterpret_cast<const char*>(second))) return 0;
    for (int i = 0; i < fourth; ++i) {
      // Mixes item and day so that a test can tell which query and which bar a value came from:
      // item 2 on day 15 gives 215.
      reinterpret_cast<int*>(fifth)[i] = 100 * item + reinterpret_cast<tag_HISDAT*>(third)[i].day;
    }
    return 1;
  }

  struct Query {
    int category;
    int item;
    // Pointers are kept as plain integers, so what they point to may be gone once the call is
    // over.
    QueryArgs args;
  };

  // "Name market code [period flag]", one line a call of the getters above.
  std::vector<std::string> calls;
  std::vector<Query> queries;
  QueryHandler query;  // in place of the answers below

  std::map<std::string, tag_DYNAINFO> quotes;  // by code
  std::map<std::string, tag_FINANCEINFO> finance;
  std::map<std::string, tag_BONDINFO> bonds;
  std::map<std::string, std::vector<tag_FLZJDATA>> fundFlow;
  std::map<std::string, std::string> stockNames;
  std::map<std::string, std::pair<int, std::string>> parsedCodes;  // by text: market and code
  std::map<uint16_t, tag_MARKETINFO> marketInfo;                   // by market
  std::map<uint16_t, tag_MARKETTIME> marketTime;
  std::map<uint16_t, int> marketTypes;
  std::map<int, int> marketsByType;
  std::optional<std::string> groupName;
  int groupId = 0;
  int marketStatus = 0;
  int totalTimePoints = 0;
  int curTimePoint = 0;
  int isContract = 0;
  int stockType = 0;

  std::map<std::string, std::vector<tag_HISDAT>> bars;          // by code
  std::map<std::string, std::vector<tag_CAPITALINFO>> capital;  // by code
  int capitalRequests = 0;
  // Reported instead of the true number of bars, while the bars copied stay the same: with 3 bars
  // and a claim of 10, 3 are written and 10 reported.
  std::optional<int> claimedCount;
  std::optional<int> alignAnswer;  // given, AlignData leaves the records as they came
  int alignments = 0;
  // For markets without an entry in marketTypes.
  int marketType = 1;
  int visibleCount = 2;
  int firstVisible = 1;
  std::vector<BarRequest> requests;
  // Runs at every call that is noted, and at every query.
  std::function<void()> whenCalled;

 private:
  // The defaults of -1 stand for arguments that a call does not have. The flag is written whenever
  // a period is, so a GetFundFlowData line, which passes no flag, ends in -1.
  void Note(const char* name, int market, const std::string& code = "", int period = -1,
            int flag = -1) {
    // Runs before the getter looks up its answer, so a callback that changes the fields affects
    // the very call that triggered it.
    if (whenCalled) whenCalled();
    std::string line = std::string(name) + " " + std::to_string(market);
    if (!code.empty()) line += " " + code;
    if (period >= 0) line += " " + std::to_string(period) + " " + std::to_string(flag);
    calls.push_back(line);
  }

  template <class Key, class Record>
  static int Answer(const std::map<Key, Record>& records, const Key& key, Record* out) {
    const auto found = records.find(key);
    if (found == records.end()) return 0;
    *out = found->second;
    return 1;
  }
  // Needed for codes that come as const char*: the template above would deduce two different key
  // types from the map and the pointer. Passing a std::string on selects that template, so this
  // does not call itself.
  template <class Record>
  static int Answer(const std::map<std::string, Record>& records, const char* key, Record* out) {
    return Answer(records, std::string(key), out);
  }
};

}  // namespace tovmir
