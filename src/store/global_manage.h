// The store: what the library holds between Init and UnInit, and the lock that guards it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/read_write_lock.h"

namespace tovmir {

// Its operations take no lock themselves: a calculation holds Lock() for reading from start to end,
// and whoever changes the store holds it for writing. Init and Release run while nothing else does.
class QXGlobalManage {
 public:
  // True for the call that loaded the store. When it is loaded already, or a directory is null,
  // nothing changes.
  bool Init(const char* sysDir, const char* userDir, bool sysEditMode, uint32_t features);
  void Release();

  CReadWriteLock& Lock() { return m_lock; }

  // In GBK, without a closing backslash.
  const std::string& SysDir() const { return m_sysDir; }
  const std::string& UserDir() const { return m_userDir; }
  const std::string& HostDir() const { return m_hostDir; }

  bool SysEditMode() const { return m_sysEditMode; }
  uint32_t Features() const { return m_features; }

 private:
  CReadWriteLock m_lock;
  std::string m_sysDir;
  std::string m_userDir;
  std::string m_hostDir;
  bool m_sysEditMode = false;
  uint32_t m_features = 0;
  bool m_initialized = false;
};

}  // namespace tovmir
