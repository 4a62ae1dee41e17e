// The registrations of plug-in functions. Each has a description file beside its library.
#include <algorithm>

#include "engine/text.h"
#include "store/global_manage.h"
#include "store/validation.h"

namespace tovmir {
namespace {

constexpr const char* kTempName = "dlldes.tmp";

std::string_view MagicOf(bool isSystem) { return isSystem ? "DLLFUNC001" : "USRFUNC001"; }

// The number of slots when none has the names.
size_t FindSlot(const std::vector<DllFunction>& slots, std::string_view module,
                std::string_view function) {
  const auto hasNames = [&](const DllFunction& slot) {
    return !slot.IsDeleted() && IsSameName(slot.info.module, module) &&
           IsSameName(slot.info.function, function);
  };
  return std::ranges::find_if(slots, hasNames) - slots.begin();
}

// The slot that the function got, or null when it is refused. It inherits the file of the one that
// it replaces.
DllFunction* Enter(std::vector<DllFunction>& slots, const tag_DllFuncInfo& info, Module module) {
  void* const address = IsValid(info) && module ? FindExport(module, info.function) : nullptr;
  if (!address) return nullptr;
  const size_t slot = FindSlot(slots, info.module, info.function);
  const std::string file = slot < slots.size() ? slots[slot].file : "";
  return PutInSlot(slots, slot, {info, std::move(module), address, file});
}

}  // namespace

std::string QXGlobalManage::DllFolder(bool isSystem) const { return PathIn(Dir(isSystem), "Dll"); }

bool QXGlobalManage::AddDllFunction(const tag_DllFuncInfo& info, Module module) {
  return Enter(m_dllFunctions, info, std::move(module));
}

bool QXGlobalManage::IsDllFuncExist(std::string_view module, std::string_view function) const {
  return FindSlot(m_dllFunctions, module, function) < m_dllFunctions.size();
}

bool QXGlobalManage::DeleteDllFunction(std::string_view module, std::string_view function) {
  const size_t slot = FindSlot(m_dllFunctions, module, function);
  if (slot == m_dllFunctions.size()) return true;
  DllFunction& entry = m_dllFunctions[slot];
  // With its file still there, the function would be back at the next start.
  if (!entry.file.empty() && !g_files->Remove(entry.file)) return false;
  Unregister(entry.info, slot);
  entry = DllFunction();
  return SaveDllFuncDescs();
}

void QXGlobalManage::LoadDllFunctions() {
  m_dllFunctions.clear();
  for (const bool isSystem : {true, false}) {
    std::vector<std::string> names = g_files->List(DllFolder(isSystem));
    std::ranges::sort(names);
    for (const std::string& name : names) {
      if (UpperCase(name).ends_with(".DES")) LoadDllFuncDesc(isSystem, name);
    }
  }
}

void QXGlobalManage::LoadDllFuncDesc(bool isSystem, const std::string& name) {
  const std::string folder = DllFolder(isSystem);
  const std::string path = PathIn(folder, name);
  const DecipheredFile file(DesFileCipher(), path, PathIn(folder, kTempName));
  InputFile* const in = file.Content();
  tag_DllFuncInfo info;
  if (!in || ReadMagic(*in) != MagicOf(isSystem) || !ReadValue(*in, info) || !IsValid(info)) return;
  if (in->Remaining() == 0) m_keeper.NoteReadWhole(path);

  // It is saved where it was found, whatever it says itself.
  info.isSystem = isSystem;
  Module module = OpenModule(PathIn(folder, FormatText(L"%s.dll", {info.module})));
  if (DllFunction* const entry = Enter(m_dllFunctions, info, std::move(module))) entry->file = path;
}

bool QXGlobalManage::SaveDllFuncDescs() {
  if (!m_initialized) return false;
  bool saved = true;
  for (DllFunction& entry : m_dllFunctions) saved &= entry.IsDeleted() || SaveDllFuncDesc(entry);
  return saved;
}

bool QXGlobalManage::SaveDllFuncDesc(DllFunction& entry) {
  tag_DllFuncInfo stored = entry.info;
  stored.moduleSlot = stored.addressSlot = 0;
  const auto write = [&](OutputFile& out) {
    return out.Write(MagicOf(stored.isSystem)) && WriteValue(out, stored);
  };

  const std::string folder = DllFolder(stored.isSystem);
  const std::string path =
      PathIn(folder, FormatText(L"%s@%s.des", {stored.module, stored.function}));
  const TempFile plain(PathIn(folder, kTempName));
  if (!g_files->MakeFolder(folder) || !WriteFileContent(plain.Path(), write) ||
      !m_keeper.Encipher(DesFileCipher(), plain, path)) {
    return false;
  }

  // A file left in the other folder would bring the replaced registration back.
  const bool hasMoved = !entry.file.empty() && !IsSameName(entry.file, path);
  if (hasMoved && !g_files->Remove(entry.file)) return false;
  entry.file = path;
  return true;
}

}  // namespace tovmir
