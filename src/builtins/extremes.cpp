// The highest and the lowest value of a window, and how many bars ago it was.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "builtins/series_call.h"

namespace tovmir {
namespace {

enum class Side { kHighest, kLowest };
enum class Answer { kValue, kDistance };

// Among values equal within the tolerance, the latest wins.
template <Side kSide>
struct Extreme {
  double value;
  int bar;

  static Extreme OfWindow(Elements x, int start, int last) {
    Extreme extreme = {x[start].ToDouble(), start};
    for (int at = start + 1; at <= last; ++at) extreme.Offer(x[at].ToDouble(), at);
    return extreme;
  }

  // Whether `candidate` takes the place of `value`: unless it falls short of it by the tolerance.
  static bool Replaces(double candidate, double value) {
    const double lead = kSide == Side::kHighest ? candidate - value : value - candidate;
    return lead > -kTolerance;
  }

  // Whether `value` lies strictly beyond `other`, without any tolerance.
  static bool Beyond(double value, double other) {
    return kSide == Side::kHighest ? value > other : value < other;
  }

  // Without a branch, which on prices that wander would go either way.
  void Offer(double candidate, int at) {
    const bool replaces = Replaces(candidate, value);
    value = replaces ? candidate : value;
    bar = replaces ? at : bar;
  }
};

// Tells, in most windows of a sliding length, where a scan of the whole window would end, without
// the scan. The scan takes the window's extreme when it reaches it, at the latest bar that holds
// it, and keeps it unless a later bar comes within the tolerance of it, which it can only when the
// extreme of the bars after it does. So it is enough to know those two exactly: the tolerance could
// not order the values, since a run of values each within it of the next may drift any distance.
//
// The window is seen in two parts: the older bars, up to the bar where it last looked back over a
// whole window, with the extreme of each one's tail up to there; and the bars since, with their
// running extreme and the extreme of those after it. An infinity or a NaN does not order at all:
// while one is in the window, it does not answer.
template <Side kSide>
class SlidingExtreme {
 public:
  using Best = Extreme<kSide>;

  // For windows of `length` bars of `x`.
  SlidingExtreme(Elements x, int length) : m_x(x), m_tails(length) {}

  // Adds the bar `at`, the one after the bar added before.
  void Add(double value, int at) {
    // Left out: no window that holds it is answered.
    if (!std::isfinite(value)) [[unlikely]] {
      m_unordered = at;
      return;
    }
    // A window that holds this bar holds none of the older bars, and looks back afresh.
    if (at - m_lookedBack >= std::ssize(m_tails)) return;
    if (!Best::Beyond(m_recent.value, value)) {
      m_recent = {value, at};
      m_afterRecent = kNone;
    } else if (Best::Beyond(value, m_afterRecent)) {
      m_afterRecent = value;
    }
  }

  // Where a scan of the window from `start` to `last`, the last bar added, would end; none when
  // the window must be scanned.
  std::optional<Best> ScanResult(int start, int last) {
    if (m_unordered >= start) return std::nullopt;
    if (start > m_lookedBack) LookBack(start, last);
    const Best& older = m_tails[start - m_from];
    Best extreme = m_recent;
    double after = m_afterRecent;
    if (Best::Beyond(older.value, m_recent.value)) {
      extreme = older;
      after = older.bar < m_lookedBack ? m_tails[older.bar + 1 - m_from].value : kNone;
      if (Best::Beyond(m_recent.value, after)) after = m_recent.value;
    }
    if (Best::Replaces(after, extreme.value)) return std::nullopt;
    return extreme;
  }

 private:
  // Every finite value lies beyond it, and it takes the place of none.
  static constexpr double kNone =
      (kSide == Side::kHighest ? -1 : 1) * std::numeric_limits<double>::infinity();

  void LookBack(int start, int last) {
    m_from = start;
    Best best = {kNone, last};
    for (int at = last; at >= start; --at) {
      const double value = m_x[at].ToDouble();
      if (Best::Beyond(value, best.value)) best = {value, at};
      m_tails[at - start] = best;
    }
    m_lookedBack = last;
    m_recent = {kNone, last};
    m_afterRecent = kNone;
  }

