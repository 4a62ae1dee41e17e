// The store: what the library holds between Init and UnInit, and the lock that guards it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/read_write_lock.h"
#include "engine/store_link.h"
#include "store/added_function.h"
#include "store/catalogue.h"
#include "store/file_keeper.h"
#include "tovmir/calc_interface.h"

namespace tovmir {

struct IndexFile;

// Its operations do not take Lock() themselves: a calculation holds it for reading from start to
// end, and whoever changes the store holds it for writing. Init and Release run while nothing else
// does.
//
// A saver says whether every file was written; one that was not is as it was before. Savers run one
// at a time, while nobody changes the store, and fail while it is not loaded.
class QXGlobalManage : public Catalogue, public StoreLink {
 public:
  // Lifetime and settings (global_manage.cpp)

  // True for the call that loaded the store. When it is loaded already, or a directory is null,
  // nothing changes.
  bool Init(const char* sysDir, const char* userDir, bool sysEditMode, uint32_t features);
  void Release();

  QXGlobalManage() = default;
  QXGlobalManage(const QXGlobalManage&) = delete;
  QXGlobalManage& operator=(const QXGlobalManage&) = delete;
  ~QXGlobalManage() { Unlink(); }

  CReadWriteLock& Lock() { return m_lock; }

  // In GBK, without a closing backslash.
  const std::string& GetSysDir() const { return m_sysDir; }
  const std::string& GetUserDir() const { return m_userDir; }
  const std::string& Dir(bool isSystem) const { return isSystem ? m_sysDir : m_userDir; }
  const std::string& HostDir() const override { return m_hostDir; }

  bool SysEditMode() const { return m_sysEditMode; }
  uint32_t Features() const { return m_features; }
  void SetCallbackFunc(HostCallback callback) { m_callback = callback; }

  // Groups (groups.cpp). A type that has none gives 0, null and -1, as an index outside does.

  int GetGroupNum(uint16_t type) const;
  const char* GetGroupName(uint16_t type, int index) const;
  int GetGroupID(uint16_t type, int index) const;

  // Indicators and parameter values (index_saver.cpp). These tell the user of a failure in a
  // message box, so release the lock first. System files are saved in system-edit mode only.

  [[nodiscard]] bool SaveAll();
  [[nodiscard]] bool SaveIndexFiles();
  [[nodiscard]] bool SaveUserParams();

  // User functions (cust_functions.cpp) and plug-in functions (dll_functions.cpp). Adding replaces
  // the function of the same name; it refuses an invalid record, and a new function when all slots
  // are taken. Deleting also saves.

  const std::vector<CustFunction>& CustFunctions() const { return m_custFunctions; }
  // Whether adding would replace a function: the names are matched as adding matches them.
  bool IsCustFuncExist(std::string_view name) const;
  [[nodiscard]] bool AddCustFunction(const qxcustfuncinfo& info, std::string body);
  [[nodiscard]] bool DeleteCustFunction(std::string_view name);
  [[nodiscard]] bool SaveCustFunctions();

  const std::vector<DllFunction>& DllFunctions() const { return m_dllFunctions; }
  std::string DllFolder(bool isSystem) const;
  bool IsDllFuncExist(std::string_view module, std::string_view function) const;
  // Also refuses a function that the module does not export.
  [[nodiscard]] bool AddDllFunction(const tag_DllFuncInfo& info, Module module);
  [[nodiscard]] bool DeleteDllFunction(std::string_view module, std::string_view function);
  [[nodiscard]] bool SaveDllFuncDescs();

  // What formulas reach of the store (global_manage.cpp)

  const tag_INDEXINFO* FindIndex(std::string_view name) const override {
    return FindIndexByName(name);
  }
  const qxfunction* FindCustFunction(size_t slot, int& paramCount) const override;
  bool FindDllFunction(size_t slot, PluginFunction& function) const override;
  RemoteClientLibrary RemoteClient() const override { return m_remoteClient; }

  // Descriptions (func_desc.cpp)

  [[nodiscard]] bool SaveFuncDesc();

 private:
  // The steps of Init. A loader gives false when it found nothing to load, or had to break off.
  void LoadGroupNames();
  bool LoadFuncDesc();
  void LoadDllFunctions();
  void LoadDllFuncDesc(bool isSystem, const std::string& name);
  bool LoadCustFunctions();  // registers them; CompileCustFunctions compiles them
  void CompileCustFunctions();
  bool LoadAllIndex();  // index_loader.cpp
  void OpenRemoteClient();
  void Unlink() const {
    if (GetStoreLink() == this) SetStoreLink(nullptr);
  }

  bool SavesOldFiles() const { return !(m_features & kFeatureNoLegacyFiles); }
  bool SaveIndexFile(const IndexFile& file);
  bool SaveDllFuncDesc(DllFunction& entry);

  CReadWriteLock m_lock;
  std::string m_sysDir;
  std::string m_userDir;
  std::string m_hostDir;
  bool m_sysEditMode = false;
  uint32_t m_features = 0;
  bool m_initialized = false;
  HostCallback m_callback = nullptr;  // the library makes no call through it

  FileKeeper m_keeper;
  std::map<uint16_t, std::vector<std::string>> m_groupNames;  // by type; they outlast Release
  RemoteClientLibrary m_remoteClient;  // the library behind REMOTETACTICS, if the host has it
  std::vector<DllFunction> m_dllFunctions;
  std::vector<CustFunction> m_custFunctions;
};

}  // namespace tovmir
