// The moving averages.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "builtins/series_call.h"

namespace tovmir {
namespace {

// MA with one length for all bars has a value once its window is full.
void SlidingMean(const SeriesCall& call, int length) {
  const Elements x = call.Arg(0);
  if (!call.IsFull()) {
    const int start = WindowStart(call.Bar(), length);
    if (start < 0 || x[start].IsEmpty()) return;
    return call[call.Bar()].SetDouble(SumOf(x, start, call.Bar()) / length);
  }

  const int first = call.FirstBar(0);
  if (length > call.BarCount() - first) return;
  SlideSums(x, first, length, call.Bars(),
            [&call, length](int bar, double sum) { PutDouble(call[bar], sum / length); });
}

// MA with a length for each bar averages the bars there are.
void MeanOfEachWindow(const SeriesCall& call) {
  const Elements x = call.Arg(0);
  const Elements lengths = call.Arg(1);
  const int first = call.FirstBar(0);
  for (const int bar : call.BarsFrom(first)) {
    const int length = lengths[bar].ToInt();
    if (length < 1) continue;
    int start = std::max(WindowStart(bar, length), first);
    while (!call.IsFull() && start <= bar && x[start].IsEmpty()) ++start;
    if (start <= bar) call[bar].SetDouble(SumOf(x, start, bar) / (bar - start + 1));
  }
}

// Runs `next(average, bar)` from the element at `seed` to bar `last`, and writes the averages from
// bar `firstWritten` on.
template <class Next>
void Recurse(const SeriesCall& call, int seed, int64_t firstWritten, int last, Next next) {
  if (seed > last) return;
  double average = call.Arg(0)[seed].ToDouble();
  if (seed >= firstWritten) call[seed].SetDouble(average);
  for (int bar = seed + 1; bar <= last; ++bar) {
    average = next(average, bar);
    if (bar >= firstWritten) call[bar].SetDouble(average);
  }
}

enum class Seed { kWritten, kLeftEmpty };

// average + (element - average) x 2 / divisor. The difference over half the divisor is the same
// quotient, rounded alike, and leaves a multiplication out of the chain from bar to bar; only a
// difference whose double is not finite takes the long way, which overflows as it always did.
inline double EmaStep(double average, double element, double divisor) {
  const double difference = element - average;
  if (std::fabs(difference) <= std::numeric_limits<double>::max() / 2) [[likely]] {
    return average + difference / (divisor / 2);
  }
  return average + difference * 2 / divisor;
}

// The next average of EMA with one length for all bars, whose divisor is read once.
auto EmaStepOfOneLength(const SeriesCall& call) {
  return [x = call.Arg(0), divisor = AtLeastOne(call.Arg(1)[0]) + 1.0](double average, int bar) {
    return EmaStep(average, x[bar].ToDouble(), divisor);
  };
}

template <class Next>
void RecurseOverAll(const SeriesCall& call, Seed seed, Next next) {
  const int first = call.FirstBar(0);
  Recurse(call, first, seed == Seed::kWritten ? first : first + 1, call.BarCount() - 1, next);
}

// One bar of a recursion that, without a previous value, starts again from the element.
template <class Next>
void ContinueOrRestart(const SeriesCall& call, Next next) {
  const int bar = call.Bar();
  if (const _qxvalue* previous = call.Previous()) {
    call[bar].SetDouble(next(previous->ToDouble(), bar));
  } else if (const _qxvalue& element = call.Arg(0)[bar]; !element.IsEmpty()) {
    call[bar].SetDouble(element.ToDouble());
  } else {
    call[bar].Clear();
  }
}

// SMA's N and M.
struct Weights {
  int total;
  int latest;

