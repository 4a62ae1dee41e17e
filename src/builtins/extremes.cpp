// The highest and the lowest value of a window, and how many bars ago it was.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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
  // Every finite value lies beyond it, and it takes the place of none.
  static constexpr double kNone =
      (kSide == Side::kHighest ? -1 : 1) * std::numeric_limits<double>::infinity();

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

// The longest window that ScanShortWindows takes.
constexpr int kLongestShortWindow = 16;

// Vectors of four doubles, the compiler's, that a group of windows in ScanWindows keeps in
// registers: as many as the processor has room for, with 32-byte vectors and without.
using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
#ifdef __x86_64__
constexpr int kWideGroup = 8;
constexpr int kPlainGroup = 4;
#else
constexpr int kWideGroup = 2;
constexpr int kPlainGroup = 1;
#endif

// The rest of the scans of `count` windows of `length` values from `values` on, each begun with its
// first value in `best`. A group of windows goes through all its values while its extremes stay in
// registers, `kVectors` vectors of them.
template <Side kSide, int kVectors>
[[gnu::always_inline]] inline void ScanWindows(const double* values, double* best, int count,
                                               int length) {
  constexpr int kGroup = kVectors * 4;
  int from = 0;
  for (; from + kGroup <= count; from += kGroup) {
    Lanes group[kVectors];
    std::memcpy(group, best + from, sizeof group);
    for (int k = 1; k < length; ++k) {
      for (int v = 0; v < kVectors; ++v) {
        Lanes candidate;
        std::memcpy(&candidate, values + from + 4 * v + k, sizeof candidate);
        const Lanes lead = kSide == Side::kHighest ? candidate - group[v] : group[v] - candidate;
        group[v] = lead > -kTolerance ? candidate : group[v];
      }
    }
    std::memcpy(best + from, group, sizeof group);
  }
  for (int k = 1; k < length; ++k) {
    for (int j = from; j < count; ++j) {
      const double candidate = values[j + k];
      best[j] = Extreme<kSide>::Replaces(candidate, best[j]) ? candidate : best[j];
    }
  }
}

#ifdef TOVMIR_WIDE_RUNS
template <Side kSide>
[[gnu::target("avx2")]] void ScanWindowsWide(const double* values, double* best, int count,
                                             int length) {
  ScanWindows<kSide, kWideGroup>(values, best, count, length);
}
#endif

// Whether every value is finite: their exponents, without a branch. Only an exponent of all ones
// carries into the sign bit when the lowest bit of the exponent is added.
bool AllFinite(const double* values, int count) {
  constexpr uint64_t kExponent = 0x7FF0000000000000u;
  constexpr uint64_t kExponentUnit = 0x0010000000000000u;
  uint64_t carries = 0;
  for (int i = 0; i < count; ++i) {
    carries |= (std::bit_cast<uint64_t>(values[i]) & kExponent) + kExponentUnit;
  }
  return (carries >> 63) == 0;
}

// The numbers of the `count` elements from bar `from` on.
void ReadValues(Elements x, int from, int count, double* values) {
  if (x.StepBefore(from + count) == 1) {
    const _qxvalue* const cells = x.Cells() + from;
    if (AllDoubles({cells, static_cast<size_t>(count)})) {
      for (int i = 0; i < count; ++i) values[i] = DoubleIn(cells[i]);
      return;
    }
  }
  for (int i = 0; i < count; ++i) values[i] = x[from + i].ToDouble();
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
    ReadValues(x, from, read, values.data());
    if (!AllFinite(values.data(), read)) return false;
    std::copy_n(values.begin(), count, best.begin());
#ifdef TOVMIR_WIDE_RUNS
    if (HasWideVectors()) {
      ScanWindowsWide<kSide>(values.data(), best.data(), count, length);
    } else
#endif
    {
      ScanWindows<kSide, kPlainGroup>(values.data(), best.data(), count, length);
    }
    for (int j = 0; j < count; ++j) write(block + j, best[j]);
  }
  return true;
}

