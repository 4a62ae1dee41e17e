/*
 * Lends out blocks of bar records and takes them back for reuse, each pool under its own lock.
 * Alloc hands out an idle block or makes one, and the buffer's deleter brings it back through
 * Release, which keeps it only if its capacity is still the pool's.
 */
#include "engine/buffer_pool.h"

#include <cstdint>
#include <new>

namespace tovmir {
namespace {

void SetCapacityOfAll(int bars) {
  for (BufferPool* pool : {&g_barBufferPool, &g_buffer172Pool, &g_buffer35Pool}) {
    pool->SetCapacity(bars);
  }
}

}  // namespace

void WorkBuffer::Return::operator()(std::byte* block) const noexcept {
  pool->Release(std::unique_ptr<std::byte[]>(block), capacity);
}

int BufferPool::Capacity() const {
  const std::lock_guard lock(m_mutex);
  return m_capacity;
}

void BufferPool::SetCapacity(int records) {
  const std::lock_guard lock(m_mutex);
  m_idle.clear();
  m_capacity = records;
}

WorkBuffer BufferPool::Alloc() {
  const std::lock_guard lock(m_mutex);
  WorkBuffer buffer;
  if (m_capacity == 0) return buffer;
  if (m_idle.empty()) {
    // In 32 bits the product could wrap round to a block far too small.
    if (static_cast<size_t>(m_capacity) > PTRDIFF_MAX / m_recordSize) throw std::bad_alloc();
    // A new block passes through the idle list too, so that the lines below lend out either kind.
    m_idle.push_back(std::make_unique<std::byte[]>(m_capacity * m_recordSize));
  }
  buffer.m_block = {m_idle.back().release(), {this, m_capacity}};
  m_idle.pop_back();
  return buffer;
}

void BufferPool::Release(std::unique_ptr<std::byte[]> block, int capacity) noexcept {
  const std::lock_guard lock(m_mutex);
  // A block lent before a change of capacity may have the wrong size; returning here lets `block`
  // free it.
  if (capacity != m_capacity) return;
  try {
    m_idle.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    // Without room in the list the block goes back to the heap.
  }
}

bool SetDataCapacity(int bars) {
  if (bars > DataCapacity()) SetCapacityOfAll(bars);
  return bars != 0;
}

void FreeBufferPools() { SetCapacityOfAll(0); }

}  // namespace tovmir
