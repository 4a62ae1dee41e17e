// A store on a disk in memory.
#pragma once

#include <gmock/gmock.h>

#include "engine/index_record.h"
#include "engine/text.h"
#include "store/global_manage.h"
#include "support/chart.h"
#include "support/stored_bytes.h"

namespace tovmir {

// The directories exist on the real disk too, each with the plug-in "Dll\MyLib.dll", which exports
// Twice and Half.
inline std::string SysPath(const std::string& name) {
  return HostDirectory() + "\\..\\tests\\sys\\" + name;
}

inline std::string UserPath(const std::string& name) {
  return HostDirectory() + "\\..\\tests\\user\\" + name;
}

// The declaration of a user function NAME(ARRAY AX) that gives a series.
inline qxcustfuncinfo OneArrayFunction(const std::string& name) {
  qxcustfuncinfo info = {};
  SetField(info.name, name);
  info.paramCount = 1;
  SetField(info.paramNames[0], "AX");
  info.paramTypes[0] = ArgType::kArray;
  info.resultType = ResultType::kSeries;
  return info;
}

// The registration of a plug-in function MODULE@FUNCTION(ARRAY) that gives a series.
inline tag_DllFuncInfo OneArrayPlugIn(const std::string& module, const std::string& function) {
  tag_DllFuncInfo info = {};
  SetField(info.module, module);
  SetField(info.function, function);
  info.resultType = ResultType::kSeries;
  info.argCount = 1;
  info.argTypes[0] = ArgType::kArray;
  return info;
}

class StoreTest : public testing::Test {
 protected:
  StoreTest() {
    for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
      disk.files[SysPath(name)] = Aes(StoredFile("QXINXSYS02", {}));
    }
  }

  // As the host's next start.
  void Start(bool sysEditMode = false, uint32_t features = 0) {
    store.Release();
    ASSERT_TRUE(store.Init(SysPath("").c_str(), UserPath("").c_str(), sysEditMode, features));
  }

  // In the order of their numbers.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 1; i <= store.GetIndexCount(); ++i) names.push_back(store.GetIndexCode(i));
    return names;
  }

  // The value of the record's first parameter on daily bars.
  double DailyValue(const std::string& name) const {
    const tag_INDEXINFO* rec = store.FindIndexByName(name);
    if (!rec) return kEmpty;
    EXPECT_TRUE(rec->paraSet && rec->paraSet == store.FindParaSet(name)) << name;
    return ParamValue(*rec, 0, kPeriodDay).ToDouble();
  }

  // Without their folders.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& [path, _] : disk.files) names.push_back(path.substr(path.rfind('\\') + 1));
    return names;
  }

  FakeDisk disk;
  MessageLog messages;
  QXGlobalManage store;
};

}  // namespace tovmir
