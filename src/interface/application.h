// What exists from the library's loading to its unloading. Nothing is read from disk before Init.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "engine/formular.h"
#include "store/global_manage.h"

namespace tovmir {

constexpr unsigned CALC_SYS_VERSION = 201;

// The DLL's entry notes that the process is ending, before the static objects are destroyed. The
// libraries that this one loaded, the plug-ins and the client of remote strategies, may have been
// detached by then, so nothing may call into them.
void NoteProcessEnding();
bool IsProcessEnding();

// An object that the library's unloading destroys and the end of the process leaves as it is.
template <class T>
class UntilUnload {
 public:
  UntilUnload() = default;
  UntilUnload(const UntilUnload&) = delete;
  UntilUnload& operator=(const UntilUnload&) = delete;
  ~UntilUnload() {
    if (IsProcessEnding()) static_cast<void>(m_object.release());
  }

  T& operator*() const { return *m_object; }
  T* operator->() const { return m_object.get(); }

 private:
  // Of a final class, so that deleting it plainly destroys a T and nothing more.
  struct Object final : T {};
  std::unique_ptr<Object> m_object = std::make_unique<Object>();
};

struct CTovmirApp {
  UntilUnload<QXGlobalManage> kept;
  QXGlobalManage& store = *kept;
};

// The formula object behind each output array. Null is a key like any other.
class OutputMap {
 public:
  // Makes one for an array that has none.
  CFormular& FormulaOf(const _outputdata* out);
  void Remove(const _outputdata* out);

 private:
  // One thread may look its array up while another makes or destroys one.
  std::mutex m_mutex;
  UntilUnload<std::map<const _outputdata*, CFormular>> m_formulas;
};

extern CTovmirApp theApp;
extern OutputMap g_outputFormularMap;

}  // namespace tovmir
