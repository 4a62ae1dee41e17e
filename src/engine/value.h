// Comparing cells. Numbers compare within kTolerance and texts by their unsigned bytes; every other
// pair is unordered.
#pragma once

#include <bit>
#include <cmath>
#include <cstring>

#include "tovmir/value.h"

// Every 32-bit integer is exact as a double, so two integers need no road of their own.
inline bool operator==(const _qxvalue& a, const _qxvalue& b) {
  if (a.IsNumber() && b.IsNumber()) {
    return std::fabs(a.ToDouble() - b.ToDouble()) < tovmir::kTolerance;
  }
  if (a.GetTag() != b.GetTag()) return false;
  if (a.IsText()) return std::strcmp(a.ToString(), b.ToString()) == 0;
  return a.IsEmpty() || (a.GetTag() == _qxvalue::Tag::kReference && a.GetPtr() == b.GetPtr());
}

// A difference that is not a number makes a pair neither equal nor unequal.
inline bool operator!=(const _qxvalue& a, const _qxvalue& b) {
  if (a.IsNumber() && b.IsNumber()) {
    return std::fabs(a.ToDouble() - b.ToDouble()) >= tovmir::kTolerance;
  }
  return !(a == b);
}

inline bool operator<(const _qxvalue& a, const _qxvalue& b) {
  if (a.IsNumber() && b.IsNumber()) return a.ToDouble() - b.ToDouble() <= -tovmir::kTolerance;
  return a.IsText() && b.IsText() && std::strcmp(a.ToString(), b.ToString()) < 0;
}

inline bool operator<=(const _qxvalue& a, const _qxvalue& b) {
  if (a.IsNumber() && b.IsNumber()) return a.ToDouble() - b.ToDouble() < tovmir::kTolerance;
  return a.IsText() && b.IsText() && std::strcmp(a.ToString(), b.ToString()) <= 0;
}

inline bool operator>(const _qxvalue& a, const _qxvalue& b) { return b < a; }
inline bool operator>=(const _qxvalue& a, const _qxvalue& b) { return b <= a; }

namespace tovmir {

// Equal without any tolerance, tag included: whatever was computed from one holds for the other.
inline bool IsIdentical(const _qxvalue& a, const _qxvalue& b) {
  if (a.GetTag() != b.GetTag()) return false;
  if (!a.IsDouble()) return a == b;
  return std::bit_cast<uint64_t>(a.ToDouble()) == std::bit_cast<uint64_t>(b.ToDouble());
}

}  // namespace tovmir
