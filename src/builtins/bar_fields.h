// The words that read the fields of a bar, whether of the own bars, of the market's index or of
// another security's bars lined up with the own ones; how each stores its value; and the host's
// bond yields and expiries for given bars.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "builtins/bond_math.h"
#include "builtins/calendar.h"
#include "builtins/host_calls.h"
#include "builtins/series_call.h"

namespace tovmir {

using Bar = const tag_HISDAT&;

constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

// The places of a bar among all bars.
enum BarStatus : int32_t { kBetween = 0, kFirstBar = 1, kLastBar = 2 };

// The places of a bar in the chart's visible range.
enum VisibleStatus : int32_t {
  kInside = 0,
  kFirstVisible = 1,
  kLastVisible = 2,
  kBefore = 3,
  kAfter = 4
};

// A full calculation writes the statuses range by range, each over those before it, so that a
// range of one bar ends with the last-bar status. The one bar of an update is placed by testing
// the ranges from the first on, which gives such a range the first-bar status.
inline int VisibleStatusOf(int64_t bar, int64_t first, int64_t count, bool full) {
  const int64_t last = first + count - 1;
  if (full) {
    return bar > last     ? kAfter
           : bar == last  ? kLastVisible
           : bar > first  ? kInside
           : bar == first ? kFirstVisible
                          : kBefore;
  }
  return bar < first    ? kBefore
         : bar == first ? kFirstVisible
         : bar == last  ? kLastVisible
         : bar < last   ? kInside
                        : kAfter;
}

// A word's value goes into its cell with the word's tag: a double, a truth value, an integer, or
// nothing at all.
inline void Store(_qxvalue& cell, double number) { cell.SetDouble(number); }
inline void Store(_qxvalue& cell, bool truth) { cell.SetBool(truth); }
inline void Store(_qxvalue& cell, int32_t number) { cell.SetInt(number); }
inline void Store(_qxvalue& cell, std::optional<int32_t> number) {
  if (number) cell.SetInt(*number);
}

// Nothing when the number does not fit an integer cell.
inline std::optional<int32_t> Fit(int64_t number) {
  if (number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

// Nothing when the bar's fields are not a real date.
inline std::optional<int64_t> DayNumberOf(Bar bar) {
  if (!IsRealDate(bar.year, bar.month, bar.day)) return std::nullopt;
  return DayNumber({bar.year, bar.month, bar.day});
}

// Calls `use` with `read`; true, for the readers below, which tell whether the word was theirs.
template <class Use, class Read>
bool HandReader(Use& use, Read read) {
  use(read);
  return true;
}

// Where a bar keeps the price or count that the word reads, for the words whose values are those
// doubles as they stand.
inline std::optional<size_t> PlainFieldOf(Id id) {
  switch (id) {
    case Id::kOpen:
      return offsetof(tag_HISDAT, open);
    case Id::kHigh:
      return offsetof(tag_HISDAT, high);
    case Id::kLow:
      return offsetof(tag_HISDAT, low);
    case Id::kClose:
      return offsetof(tag_HISDAT, close);
    case Id::kVol:
      return offsetof(tag_HISDAT, volume);
    case Id::kAmount:
      return offsetof(tag_HISDAT, amount);
    default:
      return std::nullopt;
  }
}

// The double at `field` of a bar.
inline double PlainFieldAt(Bar bar, size_t field) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(&bar) + field, sizeof value);
  return value;
}

// Calls `use` with a function that reads the word's field, as a double or a truth value, from a
// bar. False when the word reads no price or count.
template <class Use>
bool WithPriceField(Id id, Use use) {
  if (const std::optional<size_t> field = PlainFieldOf(id)) {
    return HandReader(use, [field = *field](Bar bar) { return PlainFieldAt(bar, field); });
  }
  switch (id) {
    case Id::kTurnover:
      return HandReader(use, [](Bar bar) { return bar.turnover; });
    case Id::kAdvance:
      return HandReader(use, [](Bar bar) -> double { return bar.breadth.advancing; });
    case Id::kDecline:
      return HandReader(use, [](Bar bar) -> double { return bar.breadth.declining; });
    case Id::kIsUp:
      return HandReader(use, [](Bar bar) { return bar.close - bar.open >= kTolerance; });
    case Id::kIsEqual:
      return HandReader(use, [](Bar bar) { return std::fabs(bar.close - bar.open) < kTolerance; });
    case Id::kIsDown:
      return HandReader(use, [](Bar bar) { return bar.close - bar.open <= -kTolerance; });
    case Id::kZbs:
      return HandReader(use, [](Bar bar) -> double { return bar.tradeCount; });
    case Id::kSettlePrice:
      return HandReader(use, [](Bar bar) { return bar.settlePrice; });
    case Id::kBuyVol:
      return HandReader(use, [](Bar bar) { return bar.buyVolume; });
    case Id::kSellVol:
      return HandReader(use, [](Bar bar) { return bar.sellVolume; });
    default:
      return false;
  }
}

// Calls `use` with a function that gives the word's value, an integer, from a bar's date and time.
// False when the word reads neither.
template <class Use>
bool WithDateField(Id id, Use use) {
  switch (id) {
    case Id::kDate:
      return HandReader(
          use, [](Bar bar) { return (bar.year - 1900) * 10000 + bar.month * 100 + bar.day; });
    case Id::kTime:
      return HandReader(use,
                        [](Bar bar) { return bar.hour * 10000 + bar.minute * 100 + bar.second; });
    case Id::kYear:
      return HandReader(use, [](Bar bar) -> int32_t { return bar.year; });
    case Id::kMonth:
      return HandReader(use, [](Bar bar) -> int32_t { return bar.month; });
    case Id::kDay:
      return HandReader(use, [](Bar bar) -> int32_t { return bar.day; });
    case Id::kHour:
      return HandReader(use, [](Bar bar) -> int32_t { return bar.hour; });
    case Id::kMinute:
      return HandReader(use, [](Bar bar) -> int32_t { return bar.minute; });
    case Id::kTime0:
      return HandReader(use, [](Bar bar) {
        return bar.hour * kSecondsPerHour + bar.minute * kSecondsPerMinute + bar.second;
      });
    case Id::kWeekDay:
      return HandReader(use, [](Bar bar) -> std::optional<int32_t> {
        const std::optional<int64_t> day = DayNumberOf(bar);
        if (!day) return std::nullopt;
        return WeekdayOf(*day);
      });
    default:
      return false;
  }
}

// The bond's yield at the close of each of `bars` in `compute`, by the yield mode of its terms;
// `bars` holds a record for each own bar. One host question for all of them.
template <class Compute>
void FillBondYields(const CFormular& f, uint16_t market, const std::string& code,
                    const tag_HISDAT* bars, Compute compute, const SeriesCall& call) {
  HostRecord<tag_BONDINFO> room = {};
  const tag_BONDINFO& bond = room.record;
  // In an update the bar's cell holds the yield of another price.
  for (const int i : compute) call[i].Clear();
  if (!f.m_pDataHost || !f.m_pDataHost->GetBondInfo(market, code.c_str(), &room.record)) return;
  for (const int i : compute) {
    Bar bar = bars[i];
    const int date = bar.year * 10000 + bar.month * 100 + bar.day;
    call[i].SetDouble(bond.yieldMode == 0 ? BondYield(&bond, bar.close, date)
                                          : FixedBondYield(&bond, bar.close));
  }
}

// HISEXPDAYS or HISEXPDATE for each of `bars` in `compute`, as the host answers for all the own
// bar count of them; `bars` holds a record for each own bar.
template <class Compute>
void FillExpiry(const CFormular& f, Id id, uint16_t market, const std::string& code,
                const tag_HISDAT* bars, Compute compute, const SeriesCall& call) {
  constexpr int kDaysOfEachBar = 3;
  constexpr int kDateOfEachBar = 4;
  if (!f.m_pDataHost) return;
  std::vector<int32_t> answers(f.m_barCount);
  if (!AskHost(*f.m_pDataHost, QUERY_EXPIRY,
               id == Id::kHisExpDays ? kDaysOfEachBar : kDateOfEachBar, QueryMarket(market),
               code.c_str(), bars, f.m_barCount, answers.data())) {
    return;
  }
  for (const int i : compute) call[i].SetInt(answers[i]);
}

}  // namespace tovmir
