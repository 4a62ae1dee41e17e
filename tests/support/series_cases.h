// Tables of expressions and their values.
#pragma once

#include <functional>

#include "support/chart.h"

namespace tovmir {

struct SeriesCase {
  const char* expression;  // over the series X and N
  Values x;
  Values expected;
  Values n = {};
  // The first bar on which an update is meant to give what a full calculation gives.
  int updatesFrom = 0;
};

// Calculates `text` in full over bars with the closes `x` and the opens `n`, then makes each bar
// from `updatesFrom` on in turn the last one, with another close at first, and updates it to the
// true close. Calls `check` after the full calculation and after each update, with the number of
// bars.
void CheckFullAndUpdates(const std::string& text, const Values& x, const Values& n, int updatesFrom,
                         const std::function<void(const Chart&, int)>& check);

// Calculates each case in full. Then makes each bar in turn the last one, with another price at
// first, and expects the same values from the update that brings the true price.
void CheckSeriesCases(std::span<const SeriesCase> cases);

// An update that is meant to give another last value than a full calculation would.
struct UpdateCase {
  const char* text;
  Values before;  // the closes of the full calculation
  Values after;   // and of the update
  double last;    // the update's last value
};

void CheckUpdateCases(std::span<const UpdateCase> cases);

// Each formula's only line fails, since a text is no number.
void CheckTextsAreNoInput(std::initializer_list<const char*> formulas);

}  // namespace tovmir
