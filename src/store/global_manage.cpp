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
  m_remoteClient = OpenModule(PathIn(m_hostDir, "ClientPlugin.dll"));
  // The plug-in functions first, since a user function may call one.
  LoadDllFunctions();
  LoadCustFunctions();
  LoadAllIndex();
  m_initialized = true;
  return true;
}

void QXGlobalManage::Release() {
  FreeAllIndex();
  ClearParaSets();
  m_custFunctions.clear();
  m_dllFunctions.clear();
  m_remoteClient.reset();
  m_initialized = false;
}

}  // namespace tovmir
