// The parabolic stop and reverse, and the zig-zag with its peaks and troughs. They read the
// security's own bars and compute every bar on every call: the stop is a walk from its first bar,
// and a turn found late moves the values of the bars before it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "builtins/series_call.h"

namespace tovmir {
namespace {

using BarSpan = std::span<const tag_HISDAT>;

constexpr double kPercent = 100;

// The fields of a packed bar, read as such: a pointer to a member would lose its packing.
constexpr auto kHigh = [](const tag_HISDAT& bar) { return bar.high; };
constexpr auto kLow = [](const tag_HISDAT& bar) { return bar.low; };

// The arguments of these routines are single values; one that is no number counts as 0.
double NumberArg(const FuncArgs& args, int index) { return args[index].Value().ToDouble(); }
int IntegerArg(const FuncArgs& args, int index) { return args[index].Value().ToInt(); }

// Of the prices at bars [first, last], or at `first` alone when the range is empty. A later price
// takes over only when it leads by the tolerance.
template <class Field>
double Highest(BarSpan bars, Field price, int first, int last) {
  double best = price(bars[first]);
  for (int bar = first + 1; bar <= last; ++bar) {
    if (price(bars[bar]) - best >= kTolerance) best = price(bars[bar]);
  }
  return best;
}

template <class Field>
double Lowest(BarSpan bars, Field price, int first, int last) {
  double best = price(bars[first]);
  for (int bar = first + 1; bar <= last; ++bar) {
    if (best - price(bars[bar]) >= kTolerance) best = price(bars[bar]);
  }
  return best;
}

// The parabolic stop and reverse.

enum class Phase { kRisingStart, kRising, kFallingStart, kFalling };

struct StopRule {
  int length;    // the bars that give the first stop
  double step;   // by which the acceleration factor grows
  double limit;  // of the factor

  static StopRule Of(const FuncArgs& args) {
    return {IntegerArg(args, 0), NumberArg(args, 1) / kPercent, NumberArg(args, 2) / kPercent};
  }

  // The first stop needs `length` bars, and the factor a step that is not negative nor above its
  // limit.
  bool Fits(int bars) const {
    return step > -kTolerance && step <= limit && length >= 1 && length <= bars;
  }

  void Accelerate(double& factor) const {
    factor += step;
    if (factor - limit >= kTolerance) factor = limit;
  }
};

// A rising stop stays below the lows of this bar and the one before; a falling one above the highs.
double UnderLows(BarSpan bars, int bar, double stop) {
  if (bars[bar].low - stop < kTolerance) stop = bars[bar].low;
  if (bar > 0 && bars[bar - 1].low - stop < kTolerance) stop = bars[bar - 1].low;
  return stop;
}

double OverHighs(BarSpan bars, int bar, double stop) {
  if (bars[bar].high - stop > -kTolerance) stop = bars[bar].high;
  if (bar > 0 && bars[bar - 1].high - stop > -kTolerance) stop = bars[bar - 1].high;
  return stop;
}

// Calls `write` with each bar from the first stop on, the stop that holds there and the phase. A
// reversal found at one bar shows from the next.
template <class Write>
void WalkStops(BarSpan bars, const StopRule& rule, Write write) {
  const int length = rule.length;
  const int count = static_cast<int>(bars.size());
  const bool rises = bars[length - 1].close - bars[0].close >= kTolerance;
  Phase phase = rises ? Phase::kRisingStart : Phase::kFallingStart;
  double stop = rises ? Lowest(bars, kLow, 0, length - 1) : Highest(bars, kHigh, 0, length - 1);
  double factor = rule.step;

  for (int bar = length - 1; bar < count; ++bar) {
    write(bar, stop, phase);
    const tag_HISDAT& today = bars[bar];
    switch (phase) {
      case Phase::kRisingStart:
        factor = rule.step;
        stop = UnderLows(bars, bar, (1 - rule.step) * stop + rule.step * today.high);
        phase = Phase::kRising;
        break;
      case Phase::kRising: {
        double extreme = Highest(bars, kHigh, bar - length + 1, bar - 1);
        if (today.high >= extreme + kTolerance) {
          rule.Accelerate(factor);
          extreme = today.high;
        }
        if (today.low - stop < kTolerance) {
          stop = extreme;
          phase = Phase::kFallingStart;
        } else {
          stop = UnderLows(bars, bar, (1 - factor) * stop + factor * extreme);
        }
        break;
      }
      case Phase::kFallingStart:
        factor = rule.step;
        stop = OverHighs(bars, bar, (1 - rule.step) * stop + rule.step * today.low);
        phase = Phase::kFalling;
        break;
      case Phase::kFalling: {
        double extreme = Lowest(bars, kLow, bar - length + 1, bar - 1);
        if (extreme - today.low > -kTolerance) {
          rule.Accelerate(factor);
          extreme = today.low;
        }
        if (today.high - stop > -kTolerance) {
          stop = extreme;
          phase = Phase::kRisingStart;
        } else {
          stop = OverHighs(bars, bar, (1 - factor) * stop + factor * extreme);
        }
        break;
      }
    }
  }
}

// The zig-zag.

struct ZigTurnPoint {
  int32_t bar;
  double price;
};

// The prices watched for peaks and for troughs, bar by bar.
struct ZigPrices {
  std::vector<double> peaks;
  std::vector<double> troughs;

