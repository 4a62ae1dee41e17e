// The real DLL, loaded by name and called through its decorated exports.
#pragma once

#include <gmock/gmock.h>
#include <windows.h>

#include <cstring>

#include "support/stored_bytes.h"
#include "support/temp_folder.h"
#include "tovmir/tovmir.h"

namespace tovmir {

// Reads as a host without our headers would.
template <class T>
T At(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

// Its two directories have Chinese names, and the system's holds files without records.
class DllTest : public testing::Test {
 protected:
  DllTest() {
    for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
      m_sys.Write(name, Aes(StoredFile("QXINXSYS02", {})));
    }
  }
  ~DllTest() override { FreeLibrary(m_dll); }

  // Every argument of an export is one stack word.
  template <class Result = int, class... Args>
  Result Call(const char* name, Args... args) {
    const std::string decorated =
        "_Tovmir_" + std::string(name) + '@' + std::to_string(4 * sizeof...(args));
    void* const address = reinterpret_cast<void*>(GetProcAddress(m_dll, decorated.c_str()));
    if (!address) throw std::runtime_error("not exported: " + decorated);
    return reinterpret_cast<Result(__stdcall*)(Args...)>(address)(args...);
  }

  int Init(int capacity) {
    return Call("Init", capacity, m_sys.Path().c_str(), m_user.Path().c_str(), 0, 0);
  }

  const TempFolder m_sys;
  const TempFolder m_user;
  const HMODULE m_dll = LoadLibraryW(L"Tovmir.dll");
};

}  // namespace tovmir
