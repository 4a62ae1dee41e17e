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

  bool IsSignal() const {
    return line.drawType >= kDrawEnterLong && line.drawType <= kDrawExitShort;
  }

  void SetCompiledDrawType(uint8_t type) { line.drawType = compiledDrawType = type; }

  int sourcePos = 0;                      // the offset of its statement
  uint8_t compiledDrawType = kDrawPlain;  // `line` has the one that the last run gave
  bool autoHide = false;
  _outputdata line;  // name and style; its arrays are not used
  Series values;
  Series extra;
};

// AUTOFILTER: a signal that repeats before the opposite one of its pair has come is set to 0.
void FilterSignals(std::span<CaclOutPut> outputs, int barCount);

// Frees the arrays that CopyTo gave to the entry.
void FreeOutputArrays(_outputdata& entry);

}  // namespace tovmir
