// What exists from the library's loading to its unloading. Nothing is read from disk before Init.
#pragma once

#include <map>
#include <mutex>

#include "engine/formular.h"
#include "store/global_manage.h"

namespace tovmir {

constexpr unsigned CALC_SYS_VERSION = 201;

struct CTovmirApp {
  QXGlobalManage store;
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
  std::map<const _outputdata*, CFormular> m_formulas;
};

extern CTovmirApp theApp;
extern OutputMap g_outputFormularMap;

}  // namespace tovmir
