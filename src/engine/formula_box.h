// A box that a formula shows runs a message loop on the calculating thread, and through that loop
// the host may call the library again before the box is closed. A calculation would then free the
// program that waits for the box, or wait for the store's lock behind a writer that waits for this
// very thread; a change to the store would wait for the lock that this thread holds. The entries
// that calculate or change the store therefore refuse while a box is open on their thread.
#pragma once

namespace tovmir {

namespace detail {

inline int& OpenFormulaBoxes() {
  thread_local int count = 0;
  return count;
}

}  // namespace detail

// Whether a formula's box is open on this thread.
inline bool IsFormulaBoxOpen() { return detail::OpenFormulaBoxes() > 0; }

// Counts a box as open on this thread for as long as it lives.
class FormulaBoxScope {
 public:
  FormulaBoxScope() { ++detail::OpenFormulaBoxes(); }
  FormulaBoxScope(const FormulaBoxScope&) = delete;
  FormulaBoxScope& operator=(const FormulaBoxScope&) = delete;
  ~FormulaBoxScope() { --detail::OpenFormulaBoxes(); }
};

}  // namespace tovmir
