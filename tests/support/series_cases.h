// Tables of expressions and their values.
#pragma once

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

// Calculates each case in full. Then makes each bar in turn the last one, with another price at
// first, and expects the same values from the update that brings the true price.
void CheckSeriesCases(std::span<const SeriesCase> cases);

}  // namespace tovmir
