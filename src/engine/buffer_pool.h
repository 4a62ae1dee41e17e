// Work buffers with one record a bar, recycled across all formula objects.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "tovmir/bar.h"

namespace tovmir {

class BufferPool;

// A buffer on loan from its pool, or none. A new one is zero-filled; a recycled one holds whatever
// its last user left.
class WorkBuffer {
 public:
  WorkBuffer() = default;

  explicit operator bool() const { return m_block != nullptr; }
  int Capacity() const { return m_block ? m_block.get_deleter().capacity : 0; }

  template <class Record>
  Record* As() const {
    return reinterpret_cast<Record*>(m_block.get());
  }

 private:
  friend class BufferPool;

  struct Return {
    BufferPool* pool;
    int capacity;
    void operator()(std::byte* block) const noexcept;
  };

  std::unique_ptr<std::byte[], Return> m_block;
};

// Any thread may use it.
class BufferPool {
 public:
  explicit BufferPool(size_t recordSize) : m_recordSize(recordSize) {}

  int Capacity() const;

  // Frees the idle buffers; those on loan are freed when they come back.
  void SetCapacity(int records);

  // The buffer given back last, or a new one; none while the capacity is 0.
  WorkBuffer Alloc();

 private:
  friend class WorkBuffer;

  void Release(std::unique_ptr<std::byte[]> block, int capacity) noexcept;

  const size_t m_recordSize;
  mutable std::mutex m_mutex;
  int m_capacity = 0;
  std::vector<std::unique_ptr<std::byte[]>> m_idle;
};

// Defined here so that they are built before, and destroyed after, every static object that can
// hold one of their buffers.
inline BufferPool g_barBufferPool(sizeof(tag_HISDAT));
inline BufferPool g_buffer172Pool(172);  // the host's fund-flow records
inline BufferPool g_buffer35Pool(35);    // the host's capital records

// The most bars that a calculation may have.
inline int DataCapacity() { return g_barBufferPool.Capacity(); }

// The capacity only grows. False for 0, which changes nothing.
bool SetDataCapacity(int bars);

// Sets the capacity back to 0.
void FreeBufferPools();

}  // namespace tovmir
