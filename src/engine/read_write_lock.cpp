/*
 * The mutex guards only the counts and is free while callers read or write, so each lock call
 * needs its matching unlock.
 */
#include "engine/read_write_lock.h"

namespace tovmir {

void CReadWriteLock::ReadLock() {
  std::unique_lock lock(m_mutex);
  m_released.wait(lock, [this] { return m_writers == 0; });
  ++m_readers;
}

void CReadWriteLock::ReadUnlock() {
  const std::lock_guard lock(m_mutex);
  if (--m_readers == 0 && m_writers > 0) m_released.notify_all();
}

void CReadWriteLock::WriteLock() {
  std::unique_lock lock(m_mutex);
  // Counted before the wait, so that readers arriving from here on block in ReadLock.
  ++m_writers;
  m_released.wait(lock, [this] { return m_readers == 0 && !m_writing; });
  m_writing = true;
}

void CReadWriteLock::WriteUnlock() {
  const std::lock_guard lock(m_mutex);
  m_writing = false;
  --m_writers;
  m_released.notify_all();
}

}  // namespace tovmir
