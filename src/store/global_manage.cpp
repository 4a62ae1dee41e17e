#include "store/global_manage.h"

#include "engine/func_table.h"
#include "engine/text.h"
#include "platform/platform.h"

namespace tovmir {
namespace {

// MAX_PATH, less the NUL.
constexpr size_t kMaxDirectoryLength = 259;

std::string Directory(const char* path) {
  std::string_view directory = CutText(path, kMaxDirectoryLength);
  // The cut is shorter still when the backslash is the second byte of a character.
  if (directory.ends_with('\\')) {
    const std::string_view cut = CutText(directory, directory.size() - 1);
    if (cut.size() + 1 == directory.size()) directory = cut;
  }
  return std::string(directory);
}

}  // namespace

bool QXGlobalManage::Init(const char* sysDir, const char* userDir, bool sysEditMode,
                          uint32_t features) {
  if (m_initialized || !sysDir || !userDir) return false;
  m_sysEditMode = sysEditMode;
  m_features = features;
  m_sysDir = Directory(sysDir);
  m_userDir = Directory(userDir);
  m_hostDir = HostDirectory();
  m_keeper.Reset();

  LoadGroupNames();
  BuildFuncTable(features);
  LoadFuncDesc();
  OpenRemoteClient();
  // The plug-in functions first, since a user function may call one.
  LoadDllFunctions();
  LoadCustFunctions();
  LoadAllIndex();
  // A user function may read a stored indicator, which its compilation looks up through the link.
  SetStoreLink(this);
  CompileCustFunctions();
  m_initialized = true;
  return true;
}

void QXGlobalManage::Release() {
  Unlink();
  FreeAllIndex();
  ClearParaSets();
  m_custFunctions.clear();
  m_dllFunctions.clear();
  m_remoteClient = {};
  m_initialized = false;
}

void QXGlobalManage::OpenRemoteClient() {
  Module module = OpenModule(PathIn(m_hostDir, "ClientPlugin.dll"));
  const auto create =
      reinterpret_cast<RemoteClientLibrary::Create>(FindExport(module, "CreateZQSClient"));
  const auto destroy =
      reinterpret_cast<RemoteClientLibrary::Destroy>(FindExport(module, "DestroyZQSClient"));
  // A client that could not be released would leak with every formula object.
  if (create && destroy) m_remoteClient = {create, destroy, std::move(module)};
}

const qxfunction* QXGlobalManage::FindCustFunction(size_t slot, int& paramCount) const {
  if (slot >= m_custFunctions.size()) return nullptr;
  const CustFunction& entry = m_custFunctions[slot];
  paramCount = static_cast<int>(entry.info.paramCount);
  return entry.function.get();
}

bool QXGlobalManage::FindDllFunction(size_t slot, PluginFunction& function) const {
  if (slot >= m_dllFunctions.size() || m_dllFunctions[slot].IsDeleted()) return false;
  const DllFunction& entry = m_dllFunctions[slot];
  function = {entry.info.resultType, {entry.info.argTypes, entry.info.argCount}, entry.address};
  return true;
}

}  // namespace tovmir