  // Kind 0 the open, 1 the high, 2 the low, 3 the close, 4 the high for peaks and the low for
  // troughs. Below 0 counts as 0, above 4 as 3.
  ZigPrices(BarSpan bars, int kind) : peaks(bars.size()), troughs(bars.size()) {
    const auto fill = [bars](std::vector<double>& prices, auto field) {
      std::ranges::transform(bars, prices.begin(), field);
    };
    switch (kind < 0 ? 0 : kind > 4 ? 3 : kind) {
      case 0:
        fill(peaks, [](const tag_HISDAT& bar) { return bar.open; });
        break;
      case 1:
        fill(peaks, kHigh);
        break;
      case 2:
        fill(peaks, kLow);
        break;
      case 3:
        fill(peaks, [](const tag_HISDAT& bar) { return bar.close; });
        break;
      default:
        fill(peaks, kHigh);
        fill(troughs, kLow);
        return;
    }
    troughs = peaks;
  }
};

// How far the price must go back from an extreme to make it a turn: a part of the extreme, or a
// distance. The part is taken of the extreme as it is, so prices are meant to be positive.
struct Threshold {
  double size;
  bool isDistance;

  // `size` is a percentage unless the argument at `distanceFlag`, if given, is a nonzero integer.
  static Threshold Of(const FuncArgs& args, int sizeIndex, int distanceFlag) {
    const bool isDistance = args.size() > distanceFlag && IntegerArg(args, distanceFlag) != 0;
    const double size = NumberArg(args, sizeIndex);
    return {isDistance ? size : size / kPercent, isDistance};
  }