  bool IsValid() const { return total > latest && latest >= 1; }
  double Blend(double average, double element) const {
    return (average * (total - latest) + element * latest) / total;
  }
};

// The next average of SMA with one pair of weights.
auto SmaStep(Elements x, Weights weights) {
  return
      [x, weights](double average, int bar) { return weights.Blend(average, x[bar].ToDouble()); };
}

void SmaWithFixedWeights(const SeriesCall& call, Weights weights) {
  const auto next = SmaStep(call.Arg(0), weights);
  const int first = call.FirstBar(0);
  const int64_t firstWritten = int64_t{first} + weights.total - 1;
  if (call.IsFull()) {
    Recurse(call, first, firstWritten, call.BarCount() - 1, next);
  } else if (call.Bar() < firstWritten) {
    call[call.Bar()].Clear();
  } else if (const _qxvalue* previous = call.Previous()) {
    call[call.Bar()].SetDouble(next(previous->ToDouble(), call.Bar()));
  } else {
    Recurse(call, first, firstWritten, call.Bar(), next);
  }
}

void SmaWithWeightsOfEachBar(const SeriesCall& call) {
  const Elements x = call.Arg(0);
  const auto next = [x, n = call.Arg(1), m = call.Arg(2)](double average, int bar) {
    const Weights weights = {n[bar].ToInt(), m[bar].ToInt()};
    return weights.IsValid() ? weights.Blend(average, x[bar].ToDouble()) : x[bar].ToDouble();
  };
  if (call.IsFull()) return RecurseOverAll(call, Seed::kWritten, next);

  const int bar = call.Bar();
  if (bar < call.FirstBar(0)) return call[bar].Clear();
  const _qxvalue* previous = call.Previous();
  call[bar].SetDouble(previous ? next(previous->ToDouble(), bar) : x[bar].ToDouble());
}

// The weighted sum of the `length` elements that end on `bar`: the oldest has weight 1.
double WeightedSumOf(Elements x, int bar, int length) {
  double sum = 0;
  for (int weight = 1; weight <= length; ++weight) {
    sum += weight * x[bar - length + weight].ToDouble();
  }
  return sum;
}

// WMA over all bars with one length: the plain and the weighted sum of the window slide. A step
// to the next bar drops the plain sum of the window before from the weighted one, and adds the
// entering element with the weight `length`. Both sums are formed afresh once a window, so that no
// rounding builds up, and on every bar where they are not finite.
void SlidingWeightedMean(const SeriesCall& call, int length) {
  const Elements x = call.Arg(0);
  const int first = call.FirstBar(0);
  const double divisor = length * (length + 1.0) / 2;
  double sum = 0;
  double weighted = 0;
  for (const int bar : call.Bars()) {
    const int start = WindowStart(bar, length);
    if (start < first) {
      call[bar].Clear();
      continue;
    }
    const int sinceFirstWindow = start - first;
    if (sinceFirstWindow > 0) {
      weighted += length * x[bar].ToDouble() - sum;
      sum += x[bar].ToDouble() - x[start - 1].ToDouble();
    }
    if (sinceFirstWindow % length == 0 || !std::isfinite(sum) || !std::isfinite(weighted)) {
      sum = SumOf(x, start, bar);
      weighted = WeightedSumOf(x, bar, length);
    }
    call[bar].SetDouble(weighted / divisor);
  }
}

// A recursion from its seed element on, one bar at a time, so that two may run side by side. The
// averages travel by value, so that they stay in registers while cells are written.
template <class Next>
struct Chain {
  _qxvalue* cells;
  Elements x;
  int seed;
  int64_t firstWritten;
  Next next;

