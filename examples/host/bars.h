// Where this host's daily bars come from.
#pragma once

#include <string>
#include <vector>

#include "tovmir/tovmir.h"

// Lines of date,open,high,low,close,volume, oldest first, with or without a heading. A date is
// 2024-01-31, 2024/01/31 or 20240131. Throws UserError.
std::vector<tag_HISDAT> ReadBars(const std::wstring& path);

// Some months of made-up prices, the same every time.
std::vector<tag_HISDAT> GenerateBars();

// The market's index over the same days, from 3000 points on.
std::vector<tag_HISDAT> GenerateIndexBars();
