// A data host that serves what a test gives it, and notes what it was asked.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovmir/data_host.h"

namespace tovmir {

class FakeHost final : public CDataHost {
 public:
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

  uint32_t TOVMIR_STDCALL GetSysColor(int index) override { return 0x100000 + index; }
  int TOVMIR_STDCALL GetMarketType(uint16_t) override { return marketType; }

  int TOVMIR_STDCALL GetHisData(uint16_t market, const char* code, uint16_t period,
                                uint32_t codeExtra, tag_HISDAT* buffer, int* count, void* context,
                                tag_INDEXINFO* rec, int) override {
    requests.push_back(
        {market, code, period, codeExtra, *count, context, rec->formula, rec->outputNames[0]});
    if (!bars.contains(code)) return 0;
    std::ranges::copy(bars[code], buffer);
    *count = claimedCount.value_or(bars[code].size());
    return 1;
  }

  // By day; only for bars.
  int TOVMIR_STDCALL AlignData(const void* own, int ownCount, int, uint16_t, void* other,
                               int otherCount, int, uint16_t, int) override {
    auto* const aligned = static_cast<tag_HISDAT*>(other);
    const std::vector<tag_HISDAT> given(aligned, aligned + otherCount);
    for (int i = 0; i < ownCount; ++i) {
      const int day = static_cast<const tag_HISDAT*>(own)[i].day;
      const auto found = std::ranges::find(given, day, &tag_HISDAT::day);
      if (found != given.end()) aligned[i] = *found;
      aligned[i].missing = found == given.end();
    }
    return 1;
  }

  int TOVMIR_STDCALL QueryInfo(int category, int item, intptr_t, intptr_t second, intptr_t third,
                               intptr_t fourth, intptr_t fifth, intptr_t) override {
    if (category == QUERY_VIEW) {
      *reinterpret_cast<int*>(second) = visibleCount;
      *reinterpret_cast<int*>(third) = firstVisible;
      return 1;
    }
    if (category != QUERY_EXPIRY || !bars.contains(reinterpret_cast<const char*>(second))) return 0;
    for (int i = 0; i < fourth; ++i) {
      reinterpret_cast<int*>(fifth)[i] = 100 * item + reinterpret_cast<tag_HISDAT*>(third)[i].day;
    }
    return 1;
  }

  std::map<std::string, std::vector<tag_HISDAT>> bars;  // by code
  std::optional<int> claimedCount;
  int marketType = 1;
  int visibleCount = 2;
  int firstVisible = 1;
  std::vector<BarRequest> requests;
};

}  // namespace tovmir