  Elements m_x;
  std::vector<Best> m_tails;  // of the bars m_from to m_lookedBack
  int m_from = 0;
  int m_lookedBack = -1;
  Best m_recent = {kNone, -1};  // of the bars after m_lookedBack
  double m_afterRecent = kNone;
  int m_unordered = -1;  // the latest bar that holds no order
};

// The longest window that ScanShortWindows takes.
constexpr int kLongestShortWindow = 16;

// The rest of the scans of `count` windows of `length` values from `values` on, each begun with its
// first value in `best`.
template <Side kSide>
[[gnu::always_inline]] inline void ScanWindows(const double* values, double* best, int count,
                                               int length) {
  for (int k = 1; k < length; ++k) {
    for (int j = 0; j < count; ++j) {
      const double candidate = values[j + k];
      best[j] = Extreme<kSide>::Replaces(candidate, best[j]) ? candidate : best[j];
    }
  }
}

#ifdef TOVMIR_WIDE_RUNS
template <Side kSide>
[[gnu::target("avx2")]] void ScanWindowsWide(const double* values, double* best, int count,
                                             int length) {
  ScanWindows<kSide>(values, best, count, length);
}
#endif

// Whether every value is finite: their exponents, without a branch.
bool AllFinite(const double* values, int count) {
  constexpr uint64_t kExponent = 0x7FF0000000000000u;
  uint64_t infinite = 0;
  for (int i = 0; i < count; ++i) {
    infinite |=
        static_cast<uint64_t>((std::bit_cast<uint64_t>(values[i]) & kExponent) == kExponent);
  }
  return infinite == 0;
}

// A short window is scanned as it stands, for a block of bars side by side: each window goes
// through the comparisons of Extreme::OfWindow, in its order, and those of neighbouring windows run
// together. Where every value is finite, a scan of each window is what the rules give, for a window
// keeps its extreme until it leaves only where the scan from the window's first bar would come to
// the same one. From the first full window on, to `write(bar, value)`; false, at the first value
// that is not finite, for the rules' own way to take over.
template <Side kSide, class Write>
bool ScanShortWindows(Elements x, int first, int length, int barCount, Write write) {
  constexpr int kBlock = 256;
  std::array<double, kBlock + kLongestShortWindow - 1> values;
  std::array<double, kBlock> best;
  for (int block = first + length - 1; block < barCount; block += kBlock) {
    const int count = std::min(kBlock, barCount - block);
    const int from = block - (length - 1);
    const int read = count + length - 1;
    const std::span<const _qxvalue> cells(x.Cells() + from, static_cast<size_t>(read));
    if (x.StepBefore(from + read) == 1 && AllDoubles(cells)) {
      for (int i = 0; i < read; ++i) values[i] = DoubleIn(cells[i]);
    } else {
      for (int i = 0; i < read; ++i) values[i] = x[from + i].ToDouble();
    }
    if (!AllFinite(values.data(), read)) return false;
    std::copy_n(values.begin(), count, best.begin());
#ifdef TOVMIR_WIDE_RUNS
    if (HasWideVectors()) {
      ScanWindowsWide<kSide>(values.data(), best.data(), count, length);
    } else
#endif
    {
      ScanWindows<kSide>(values.data(), best.data(), count, length);
    }
    for (int j = 0; j < count; ++j) write(block + j, best[j]);
  }
  return true;
}

template <Side kSide, Answer kAnswer>
void FindExtremes(SeriesCall call) {
  using Best = Extreme<kSide>;
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const int first = call.FirstBar(0);
  const auto write = [&call](int bar, Best best) {
    if constexpr (kAnswer == Answer::kValue) {
      call[bar].SetDouble(best.value);
    } else {
      call[bar].SetInt(bar - best.bar);
    }
  };
  const auto scan = [x, first](int bar, int length) {
    return Best::OfWindow(x, std::max(WindowStart(bar, length), first), bar);
  };

  if (call.IsSeries(1)) {
    const Elements lengths = call.Arg(1);
    for (const int bar : call.BarsFrom(first)) write(bar, scan(bar, AtLeastOne(lengths[bar])));
    return;
  }

  if (call.IntArg(1) < 0) return;
  const bool sinceFirst = call.IntArg(1) == 0;
  const int length = sinceFirst ? call.BarCount() : call.IntArg(1);

  if (kAnswer == Answer::kValue && call.IsFull() && length <= kLongestShortWindow &&
      length < call.BarCount() - first) {
    // The result comes in empty, and the rules' own way writes every bar again.
    const bool scanned =
        ScanShortWindows<kSide>(x, first, length, call.BarCount(),
                                [&call](int bar, double value) { PutDouble(call[bar], value); });
    if (scanned) {
      for (const int bar : BarRange(first, first + length - 1)) write(bar, scan(bar, length));
      return;
    }
  }
  if (call.IsFull()) {
    // The window is scanned again only when the extreme has left it, and then only where the
    // sliding extreme cannot tell where the scan would end. A window that never fills needs none.
    const bool slides = length < call.BarCount() - first;
    SlidingExtreme<kSide> sliding(x, slides ? length : 0);
    Best best = {x[first].ToDouble(), first};
    for (const int bar : call.BarsFrom(first)) {
      const double value = x[bar].ToDouble();
      const int start = WindowStart(bar, length);
      if (slides) sliding.Add(value, bar);
      if (best.bar >= start) {
        best.Offer(value, bar);
      } else if (const std::optional<Best> found = sliding.ScanResult(start, bar)) {
        best = *found;
      } else {
        best = scan(bar, length);
      }
      write(bar, best);
    }
    return;
  }

  // The extreme of all bars continues from the previous cell, if that holds its value.
  const int bar = call.Bar();
  const bool continues = sinceFirst && kAnswer == Answer::kValue;
  if (bar < first) {
    if (continues) call[bar].Clear();
  } else if (continues && call.Previous()) {
    Best best = {call.Previous()->ToDouble(), bar - 1};
    best.Offer(x[bar].ToDouble(), bar);
    write(bar, best);
  } else {
    write(bar, scan(bar, length));
  }
}

}  // namespace

void CFormular::Func_HHV(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kHighest, Answer::kValue>({*this, result, args});
}

void CFormular::Func_LLV(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kLowest, Answer::kValue>({*this, result, args});
}

void CFormular::Func_HHVBARS(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kHighest, Answer::kDistance>({*this, result, args});
}

void CFormular::Func_LLVBARS(_qxresult& result, const FuncArgs& args) {
  FindExtremes<Side::kLowest, Answer::kDistance>({*this, result, args});
}

}  // namespace tovmir
