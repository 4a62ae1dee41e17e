// A data host that serves what a test gives it, and notes what it was asked.
#pragma once

#include <algorithm>
#include <cstddef>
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

  int TOVMIR_STDCALL GetCapitalData(uint16_t, const char* code, tag_CAPITALINFO* buffer,
                                    int* count) override {
    ++capitalRequests;
    if (!capital.contains(code)) return 0;
    std::ranges::copy(capital[code], buffer);
    *count = static_cast<int>(capital[code].size());
    return 1;
  }

  // By day, for records of any size.
  int TOVMIR_STDCALL AlignData(const void* own, int ownCount, int, uint16_t, void* other,
                               int otherCount, int otherSize, uint16_t, int) override {
    constexpr int kDay = offsetof(tag_HISDAT, day);
    constexpr int kMissing = offsetof(tag_HISDAT, missing);
    auto* const aligned = static_cast<std::byte*>(other);
    const std::vector<std::byte> given(aligned, aligned + otherCount * otherSize);
    for (int i = 0; i < ownCount; ++i) {
      const auto day = static_cast<std::byte>(static_cast<const tag_HISDAT*>(own)[i].day);
      int found = 0;
      while (found < otherCount && given[found * otherSize + kDay] != day) ++found;
      std::byte* const record = aligned + i * otherSize;
      if (found < otherCount) std::copy_n(given.begin() + found * otherSize, otherSize, record);
      record[kMissing] = std::byte{found == otherCount};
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

  std::map<std::string, std::vector<tag_HISDAT>> bars;          // by code
  std::map<std::string, std::vector<tag_CAPITALINFO>> capital;  // by code
  int capitalRequests = 0;
  std::optional<int> claimedCount;
  int marketType = 1;
  int visibleCount = 2;
  int firstVisible = 1;
  std::vector<BarRequest> requests;
};

}  // namespace tovmir