// Where every value is finite, the rules' extreme of each window is what a scan of the whole
// window gives (see ScanShortWindows), and that is known from two parts of the window. The bars are
// cut into blocks of the window's length from the first value on, so that a window that does not
// start a block is the tail of one block and the head of the next. For each tail and each head it
// is enough to know the extreme, the latest bar that holds it, and whether a later bar comes within
// the tolerance of it: where none does, the scan ends on the extreme; elsewhere a run of values
// within the tolerance of each other decides, and the window takes the rules' own way. The bars of
// the extremes are followed only for the distances; the rules' way finds the one it needs. From the
// first value on, into `cells`, which hold no text; false, at the first value that is not finite,
// for the rules' own way to take over.
template <Side kSide, Answer kAnswer>
bool SlideByBlocks(Elements x, int first, int length, int barCount, _qxvalue* cells) {
  using Best = Extreme<kSide>;
  constexpr double kNone = Best::kNone;
  constexpr bool kPlaces = kAnswer == Answer::kDistance;
  const size_t size = static_cast<size_t>(length);
  std::vector<double> values(size);
  // Of the block before, from each bar to its end; one past the end, nothing.
  std::vector<double> tails(size + 1, kNone);
  std::vector<int> tailBars(kPlaces ? size + 1 : 0, -1);
  std::vector<uint8_t> tailsNear(size + 1, 0);
  // Of each window that ends in the block: whether the tolerance decides, and its extreme's bar.
  std::vector<uint8_t> nearAt(size);
  std::vector<int> extremeBars(kPlaces ? size : 0);
  const auto put = [cells](int bar, Best best) {
    if constexpr (kPlaces) {
      PutInt(cells[bar], bar - best.bar);
    } else {
      PutDouble(cells[bar], best.value);
    }
  };
  // The extreme of the bar before, as the rules give it; its bar may be yet to be found.
  Best best = {kNone, -1};
  bool placed = true;
  const auto take = [&](int bar, int j) {
    if constexpr (kPlaces) {
      best = {x[extremeBars[j]].ToDouble(), extremeBars[j]};
    } else {
      best = {DoubleIn(cells[bar]), -1};
      placed = false;
    }
  };
  // The latest bar of the window that ends on `last` that holds best.value.
  const auto place = [&](int last) {
    best.bar = last;
    while (x[best.bar].ToDouble() != best.value) --best.bar;
    placed = true;
  };
  for (int block = first; block < barCount; block += length) {
    const int count = std::min(length, barCount - block);
    ReadValues(x, block, count, values.data());
    if (!AllFinite(values.data(), count)) return false;
    double head = kNone;
    int headBar = -1;
    bool headNear = false;
    bool anyNear = false;
    for (int j = 0; j < count; ++j) {
      const double element = values[j];
      const bool leads = !Best::Beyond(head, element);
      headNear = !leads && (headNear || Best::Replaces(element, head));
      head = leads ? element : head;
      // The window that ends here holds the tail of the block before from the bar after j.
      const double tail = tails[j + 1];
      const bool inHead = !Best::Beyond(tail, head);
      const bool near = inHead ? headNear : tailsNear[j + 1] || Best::Replaces(head, tail);
      int at = -1;
      if constexpr (kPlaces) {
        headBar = leads ? block + j : headBar;
        at = extremeBars[j] = inHead ? headBar : tailBars[j + 1];
      }
      put(block + j, {inHead ? head : tail, at});
      nearAt[j] = near;
      anyNear = anyNear || near;
    }
    if (anyNear) [[unlikely]] {
      for (int j = 0; j < count; ++j) {
        const int bar = block + j;
        if (!nearAt[j]) {
          take(bar, j);
          continue;
        }
        if (!placed) place(bar - 1);
        const int start = WindowStart(bar, length);
        if (best.bar >= start) {
          best.Offer(values[j], bar);
        } else {
          best = Best::OfWindow(x, std::max(start, first), bar);
        }
        put(bar, best);
      }
    } else {
      take(block + count - 1, count - 1);
    }
    if (count < length) break;
    double tail = kNone;
    int tailBar = -1;
    bool tailNear = false;
    for (int j = length - 1; j >= 0; --j) {
      const double element = values[j];
      const bool leads = Best::Beyond(element, tail);
      tailNear = leads ? Best::Replaces(tail, element) : tailNear;
      tail = leads ? element : tail;
      tails[j] = tail;
      tailsNear[j] = tailNear;
      if constexpr (kPlaces) {
        tailBar = leads ? block + j : tailBar;
        tailBars[j] = tailBar;
      }
    }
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
    if (length < call.BarCount() - first &&
        SlideByBlocks<kSide, kAnswer>(x, first, length, call.BarCount(), &call[0])) {
      return;
    }
    // The window is scanned again only when the extreme has left it.
    Best best = {x[first].ToDouble(), first};
    for (const int bar : call.BarsFrom(first)) {
      if (best.bar >= WindowStart(bar, length)) {
        best.Offer(x[bar].ToDouble(), bar);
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
