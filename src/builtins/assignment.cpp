// ":=", and the reading and writing of array elements. The first argument of each is the variable
// itself. Indexes count from 1, oldest bar first.
#include <algorithm>

#include "engine/formular.h"

namespace tovmir {

void CFormular::Func_ASSIGN(_qxresult&, const FuncArgs& args) {
  _qxresult& variable = args[0];
  const _qxresult& value = args[1];

  if (!variable.IsSeries()) {
    variable.scalar = value.Value();
  } else {
    // A list may be shorter than the bars, and a drawing record is longer.
    const int given = value.Count();
    const int count = std::max(m_barCount, given);
    // Over all bars every cell is written below, so that the earlier ones need not be kept.
    if (m_curBar == kAllBars && variable.cells.size() != count) {
      variable.cells = Series(count, m_valuePool, Series::ToBeOverwritten());
    } else {
      variable.cells.SetCount(count, m_valuePool);
    }

    _qxvalue* const cells = variable.cells.data();
    const BarRange bars = value.IsDrawing() ? BarRange(0, count) : BarsToCompute(count);
    if (value.IsSeries()) {
      // Past its end a series gives nothing.
      const BarRange copied(bars.First(), std::min(bars.End(), given));
      if (copied.size() > 0) {
        CopyCells(value.cells.Cells().subspan(copied.First(), copied.size()),
                  cells + copied.First());
      }
      for (const int bar : bars.From(given)) cells[bar].Clear();
    } else {
      const Elements source = value.View();
      for (const int bar : bars) cells[bar] = source[bar];
    }
  }
  variable.subtype = value.subtype;
  variable.changed = m_curBar == kAllBars;
}

void CFormular::AssignTakingCells(_qxresult& variable, _qxresult& value) {
  if (!variable.IsSeries() || m_curBar != kAllBars || value.Count() != m_barCount) {
    FuncArgs args(Id::kAssign);
    args.Add(variable);
    args.Add(value);
    return Func_ASSIGN(variable, args);
  }
  std::swap(variable.cells, value.cells);
  variable.subtype = value.subtype;
  variable.changed = true;
}

// An index outside the array gives its last element.
void CFormular::Func_GETARRAYITEM(_qxresult& result, const FuncArgs& args) {
  result.SetScalar(args[0].GetAt(std::max(args[1].Value().ToInt(), 0) - 1));
}

void CFormular::Func_SETARRAYITEM(_qxresult&, const FuncArgs& args) {
  _qxresult& array = args[0];
  const int index = args[1].Value().ToInt();
  const _qxvalue value = args[2].Value();

  if (array.IsSeries() && array.subtype == Subtype::kUnset) {
    array.cells = Series(m_barCount, m_valuePool);
    array.subtype = Subtype::kNumber;
  }
  array.changed = true;
  if (index < 1 || index > array.Count()) return;
  array.cells[index - 1] = value;
  if (value.IsText()) array.subtype = Subtype::kText;
}

}  // namespace tovmir
