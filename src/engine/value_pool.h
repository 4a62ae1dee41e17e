// Where the cells of a formula's series come from.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "engine/cell_runs.h"
#include "engine/value.h"

namespace tovmir {

// Recycles runs of cells within one formula object, so that a calculation does not go to the heap
// for each of its series. An idle run holds no text, but it may hold numbers.
class ValuePool {
 public:
  struct Run {
    std::unique_ptr<_qxvalue[]> cells;
    int capacity = 0;
  };

  ValuePool();

  Run Alloc(int count);
  void Free(Run run) noexcept;

 private:
  std::vector<Run> m_idle;  // the latest last
};

// Cells on loan from a pool, which must outlive them.
class Series {
 public:
  // For a caller that writes every cell before it reads any.
  struct ToBeOverwritten {};

  Series() = default;
  Series(int count, ValuePool& pool);                   // of empty cells
  Series(int count, ValuePool& pool, ToBeOverwritten);  // of cells without texts, maybe numbers
  Series(const Series& other);
  Series(Series&& other) noexcept { Swap(other); }
  Series& operator=(Series other) noexcept;
  ~Series();

  int size() const { return m_count; }
  _qxvalue* data() { return m_run.cells.get(); }
  const _qxvalue* data() const { return m_run.cells.get(); }
  _qxvalue& operator[](int index) { return data()[index]; }
  const _qxvalue& operator[](int index) const { return data()[index]; }
  std::span<_qxvalue> Cells() { return {data(), static_cast<size_t>(m_count)}; }
  std::span<const _qxvalue> Cells() const { return {data(), static_cast<size_t>(m_count)}; }

  // Makes it exactly `count` cells long. The first cells stay, and new ones are empty.
  void SetCount(int count, ValuePool& pool);

 private:
  void Swap(Series& other) noexcept;

  ValuePool* m_pool = nullptr;
  ValuePool::Run m_run;
  int m_count = 0;
};

}  // namespace tovmir
