// The value of an expression, and the arguments of a call.
#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "engine/ids.h"
#include "engine/value_pool.h"
#include "tovmir/output.h"

namespace tovmir {

enum class ResultKind : uint8_t { kNone = 0, kScalar = 1, kSeries = 2 };

// The values between kText and kUnset are drawing records: the draw type + kDrawingSubtypeOffset.
enum class Subtype : uint8_t { kNumber = 0, kText = 1, kUnset = 255 };

constexpr int kDrawingSubtypeOffset = 10;

inline Subtype SubtypeOf(const _qxvalue& value) {
  return value.IsText() ? Subtype::kText : Subtype::kNumber;
}

// Reads a result bar by bar: a scalar is the same on every bar, and any index outside a series
// gives its last cell. Inner loops read through this.
class Elements {
 public:
  Elements(const _qxvalue* cells, int count) : m_cells(cells), m_last(count - 1) {}

  const _qxvalue& operator[](int bar) const {
    return m_cells[std::min(static_cast<unsigned>(bar), m_last)];
  }

  // How far apart the cells of successive bars before `end` lie, when no index need be held in
  // range: 1 where the bars are all its own, 0 for a single cell, which stands for every bar.
  std::optional<int> StepBefore(int end) const {
    if (m_last == 0) return 0;
    if (end <= static_cast<int64_t>(m_last) + 1) return 1;
    return std::nullopt;
  }
  const _qxvalue* Cells() const { return m_cells; }

 private:
  const _qxvalue* m_cells;
  unsigned m_last;
};

// A scalar or a series. A drawing record is a series of whole planes, one cell a bar each, followed
// by its single values.
struct _qxresult {
  ResultKind kind = ResultKind::kNone;
  Subtype subtype = Subtype::kUnset;
  // More than the current bar may differ from the previous run, so that whatever is computed from
  // this result must be computed over all bars.
  bool changed = false;
  _qxvalue scalar;
  Series cells;

  bool IsSeries() const { return kind == ResultKind::kSeries; }
  bool IsDrawing() const { return subtype > Subtype::kText && subtype < Subtype::kUnset; }
  int Count() const { return cells.size(); }

  Elements View() const {
    return Count() > 0 ? Elements(cells.data(), Count()) : Elements(&scalar, 1);
  }
  const _qxvalue& GetAt(int bar) const { return View()[bar]; }

  // The last cell, or the scalar.
  const _qxvalue& Value() const { return Count() > 0 ? cells[Count() - 1] : scalar; }
  _qxvalue& Value() { return Count() > 0 ? cells[Count() - 1] : scalar; }

  void SetKind(ResultKind newKind, Subtype newSubtype) {
    kind = newKind;
    subtype = newSubtype;
  }

  // Keeps the cells when there are enough of them; otherwise all `count` are new and empty.
  void Resize(int count, ValuePool& pool) {
    if (count > Count()) cells = Series(count, pool);
  }

  void Free() {
    if (Count() > 0) cells = Series();
  }

  // Leaves kind and subtype as they are.
  void SetValue(const _qxvalue& value) {
    scalar = value;
    Free();
  }

  // Becomes a number or a text, whichever `value` is.
  void SetScalar(const _qxvalue& value) {
    SetKind(ResultKind::kScalar, SubtypeOf(value));
    SetValue(value);
  }

  void SetNull() {
    SetKind(ResultKind::kNone, Subtype::kUnset);
    SetValue({});
  }
};

// The call that a built-in routine is to compute. It does not own the arguments.
class FuncArgs {
 public:
  static constexpr int kMaxCount = 32;

  explicit FuncArgs(Id id) : m_id(id) {}

  Id id() const { return m_id; }
  int size() const { return m_count; }
  _qxresult& operator[](int index) const { return *m_args[index]; }
  void Add(_qxresult& arg) { m_args[m_count++] = &arg; }

 private:
  Id m_id;
  int m_count = 0;
  std::array<_qxresult*, kMaxCount> m_args;
};

// The bars [first, end), for a range-based loop.
class BarRange {
 public:
  struct Iterator {
    int bar;
    int operator*() const { return bar; }
    void operator++() { ++bar; }
    bool operator!=(Iterator end) const { return bar < end.bar; }
  };

  BarRange(int first, int end) : m_first(first), m_end(end) {}

  Iterator begin() const { return {m_first}; }
  Iterator end() const { return {m_end}; }
  int First() const { return m_first; }
  int End() const { return m_end; }
  int size() const { return std::max(m_end - m_first, 0); }
  BarRange From(int first) const { return {std::max(first, m_first), m_end}; }

 private:
  int m_first;
  int m_end;
};

}  // namespace tovmir