  // Inline wherever they are used, so that an average never waits on the stack.
  [[gnu::always_inline]] double Start() const {
    const double average = x[seed].ToDouble();
    if (seed >= firstWritten) cells[seed].SetDouble(average);
    return average;
  }
  [[gnu::always_inline]] double Step(double average, int bar) const {
    const double value = next(average, bar);
    if (bar >= firstWritten) cells[bar].SetDouble(value);
    return value;
  }
};

template <class Next>
Chain(_qxvalue*, Elements, int, int64_t, Next) -> Chain<Next>;

// As Recurse for each of the two up to `last`, in one pass.
template <class First, class Second>
void RecurseSideBySide(const First& first, const Second& second, int last) {
  if (first.seed > second.seed) return RecurseSideBySide(second, first, last);
  if (first.seed > last) return;
  double one = first.Start();
  int bar = first.seed + 1;
  for (; bar < second.seed && bar <= last; ++bar) one = first.Step(one, bar);
  if (second.seed > last) return;
  if (first.seed < second.seed) one = first.Step(one, bar++);
  double other = second.Start();
  for (; bar <= last; ++bar) {
    one = first.Step(one, bar);
    other = second.Step(other, bar);
  }
}

// What a full call of EMA with one length, or of SMA with one pair of weights, needs to run as a
// chain.
struct ChainPlan {
  Id id;
  Weights weights;
};

// The lengths and weights alone, for a call whose input is known to be numbers.
std::optional<ChainPlan> PlanOfLengths(const FuncArgs& args) {
  if (args.id() == Id::kEma) {
    if (args[1].subtype != Subtype::kNumber || args[1].IsSeries()) return std::nullopt;
    return ChainPlan{Id::kEma, {}};
  }
  if (args.id() == Id::kSma && !args[1].IsSeries() && !args[2].IsSeries()) {
    const Weights weights = {args[1].Value().ToInt(), args[2].Value().ToInt()};
    if (weights.IsValid()) return ChainPlan{Id::kSma, weights};
  }
  return std::nullopt;
}

std::optional<ChainPlan> PlanOf(const FuncArgs& args) {
  if (args[0].subtype != Subtype::kNumber) return std::nullopt;
  return PlanOfLengths(args);
}

// Shapes the call's result and gives `run` its chain from `seed` on, the first bar on which the
// call's input has a value, or the bar count where it has none.
template <class Run>
void WithChain(SeriesCall& call, const ChainPlan& plan, int seed, Run run) {
  call.Shape();
  if (plan.id == Id::kEma) {
    return run(Chain{&call[0], call.Arg(0), seed, int64_t{seed} + 1, EmaStepOfOneLength(call)});
  }
  run(Chain{&call[0], call.Arg(0), seed, int64_t{seed} + plan.weights.total - 1,
            SmaStep(call.Arg(0), plan.weights)});
}

// The first bar on which a chain's result has a value, or the bar count.
template <class Chain>
int FirstWritten(const Chain& chain, int barCount) {
  return static_cast<int>(std::min<int64_t>(chain.firstWritten, barCount));
}

// Two chains side by side over all bars: `a`'s from its first value on, `b`'s from
// `seedOfB(chainA)` on.
template <class SeedOfB>
void RecursePair(SeriesCall& a, const ChainPlan& planA, SeriesCall& b, const ChainPlan& planB,
                 SeedOfB seedOfB) {
  const int last = a.BarCount() - 1;
  WithChain(a, planA, a.FirstBar(0), [&](const auto& chainA) {
    WithChain(b, planB, seedOfB(chainA),
              [&](const auto& chainB) { RecurseSideBySide(chainA, chainB, last); });
  });
}

// The next average of a chain that starts at its seed, as `Recurse` would give it at `bar`.
template <class Chain>
[[gnu::always_inline]] inline double Advance(const Chain& chain, double average, int bar) {
  if (bar < chain.seed) return average;
  return bar == chain.seed ? chain.Start() : chain.Step(average, bar);
}

}  // namespace

bool CFormular::RecurseTogether(_qxresult& first, const FuncArgs& firstArgs, _qxresult& second,
                                const FuncArgs& secondArgs) {
  if (m_curBar != kAllBars || m_barCount <= 0) return false;
  const std::optional<ChainPlan> one = PlanOf(firstArgs);
  const std::optional<ChainPlan> other = PlanOf(secondArgs);
  if (!one || !other) return false;
  SeriesCall a(*this, first, firstArgs);
  SeriesCall b(*this, second, secondArgs);
  RecursePair(a, *one, b, *other, [&b](const auto&) { return b.FirstBar(0); });
  return true;
}

bool CFormular::RecurseFollowed(_qxresult& lead, const FuncArgs& leadArgs, _qxresult& follower,
                                const FuncArgs& followerArgs) {
  if (m_curBar != kAllBars || m_barCount <= 0 || &followerArgs[0] != &lead) return false;
  const std::optional<ChainPlan> leading = PlanOf(leadArgs);
  const std::optional<ChainPlan> following = PlanOfLengths(followerArgs);
  if (!leading || !following) return false;
  SeriesCall a(*this, lead, leadArgs);
  SeriesCall c(*this, follower, followerArgs);
  RecursePair(a, *leading, c, *following,
              [this](const auto& chainA) { return FirstWritten(chainA, m_barCount); });
  return true;
}

bool CFormular::RecurseTogetherFollowed(_qxresult& first, const FuncArgs& firstArgs,
                                        _qxresult& second, const FuncArgs& secondArgs, Id bridge,
                                        _qxresult& follower, const FuncArgs& followerArgs) {
  if (m_curBar != kAllBars || m_barCount <= 0) return false;
  if (bridge != Id::kAdd && bridge != Id::kSubtract && bridge != Id::kMultiply) return false;
  const std::optional<ChainPlan> one = PlanOf(firstArgs);
  const std::optional<ChainPlan> other = PlanOf(secondArgs);
  const std::optional<ChainPlan> following = PlanOfLengths(followerArgs);
  if (!one || !other || !following) return false;
  // The follower's input is the bridge's result, bar by bar as the operator computes it.
  _qxresult bridged;
  bridged.SetKind(ResultKind::kSeries, Subtype::kNumber);
  bridged.cells = Series(m_barCount, m_valuePool, Series::ToBeOverwritten());
  FuncArgs bridgedArgs(followerArgs.id());
  bridgedArgs.Add(bridged);
  for (int i = 1; i < followerArgs.size(); ++i) bridgedArgs.Add(followerArgs[i]);

  SeriesCall a(*this, first, firstArgs);
  SeriesCall b(*this, second, secondArgs);
  SeriesCall c(*this, follower, bridgedArgs);
  const int last = m_barCount - 1;
  const auto run = [&](const auto& chainA, const auto& chainB, auto operation) {
    // Below both leads' first values the operator gives nothing, and the follower has not begun.
    const int seed = std::max(FirstWritten(chainA, m_barCount), FirstWritten(chainB, m_barCount));
    _qxvalue* const input = bridged.cells.data();
    const _qxvalue* const left = &a[0];
    const _qxvalue* const right = &b[0];
    WithChain(c, *following, seed, [&](const auto& chainC) {
      double averageA = 0;
      double averageB = 0;
      double averageC = 0;
      const auto join = [&](int bar) {
        PutDouble(input[bar], operation(DoubleIn(left[bar]), DoubleIn(right[bar])));
      };
      // Until the last of the three has begun, and then without a test.
      int bar = std::min(chainA.seed, chainB.seed);
      for (; bar <= std::min(seed, last); ++bar) {
        averageA = Advance(chainA, averageA, bar);
        averageB = Advance(chainB, averageB, bar);
        if (bar < seed) continue;
        join(bar);
        averageC = chainC.Start();
      }
      for (; bar <= last; ++bar) {
        averageA = chainA.Step(averageA, bar);
        averageB = chainB.Step(averageB, bar);
        join(bar);
        averageC = chainC.Step(averageC, bar);
      }
    });
  };
  WithChain(a, *one, a.FirstBar(0), [&](const auto& chainA) {
    WithChain(b, *other, b.FirstBar(0), [&](const auto& chainB) {
      switch (bridge) {
        case Id::kAdd:
          return run(chainA, chainB, std::plus());
        case Id::kSubtract:
          return run(chainA, chainB, std::minus());
        default:
          return run(chainA, chainB, std::multiplies());
      }
    });
  });
  return true;
}

void CFormular::Func_MA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  if (call.IsSeries(1)) {
    MeanOfEachWindow(call);
  } else if (call.IntArg(1) >= 1) {
    SlidingMean(call, call.IntArg(1));
  }
}

