// The language's period numbers, by which a formula names a period of another series, and the
// host's period codes behind them.
#pragma once

#include <cstdint>
#include <iterator>

#include "tovmir/index_info.h"

namespace tovmir {

// Language period n is kHostPeriods[n - 1].
constexpr uint16_t kHostPeriods[] = {
    kPeriod1Minute,     kPeriod5Minutes, kPeriod15Minutes, kPeriod30Minutes, kPeriod60Minutes,
    kPeriodDay,         kPeriodWeek,     kPeriodMonth,     kPeriodYear,      kPeriodMultiDay,
    kPeriodMultiMinute, kPeriodQuarter,  kPeriod3Minutes,  kPeriodIntraday,  kPeriod120Minutes,
    kPeriod240Minutes,  kPeriod1Minute,  kPeriod1Minute,   kPeriod1Minute,   kPeriod1Minute};

// The host code of language period `n`; any other number means `own`.
constexpr uint16_t HostPeriodOf(int n, uint16_t own) {
  return n >= 1 && n <= static_cast<int>(std::size(kHostPeriods)) ? kHostPeriods[n - 1] : own;
}

// The language period of a host code: the first number that gives it. Codes beyond the table give
// 1, as do the 1-minute codes that several numbers share.
constexpr int LanguagePeriodOf(uint16_t hostCode) {
  for (int n = 1; n <= static_cast<int>(std::size(kHostPeriods)); ++n) {
    if (kHostPeriods[n - 1] == hostCode) return n;
  }
  return 1;
}

static_assert(HostPeriodOf(6, kPeriodWeek) == kPeriodDay && LanguagePeriodOf(kPeriodDay) == 6);
static_assert(LanguagePeriodOf(kPeriod3Minutes) == 13 && LanguagePeriodOf(kPeriod1Minute) == 1);

}  // namespace tovmir