  bool Exceeded(double extreme, double move) const {
    return (isDistance ? move : move / extreme) - size >= kTolerance;
  }
};

// The turns of the bars, in the order of their bars. The first bar starts the list, and the last
// ends it; the first turn found repeats the first bar, as the start was itself a peak or a trough.
std::vector<ZigTurnPoint> FindTurns(const ZigPrices& prices, Threshold threshold) {
  const auto peakPrice = [&prices](int bar) { return prices.peaks[bar]; };
  const auto troughPrice = [&prices](int bar) { return prices.troughs[bar]; };
  enum class Way { kUndecided, kUp, kDown };

  std::vector<ZigTurnPoint> turns = {{0, peakPrice(0)}};
  ZigTurnPoint high = turns.front();
  ZigTurnPoint low = {0, troughPrice(0)};
  Way way = Way::kUndecided;
  const auto peakEnds = [&](int bar) {
    return peakPrice(bar) - high.price <= -kTolerance &&
           threshold.Exceeded(high.price, high.price - troughPrice(bar));
  };
  const auto troughEnds = [&](int bar) {
    return troughPrice(bar) - low.price >= kTolerance &&
           threshold.Exceeded(low.price, peakPrice(bar) - low.price);
  };
  const auto turn = [&](const ZigTurnPoint& point, Way next, int bar) {
    turns.push_back(point);
    way = next;
    high = {bar, peakPrice(bar)};
    low = {bar, troughPrice(bar)};
  };

  const int last = static_cast<int>(prices.peaks.size()) - 1;
  for (int bar = 1; bar < last; ++bar) {
    switch (way) {
      case Way::kUndecided:
        if (peakEnds(bar)) {
          turn(high, Way::kDown, bar);
        } else if (troughEnds(bar)) {
          turn(low, Way::kUp, bar);
        }
        break;
      case Way::kUp:
        if (peakEnds(bar)) {
          turn(high, Way::kDown, bar);
        } else if (peakPrice(bar) - high.price >= kTolerance) {
          high = {bar, peakPrice(bar)};
        }
        break;
      case Way::kDown:
        if (troughEnds(bar)) {
          turn(low, Way::kUp, bar);
        } else if (troughPrice(bar) - low.price <= -kTolerance) {
          low = {bar, troughPrice(bar)};
        }
        break;
    }
  }

  // At the last bar a pending extreme counts as soon as the price has left it, by any amount.
  if (last >= 1) {
    if (way != Way::kDown && peakPrice(last) - high.price <= -kTolerance) {
      turns.push_back(high);
    } else if (way != Way::kUp && troughPrice(last) - low.price >= kTolerance) {
      turns.push_back(low);
    }
  }
  if (turns.back().bar < last) {
    const bool upward = way == Way::kUp || (way == Way::kUndecided && peakPrice(last) > high.price);
    turns.push_back({last, upward ? peakPrice(last) : troughPrice(last)});
  }
  return turns;
}

}  // namespace

void CFormular::Func_SAR(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  const StopRule rule = StopRule::Of(args);
  if (!rule.Fits(m_barCount)) return;
  WalkStops(Bars(), rule, [&call](int bar, double stop, Phase) { call[bar].SetDouble(stop); });
}

void CFormular::Func_SARTURN(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  const StopRule rule = StopRule::Of(args);
  if (!rule.Fits(m_barCount)) return;
  WalkStops(Bars(), rule, [&call](int bar, double, Phase phase) {
    call[bar].SetInt(phase == Phase::kRisingStart ? 1 : phase == Phase::kFallingStart ? -1 : 0);
  });
}

// Each bar's stop is formed at that bar, from the extremes of the `length` bars before it.
void CFormular::Func_SAR_VESK(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  const StopRule rule = StopRule::Of(args);
  const int length = rule.length;
  if (!rule.Fits(m_barCount) || length >= m_barCount) return;

  const BarSpan bars = Bars();
  Phase phase = bars[length - 1].close - bars[0].open >= kTolerance ? Phase::kRisingStart
                                                                    : Phase::kFallingStart;
  double stop = 0;
  double factor = rule.step;
  for (int bar = length; bar < m_barCount; ++bar) {
    const double high = Highest(bars, kHigh, bar - length, bar - 1);
    const double low = Lowest(bars, kLow, bar - length, bar - 1);
    const tag_HISDAT& today = bars[bar];
    switch (phase) {
      case Phase::kRisingStart:
        stop = (1 - rule.step) * low + rule.step * high;
        factor = rule.step;
        phase = Phase::kRising;
        break;
      case Phase::kFallingStart:
        stop = (1 - rule.step) * high + rule.step * low;
        factor = rule.step;
        phase = Phase::kFalling;
        break;
      case Phase::kRising:
        if (today.high >= bars[bar - 1].high + kTolerance) rule.Accelerate(factor);
        stop = (1 - factor) * stop + factor * high;
        if (today.close - stop <= -kTolerance) phase = Phase::kFallingStart;
        break;
      case Phase::kFalling:
        if (bars[bar - 1].low - today.low >= kTolerance) rule.Accelerate(factor);
        stop = (1 - factor) * stop + factor * low;
        if (today.close - stop >= kTolerance) phase = Phase::kRisingStart;
        break;
    }
    call[bar].SetDouble(stop);
  }
}

// A straight line from each turn to the next.
void CFormular::Func_ZIG(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  if (m_barCount == 0) return;
  const std::vector<ZigTurnPoint> turns =
      FindTurns({Bars(), IntegerArg(args, 0)}, Threshold::Of(args, 1, 2));
  for (size_t at = 1; at < turns.size(); ++at) {
    const auto [from, fromPrice] = turns[at - 1];
    const auto [to, toPrice] = turns[at];
    if (from == to) call[to].SetDouble(toPrice);
    if (from >= to) continue;
    for (int bar = from; bar <= to; ++bar) {
      call[bar].SetDouble(fromPrice + (toPrice - fromPrice) * (bar - from) / (to - from));
    }
  }
}

// At each bar, the M-th latest peak or trough that is not after it. The last two turns may still
// move, and serve none.
void CFormular::Func_PEAKTROUGH(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  const Id id = args.id();
  const bool ofPeaks = id == Id::kPeak || id == Id::kPeakBars;
  const bool ofTroughs = id == Id::kTrough || id == Id::kTroughBars;
  const bool givesBars = id == Id::kPeakBars || id == Id::kTroughBars;
  if (!ofPeaks && !ofTroughs) return;
  const int ordinal = IntegerArg(args, 2);
  if (ordinal < 1 || m_barCount == 0) return;

  const std::vector<ZigTurnPoint> turns =
      FindTurns({Bars(), IntegerArg(args, 0)}, Threshold::Of(args, 1, 3));
  const int count = static_cast<int>(turns.size());
  if (count < 3) return;
  const double end = turns[count - 1].price;
  const double beforeEnd = turns[count - 2].price;
  if (end == beforeEnd) return;
  // Peaks and troughs alternate: the turn before the last two is a peak when the end rises.
  int current = (end > beforeEnd) == ofPeaks ? count - 3 : count - 4;

  // Peaks and troughs are every second turn; in 64 bits, as the ordinal may be any integer.
  const int64_t back = 2 * (int64_t{ordinal} - 1);
  for (int bar = m_barCount - 1; bar >= 0; --bar) {
    const int64_t chosen = current - back;
    if (chosen < 0) break;
    const ZigTurnPoint& turn = turns[chosen];
    if (givesBars) {
      call[bar].SetInt(bar - turn.bar);
    } else {
      call[bar].SetDouble(turn.price);
    }
    if (bar == turns[current].bar) current -= 2;
  }
}

}  // namespace tovmir