void CFormular::Func_EMA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1})) return;
  const Elements x = call.Arg(0);
  if (call.IsFull() && !call.IsSeries(1)) {
    return RecurseOverAll(call, Seed::kLeftEmpty, EmaStepOfOneLength(call));
  }
  const auto next = [x, n = call.Arg(1)](double average, int bar) {
    return EmaStep(average, x[bar].ToDouble(), AtLeastOne(n[bar]) + 1.0);
  };
  if (call.IsFull()) return RecurseOverAll(call, Seed::kLeftEmpty, next);
  ContinueOrRestart(call, next);
}

void CFormular::Func_MEMA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1})) return;
  const Elements x = call.Arg(0);
  const auto next = [x, n = call.Arg(1)](double average, int bar) {
    return average + (x[bar].ToDouble() - average) / AtLeastOne(n[bar]);
  };
  if (call.IsFull()) return RecurseOverAll(call, Seed::kLeftEmpty, next);

  const int bar = call.Bar();
  if (bar <= call.FirstBar(0)) return call[bar].Clear();
  const _qxvalue& previous = call.Previous() ? *call.Previous() : x[bar - 1];
  call[bar].SetDouble(next(previous.ToDouble(), bar));
}

void CFormular::Func_SMA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  if (call.IsSeries(1) || call.IsSeries(2)) {
    SmaWithWeightsOfEachBar(call);
  } else if (const Weights weights = {call.IntArg(1), call.IntArg(2)}; weights.IsValid()) {
    SmaWithFixedWeights(call, weights);
  }
}

void CFormular::Func_DMA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1})) return;
  const auto next = [x = call.Arg(0), a = call.Arg(1)](double average, int bar) {
    const double weight = std::clamp(a[bar].ToDouble(), 0.0, 1.0);
    return (1 - weight) * average + weight * x[bar].ToDouble();
  };
  if (call.IsFull()) return RecurseOverAll(call, Seed::kWritten, next);
  ContinueOrRestart(call, next);
}

void CFormular::Func_WMA(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0, 1})) return;
  if (call.IsFull() && !call.IsSeries(1) && call.IntArg(1) >= 1) {
    return SlidingWeightedMean(call, call.IntArg(1));
  }
  const Elements x = call.Arg(0);
  const Elements lengths = call.Arg(1);
  const int first = call.FirstBar(0);
  for (const int bar : call.Bars()) {
    const int length = lengths[bar].ToInt();
    if (length < 1 || WindowStart(bar, length) < first) {
      call[bar].Clear();
      continue;
    }
    call[bar].SetDouble(WeightedSumOf(x, bar, length) / (length * (length + 1.0) / 2));
  }
}

}  // namespace tovmir
