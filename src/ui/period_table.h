// The chart periods in the order of a record's period states, with the name each has in the
// dialogs and the id of its check box in the period dialog.
#pragma once

#include <array>

#include "tovmir/index_info.h"

namespace tovmir::ui {

struct PeriodEntry {
  const wchar_t* name;
  int checkId;
};

inline constexpr std::array<PeriodEntry, kPeriodCount> kPeriodTable = {{
    {L"1分钟线", 156},
    {L"3分钟线", 185},
    {L"5分钟线", 186},
    {L"15分钟线", 187},
    {L"30分钟线", 188},
    {L"60分钟线", 189},
    {L"多分钟线", 190},
    {L"日线", 191},
    {L"周线", 192},
    {L"月线", 193},
    {L"多日线", 194},
    {L"季线", 195},
    {L"年线", 1024},
    {L"走势图", 196},
    {L"120分钟线", 197},
    {L"240分钟线", 198},
}};

}  // namespace tovmir::ui
