/*
 * Checks the buffer pools, alone and as globals, and the read-write lock under competing threads.
 * The first test depends on its order: the global pools must refuse a block before SetDataCapacity
 * and again after FreeBufferPools.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/buffer_pool.h"
#include "engine/read_write_lock.h"

namespace tovmir {
namespace {

TEST(BufferPools, CapacityOnlyGrows) {
  EXPECT_FALSE(g_barBufferPool.Alloc());
  EXPECT_TRUE(SetDataCapacity(500));
  EXPECT_FALSE(SetDataCapacity(0));
  EXPECT_TRUE(SetDataCapacity(100));
  EXPECT_EQ(g_buffer35Pool.Alloc().Capacity(), 500);
  FreeBufferPools();
  EXPECT_FALSE(g_buffer172Pool.Alloc());
}

TEST(BufferPools, RecycleOnlyBlocksOfThePresentSize) {
  BufferPool pool(4);
  pool.SetCapacity(10);
  // The temporary buffer goes back to the pool at the end of this statement, so the next Alloc
  // gets the same block, with the 7 still in it.
  pool.Alloc().As<int32_t>()[9] = 7;
  WorkBuffer old = pool.Alloc();
  EXPECT_EQ(old.As<int32_t>()[9], 7);

  pool.SetCapacity(20);
  // Returns a block of the old size after the growth. Handing it out again would give 20 items the
  // room of 10.
  old = WorkBuffer();
  const WorkBuffer grown = pool.Alloc();
  EXPECT_EQ(grown.As<int32_t>()[9], 0);
  EXPECT_EQ(grown.As<int32_t>()[19], 0);
}

TEST(BufferPools, RefuseABlockWhoseSizeWouldWrap) {
  // Times 4 this is 2^64 + 4 with a 64-bit size_t, which would wrap to a block of 4 bytes.
  BufferPool pool(SIZE_MAX / 4 + 2);
  pool.SetCapacity(4);
  EXPECT_THROW(pool.Alloc(), std::bad_alloc);
}

TEST(ReadWriteLock, AdmitsReadersTogether) {
  CReadWriteLock lock;
  const ReadGuard first(lock);
  // Joined while the first guard is held, so a lock that kept readers apart would hang here.
  std::thread([&lock] { const ReadGuard second(lock); }).join();
}

// Each reader stays until another has come in, or for a while, so that the lock is hardly ever free
// of readers. The writers finish only because they hold new readers back.
TEST(ReadWriteLock, WritersAreAloneAndGetTheirTurn) {
  constexpr int kWrites = 50;
  CReadWriteLock lock;
  std::atomic<int> entries = 0, inside = 0, clashes = 0;
  int written = 0;

  const auto read = [&] {
    for (bool done = false; !done;) {
      const ReadGuard guard(lock);
      ++inside;
      const int entry = ++entries;
      for (int i = 0; i < 1000 && entries == entry; ++i) std::this_thread::yield();
      // A plain int is enough for written, because it is read under a read guard and changed under
      // a write guard.
      done = written == 2 * kWrites;
      --inside;
    }
  };
  const auto write = [&] {
    for (int i = 0; i < kWrites; ++i) {
      const WriteGuard guard(lock);
      clashes += ++inside != 1;
      std::this_thread::yield();
      ++written;
      clashes += --inside != 0;
    }
  };
  std::thread threads[] = {std::thread(read), std::thread(read), std::thread(read),
                           std::thread(write), std::thread(write)};
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(clashes, 0);
}

}  // namespace
}  // namespace tovmir
