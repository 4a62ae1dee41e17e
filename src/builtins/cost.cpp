// How the holdings of a security spread over the price range of its bars: COST gives the price
// below which a part of them lies, WINNER the part that lies below a price. The spread is built
// afresh, from the first bar on, on every call, over a grid that the range of all the bars decides.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "builtins/host_calls.h"
#include "builtins/series_call.h"

namespace tovmir {
namespace {

// The grid divides the price range into this many steps, none narrower than kFinestStep.
constexpr double kGridSteps = 1000;
constexpr double kFinestStep = 0.001;
// A narrower range has no grid.
constexpr double kFlatRange = 1e-6;
// The part of the holdings that changes hands on a bar when the host gives no share count.
constexpr double kDefaultTurnover = 0.01;
// Whatever the volume, no more than all of the holdings can change hands.
constexpr double kWholeTurnover = 1;
constexpr double kPercent = 100;

struct Grid {
  double lowest;
  double highest;
  double width;  // of a bucket; bucket k stands for lowest + k * width
  int count;     // of buckets

  // None for a range too flat, or not finite, to be divided.
  static std::optional<Grid> Of(std::span<const tag_HISDAT> bars) {
    double lowest = bars[0].low;
    double highest = bars[0].high;
    for (const tag_HISDAT& bar : bars) {
      if (bar.low < lowest) lowest = bar.low;
      if (bar.high > highest) highest = bar.high;
    }
    const double range = highest - lowest;
    if (!(range >= kFlatRange) || !std::isfinite(range)) return std::nullopt;
    const double width = std::max(range / kGridSteps, kFinestStep);
    // The quotient is at most the number of steps.
    const int count = std::max(static_cast<int>(range / width + 1.0 + 0.5), 1);
    return Grid{lowest, highest, width, count};
  }
};

// A bucket boundary, truncated. Held to [0, count], where every price of the bars falls anyway, so
// that a price that is no number cannot overflow the conversion.
int BucketAt(double position, int count) {
  if (!(position >= 0)) return 0;
  if (position >= count) return count;
  return static_cast<int>(position);
}

// The host's share-capital records, one for each bar; none when the host has none to give.
WorkBuffer FetchCapital(const CFormular& f) {
  if (!f.m_pDataHost) return {};
  WorkBuffer buffer = g_buffer35Pool.Alloc();
  const int capacity = buffer.Capacity();
  if (!buffer || capacity < f.m_barCount) return {};
  tag_CAPITALINFO* const records = buffer.As<tag_CAPITALINFO>();
  int count = capacity;
  if (!f.m_pDataHost->GetCapitalData(f.m_market, f.m_code.c_str(), records, &count)) return {};
  if (count < 0 || count > capacity) return {};

  // Records that the host cannot line up give no share count.
  if (!LineUpWithOwnBars(f, records, count, f.m_period)) return {};
  return buffer;
}

}  // namespace

double CFormular::UpdateChipDistribution(std::span<double> distribution, int bar, double lowest,
                                         double /*highest*/, double width) {
  const tag_HISDAT& today = Bars()[bar];
  double turnover = kDefaultTurnover;
  if (m_rawData.capital) {
    const tag_CAPITALINFO& record = m_rawData.capital.As<tag_CAPITALINFO>()[bar];
    // A record that stands for no bar holds some other day's count.
    if (IsLinedUp(&record) && record.tradableShares != 0) {
      turnover = std::min(today.volume / (record.tradableShares * kPercent), kWholeTurnover);
    }
  }

  const int count = static_cast<int>(distribution.size());
  const int from = BucketAt((today.low - lowest) / width + 0.5, count);
  int to = BucketAt((today.high - lowest) / width + 1.0 + 0.5, count);
  if (to == from) to = from + 1;
  const double share = today.volume / (to - from);

  double total = 0;
  for (int bucket = 0; bucket < count; ++bucket) {
    double& held = distribution[bucket];
    held -= held * turnover;
    if (bucket >= from && bucket < to) held += share;
    total += held;
  }
  return total;
}

// Without holdings at a bar there is nothing to divide, and the bar gets no value.
void CFormular::Func_COST(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  const bool isCost = args.id() == Id::kCost;
  if ((!isCost && args.id() != Id::kWinner) || m_barCount == 0) return;
  const std::optional<Grid> grid = Grid::Of(Bars());
  if (!grid) return;
  if (!m_rawData.capital) m_rawData.capital = FetchCapital(*this);

  std::vector<double> distribution(grid->count, 0.0);
  const auto apply = [&](int bar) {
    return UpdateChipDistribution(distribution, bar, grid->lowest, grid->highest, grid->width);
  };

  if (isCost) {
    const double part = args[0].Value().ToDouble() / kPercent;
    for (int bar = 0; bar < m_barCount; ++bar) {
      const double total = apply(bar);
      if (total == 0) continue;
      const double target = total * part;
      double below = 0;
      int bucket = 0;
      for (; bucket < grid->count; ++bucket) {
        below += distribution[bucket];
        if (below >= target) break;
      }
      call[bar].SetDouble(bucket * grid->width + grid->lowest);
    }
    return;
  }

  const Elements prices = call.Arg(0);
  for (int bar = 0; bar < m_barCount; ++bar) {
    const double total = apply(bar);
    if (total == 0) continue;
    const double position = std::trunc((prices[bar].ToDouble() - grid->lowest) / grid->width + 0.5);
    // Off the grid, below it or more than half a bucket above it, the share is 0.
    if (!(position >= 0 && position < grid->count)) {
      call[bar].SetDouble(0.0);
      continue;
    }
    double below = 0;
    for (int bucket = 0; bucket < static_cast<int>(position); ++bucket) {
      below += distribution[bucket];
    }
    call[bar].SetDouble(below / total * kPercent);
  }
}

}  // namespace tovmir
