#pragma once

#include <condition_variable>
#include <mutex>

namespace tovmir {

// Many readers or one writer. Unlike std::shared_mutex it promises that a waiting writer holds back
// new readers, so that charts that tick all the time cannot keep a dialog from saving. It is not
// re-entrant, for reading either.
class CReadWriteLock {
 public:
  void ReadLock();
  void ReadUnlock();
  void WriteLock();
  void WriteUnlock();

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  int m_readers = 0;
  int m_writers = 0;  // waiting or writing
  bool m_writing = false;
};

template <void (CReadWriteLock::*Lock)(), void (CReadWriteLock::*Unlock)()>
class LockGuard {
 public:
  explicit LockGuard(CReadWriteLock& lock) : m_lock(lock) { (m_lock.*Lock)(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { (m_lock.*Unlock)(); }

 private:
  CReadWriteLock& m_lock;
};

using ReadGuard = LockGuard<&CReadWriteLock::ReadLock, &CReadWriteLock::ReadUnlock>;
using WriteGuard = LockGuard<&CReadWriteLock::WriteLock, &CReadWriteLock::WriteUnlock>;

}  // namespace tovmir
