// The one road that every calculation takes: record, compiler, run, the host's array.
#pragma once

#include "engine/formular.h"

namespace tovmir {

enum class CalcMode { kFull, kUpdate };

// The caller holds the store's lock for reading. `out` and `outputCount` may be null; the count is
// written on success only.
bool CalcRecord(tag_INDEXINFO& rec, const CalcInput& input, CalcMode mode, _outputdata* out,
                int* outputCount);

}  // namespace tovmir
