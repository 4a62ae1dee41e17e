// A formula's own output lines, between its variables and the host's array.
#pragma once

#include <span>

#include "engine/result.h"
#include "tovmir/bar.h"
#include "tovmir/output.h"

namespace tovmir {

struct CaclOutPut {
  // Takes over what the run left in the line's variable. `lastBarOnly` promises that the line holds
  // the previous run's values and that no earlier bar has changed since.
  void Collect(const _qxresult& variable, std::span<const tag_HISDAT> bars, bool lastBarOnly,
               ValuePool& pool);

  // Copies the whole line, growing the entry's arrays as needed.
  void CopyTo(_outputdata& entry) const;

  bool IsSignal() const { return IsSignalType(line.drawType); }

  void SetCompiledDrawType(uint8_t type) { line.drawType = compiledDrawType = type; }

  // The values of the last collection: the variable's own cells, where the line is those cells as
  // they stand, or the line's copy. The variable's stay as the run left them until the next run.
  std::span<const _qxvalue> Values() const {
    return source ? source->cells.Cells() : values.Cells();
  }

  int sourcePos = 0;                      // the offset of its statement
  uint8_t compiledDrawType = kDrawPlain;  // `line` has the one that the last run gave
  bool autoHide = false;
  _outputdata line;                   // name and style; its arrays are not used
  const _qxresult* source = nullptr;  // the variable whose cells the values are, or null
  Series values;                      // the copy, which the filter of signals may change
  Series extra;

 private:
  // AUTOHIDE: a line without a single value fails.
  void HideIfEmpty();
  static bool IsSignalType(uint8_t type) {
    return type >= kDrawEnterLong && type <= kDrawExitShort;
  }
};

// AUTOFILTER: a signal that repeats before the opposite one of its pair has come is set to 0.
void FilterSignals(std::span<CaclOutPut> outputs, int barCount);

// Frees the arrays that CopyTo gave to the entry.
void FreeOutputArrays(_outputdata& entry);

}  // namespace tovmir
