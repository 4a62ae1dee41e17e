// The signal filters: they thin out runs of true bars, or extend them backwards.
#include "builtins/series_call.h"

namespace tovmir {
namespace {

// A cell that the filter marked as kept.
bool IsMarked(const _qxvalue& cell) { return cell.ToInt() == 1; }

// Walks down from `from` to bar 0: a true bar is kept and blanks the N bars before it, which are
// then passed over; any other bar with a value is 0. The walk ends early at a true bar that was
// kept already, since a walk made earlier has been through the bars before it.
void KeepBackwards(const SeriesCall& call, int from) {
  const Elements x = call.Arg(0);
  const Elements lengths = call.Arg(1);
  for (int bar = from; bar >= 0;) {
    const _qxvalue& element = x[bar];
    if (!element.ToBool()) {
      if (!element.IsEmpty()) call[bar].SetInt(0);
      --bar;
      continue;
    }
    const bool wasKept = IsMarked(call[bar]);
    const int start = std::max(bar - AtLeastZero(lengths[bar]), 0);
    for (int at = start; at < bar; ++at) call[at].SetInt(0);
    call[bar].SetInt(1);
    if (wasKept) return;
    bar = start - 1;
  }
}

// Buys open and sells close, each only in its turn: the marks for an opening and for a closing.
struct Marks {
  int open;
  int close;
};

constexpr Marks kTFilterMarks[] = {{1, 2}, {1, 0}, {0, 1}};
constexpr Marks kAltFilterMarks = {1, 1};

// Without marks, each buy is 1 and each other sell 2, whatever came before.
constexpr int kBuy = 1;
constexpr int kSell = 2;

// Always over all bars, from the first on which both signals have a value.
void FilterSignals(SeriesCall call, const Marks* marks) {
  call.Shape();
  const Elements buys = call.Arg(0);
  const Elements sells = call.Arg(1);
  const int first = call.FirstBarOfBoth(0, 1);
  bool holding = false;
  for (int bar = first; bar < call.BarCount(); ++bar) {
    const bool buy = buys[bar].ToBool();
    const bool sell = sells[bar].ToBool();
    int mark = 0;
    if (!marks) {
      mark = buy ? kBuy : sell ? kSell : 0;
    } else if (!holding && buy) {
      holding = true;
      mark = marks->open;
    } else if (holding && sell) {
      holding = false;
      mark = marks->close;
    }
    call[bar].SetInt(mark);
  }
}

}  // namespace

void CFormular::Func_BACKSET(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const Elements lengths = call.Arg(1);

  if (call.IsFull()) {
    // A cell is 1 when a true bar at or after it reaches back over it, and otherwise 0 from the
    // first bar on. Walking down, `reach` is the lowest bar that the true bars seen reach.
    const int first = call.FirstBar(0);
    int reach = call.BarCount();
    for (int bar = call.BarCount() - 1; bar >= 0; --bar) {
      if (const int length = AtLeastZero(lengths[bar]); length > 0 && x[bar].ToBool()) {
        reach = std::min(reach, std::max(WindowStart(bar, length), 0));
      }
      if (reach <= bar) {
        call[bar].SetInt(1);
      } else if (bar >= first) {
        call[bar].SetInt(0);
      }
    }
    return;
  }

  // One bar sees only the bars up to it, and rewrites the earlier ones it reaches.
  const int bar = call.Bar();
  if (x[bar].IsEmpty()) return;
  const int length = AtLeastZero(lengths[bar]);
  if (length == 0 || !x[bar].ToBool()) return call[bar].SetInt(0);
  for (int at = std::max(WindowStart(bar, length), 0); at <= bar; ++at) call[at].SetInt(1);
}

void CFormular::Func_FILTER(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const Elements lengths = call.Arg(1);

  if (call.IsFull()) {
    for (int bar = call.FirstBar(0); bar < call.BarCount();) {
      if (!x[bar].ToBool()) {
        call[bar++].SetInt(0);
        continue;
      }
      call[bar].SetInt(1);
      // Clipped to the bars before adding, so that no length can overflow.
      const int last = bar + std::min(AtLeastZero(lengths[bar]), call.BarCount() - 1 - bar);
      while (bar < last) call[++bar].SetInt(0);
      ++bar;
    }
    return;
  }

  // The latest bar that was kept decides whether this one is blanked.
  const int bar = call.Bar();
  int kept = bar - 1;
  while (kept >= 0 && !IsMarked(call[kept])) --kept;
  if (kept < 0 && x[bar].IsEmpty()) return;
  const bool blanked = kept >= 0 && AtLeastZero(lengths[kept]) >= bar - kept;
  call[bar].SetBool(!blanked && x[bar].ToBool());
}

void CFormular::Func_FILTERX(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  if (call.IsFull()) return KeepBackwards(call, call.BarCount() - 1);
  if (!call.Arg(0)[call.Bar()].IsEmpty()) KeepBackwards(call, call.Bar());
}

// Computes every bar, also when called for one, since the state runs from the first bar.
void CFormular::Func_TFILTER(_qxresult& result, const FuncArgs& args) {
  const int mode = args[2].Value().ToInt();
  const bool known = mode >= 0 && mode < static_cast<int>(std::size(kTFilterMarks));
  FilterSignals({*this, result, args}, known ? &kTFilterMarks[mode] : nullptr);
}

void CFormular::Func_ALTFILTER(_qxresult& result, const FuncArgs& args) {
  FilterSignals({*this, result, args}, &kAltFilterMarks);
}

}  // namespace tovmir
