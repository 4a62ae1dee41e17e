#include "engine/value_pool.h"

#include <algorithm>
#include <utility>

namespace tovmir {
namespace {

// So that a run still fits after a few new bars.
constexpr int kSpareCells = 10;

// More than a large formula has series; what a deep recursion took beyond it goes back to the heap.
constexpr size_t kMaxIdleRuns = 256;

}  // namespace

// With the room reserved, Free cannot fail.
ValuePool::ValuePool() { m_idle.reserve(kMaxIdleRuns); }

ValuePool::Run ValuePool::Alloc(int count) {
  // A much longer run is left for the drawing record that will ask for it again.
  const auto fits = [count](const Run& run) {
    return run.capacity >= count && run.capacity / 2 <= count + kSpareCells;
  };
  const auto found = std::find_if(m_idle.rbegin(), m_idle.rend(), fits);
  if (found != m_idle.rend()) {
    Run run = std::move(*found);
    m_idle.erase(std::next(found).base());
    return run;
  }
  // Each new run displaces an idle one, so that runs of an earlier bar count do not pile up.
  if (!m_idle.empty()) m_idle.erase(m_idle.begin());
  return {std::make_unique<_qxvalue[]>(count + kSpareCells), count + kSpareCells};
}

void ValuePool::Free(Run run) noexcept {
  if (m_idle.size() < kMaxIdleRuns) m_idle.push_back(std::move(run));
}

Series::Series(int count, ValuePool& pool) : Series(count, pool, ToBeOverwritten()) {
  ZeroCells(Cells());
}

Series::Series(int count, ValuePool& pool, ToBeOverwritten) {
  if (count <= 0) return;
  m_run = pool.Alloc(count);
  m_pool = &pool;
  m_count = count;
}

Series::Series(const Series& other) {
  if (other.size() == 0) return;
  *this = Series(other.size(), *other.m_pool, ToBeOverwritten());
  CopyCells(other.Cells(), data());
}

Series& Series::operator=(Series other) noexcept {
  Swap(other);
  return *this;
}

Series::~Series() {
  if (!m_pool) return;
  ReleaseTexts(Cells());
  m_pool->Free(std::move(m_run));
}

void Series::SetCount(int count, ValuePool& pool) {
  if (count == m_count) return;
  Series resized(count, pool);
  CopyCells(Cells().first(std::min(count, m_count)), resized.data());
  Swap(resized);
}

void Series::Swap(Series& other) noexcept {
  std::swap(m_pool, other.m_pool);
  std::swap(m_run, other.m_run);
  std::swap(m_count, other.m_count);
}

}  // namespace tovmir
