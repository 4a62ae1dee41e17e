// The function descriptions and their file.
#include "store/func_desc.h"

#include <algorithm>

#include "engine/text.h"
#include "store/global_manage.h"
#include "store/validation.h"

namespace tovmir {
namespace {

constexpr const char* kCurrentName = "CalcFunc2.des";
constexpr const char* kOldName = "CalcFunc.des";
constexpr const char* kTempName = "CalcFunc.tmp";
constexpr std::string_view kMagic = "FUNCDESC01";

bool IsSaved(const FuncDesc& desc) { return desc.category < kCategoryDllFunction; }

// Enters the good descriptions, and says whether they were all that the file holds.
bool ReadDescriptions(InputFile& in) {
  uint32_t count = 0;
  if (!ReadValue(in, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    FuncDescHead head;
    uint32_t length = 0;
    std::string text;
    if (!ReadValue(in, head) || !ReadValue(in, length) || !ReadText(in, length, text)) return false;
    if (IsValid(head)) g_funcDescMap.emplace(head.name, FuncDesc{head, std::move(text)});
  }
  return g_funcDescMap.size() == count && in.Remaining() == 0;
}

bool WriteDescriptions(OutputFile& out) {
  uint32_t count = 0;
  for (const auto& [name, desc] : g_funcDescMap) count += IsSaved(desc);
  if (!out.Write(kMagic) || !WriteValue(out, count)) return false;
  return std::ranges::all_of(g_funcDescMap, [&](const auto& entry) {
    const FuncDesc& desc = entry.second;
    return !IsSaved(desc) ||
           (WriteValue<FuncDescHead>(out, desc) &&
            WriteValue(out, static_cast<uint32_t>(desc.text.size())) && out.Write(desc.text));
  });
}

}  // namespace

void AddFuncDesc(Id id, uint8_t category, uint8_t visibility, std::string_view name,
                 std::string_view brief, std::string_view text, uint8_t reserved) {
  FuncDescHead head = {category, visibility, id, {}, {}, reserved, {}};
  SetField(head.name, name);
  SetField(head.brief, brief);
  g_funcDescMap.emplace(head.name, FuncDesc{head, std::string(text)});
}

void RemoveFuncDescs(std::string_view name) {
  g_funcDescMap.erase(std::string(CutText(name, sizeof FuncDescHead::name - 1)));
}

bool QXGlobalManage::LoadFuncDesc() {
  g_funcDescMap.clear();
  const std::string currentPath = PathIn(m_sysDir, kCurrentName);
  const std::string oldPath = PathIn(m_sysDir, kOldName);
  const std::string tempPath = PathIn(m_sysDir, kTempName);

  std::optional<DecipheredFile> file(std::in_place, AesFileCipher(), currentPath, tempPath);
  const bool isCurrent = file->Content();
  if (!isCurrent) file.emplace(DesFileCipher(), oldPath, tempPath);
  if (!file->Content() || ReadMagic(*file->Content()) != kMagic) return false;

  if (ReadDescriptions(*file->Content())) {
    if (isCurrent) m_keeper.NoteReadWhole(currentPath);
    m_keeper.NoteReadWhole(oldPath);
  }
  return true;
}

bool QXGlobalManage::SaveFuncDesc() {
  if (!m_initialized) return false;
  const TempFile plain(PathIn(m_sysDir, kTempName));
  if (!WriteFileContent(plain.Path(), WriteDescriptions)) return false;
  const bool savedOld =
      !SavesOldFiles() || m_keeper.Encipher(DesFileCipher(), plain, PathIn(m_sysDir, kOldName));
  return m_keeper.Encipher(AesFileCipher(), plain, PathIn(m_sysDir, kCurrentName)) && savedOld;
}

}  // namespace tovmir
