// Reading an indicator record, whose counts and texts come from a host or a file.
#pragma once

#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "engine/value.h"
#include "tovmir/index_info.h"

namespace tovmir {

// The definitions in use.
std::span<const tag_INDEXPARAM> ParamsOf(const tag_INDEXINFO& rec);

// The index of the parameter with exactly this name, or -1.
int FindParam(const tag_INDEXINFO& rec, std::string_view name);

// The value that the parameter set holds for the period, or else the definition's default.
_qxvalue ParamValue(const tag_INDEXINFO& rec, int param, uint16_t period);

// The output line that `name` stands for, counted from 0: the first of the record's inline output
// names that equals it, or else a name "#n" with n below the output count. As a scanf of "#%d"
// reads it, n is the number that follows the '#', after white space and a sign, and whatever comes
// after its digits is not read; a number beyond an int is none.
std::optional<int> FindOutputLine(const tag_INDEXINFO& rec, std::string_view name);

// Whether two records, or two parts of records, hold the same bytes.
template <class T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace tovmir
