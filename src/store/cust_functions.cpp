// The user functions and their file.
#include <algorithm>

#include "engine/statement_parser.h"
#include "store/global_manage.h"
#include "store/validation.h"

namespace tovmir {
namespace {

constexpr const char* kFileName = "CustFunction.qxf";
constexpr const char* kTempName = "CustFunction.tmp";
constexpr std::string_view kMagic = "CUSTFUNC01";

// The number of slots when none has the name.
size_t FindSlot(const std::vector<CustFunction>& slots, std::string_view name) {
  const auto hasName = [name](const CustFunction& slot) {
    return !slot.IsDeleted() && IsSameName(slot.info.name, name);
  };
  return std::ranges::find_if(slots, hasName) - slots.begin();
}

// Gives the function its slot and registers it, not yet compiled. Null when it is refused.
CustFunction* Enter(std::vector<CustFunction>& slots, const qxcustfuncinfo& info,
                    std::string body) {
  if (!IsValid(info)) return nullptr;
  return PutInSlot(slots, FindSlot(slots, info.name), {info, std::move(body), nullptr, nullptr});
}

void Compile(CustFunction& entry) {
  const qxcustfuncinfo& info = entry.info;
  auto function = std::make_unique<qxfunction>(info.name);
  for (size_t i = 0; i < info.paramCount; ++i) {
    const bool isNumber = info.paramTypes[i] == ArgType::kNumber;
    function->AddParam(info.paramNames[i], isNumber ? ResultKind::kScalar : ResultKind::kSeries);
  }

  entry.formula = std::make_unique<CFormular>(nullptr, entry.body.c_str());
  CFormular& formula = *entry.formula;
  if (!formula.Lex()) return;
  const int last = static_cast<int>(formula.m_tokens.size()) - 1;
  if (StatementParser(formula, ParseMode::kChecking).ParseBlock(0, last, *function)) {
    entry.function = std::move(function);
  }
}

// Enters the good functions, and says whether they were all that the file holds.
bool ReadFunctions(InputFile& in, std::vector<CustFunction>& slots) {
  uint32_t count = 0;
  if (!ReadValue(in, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    qxcustfuncinfo info;
    std::string body;
    if (!ReadValue(in, info) || !ReadText(in, info.bodyLength, body)) return false;
    Enter(slots, info, std::move(body));
  }
  return slots.size() == count && in.Remaining() == 0;
}

bool WriteFunction(OutputFile& out, const CustFunction& entry) {
  qxcustfuncinfo stored = entry.info;
  stored.bodyLength = static_cast<uint32_t>(entry.body.size());
  stored.bodySlot = stored.functionSlot = stored.formulaSlot = 0;
  return WriteValue(out, stored) && out.Write(entry.body);
}

bool WriteFunctions(OutputFile& out, const std::vector<CustFunction>& slots) {
  const size_t count = slots.size() - std::ranges::count_if(slots, &CustFunction::IsDeleted);
  return out.Write(kMagic) && WriteValue(out, static_cast<uint32_t>(count)) &&
         std::ranges::all_of(slots, [&](const CustFunction& entry) {
           return entry.IsDeleted() || WriteFunction(out, entry);
         });
}

}  // namespace

bool QXGlobalManage::AddCustFunction(const qxcustfuncinfo& info, std::string body) {
  CustFunction* const entry = Enter(m_custFunctions, info, std::move(body));
  if (entry) Compile(*entry);
  return entry;
}

bool QXGlobalManage::IsCustFuncExist(std::string_view name) const {
  return FindSlot(m_custFunctions, name) < m_custFunctions.size();
}

bool QXGlobalManage::DeleteCustFunction(std::string_view name) {
  const size_t slot = FindSlot(m_custFunctions, name);
  if (slot == m_custFunctions.size()) return true;
  Unregister(m_custFunctions[slot].info, slot);
  m_custFunctions[slot] = CustFunction();
  return SaveCustFunctions();
}

bool QXGlobalManage::LoadCustFunctions() {
  m_custFunctions.clear();
  const std::string path = PathIn(m_userDir, kFileName);
  const DecipheredFile file(DesFileCipher(), path, PathIn(m_userDir, kTempName));
  if (!file.Content() || ReadMagic(*file.Content()) != kMagic) return false;
  if (ReadFunctions(*file.Content(), m_custFunctions)) m_keeper.NoteReadWhole(path);
  return true;
}

// Once all are registered, since a function may call one that comes after it.
void QXGlobalManage::CompileCustFunctions() {
  for (CustFunction& entry : m_custFunctions) Compile(entry);
}

bool QXGlobalManage::SaveCustFunctions() {
  if (!m_initialized) return false;
  const TempFile plain(PathIn(m_userDir, kTempName));
  const auto write = [this](OutputFile& out) { return WriteFunctions(out, m_custFunctions); };
  return WriteFileContent(plain.Path(), write) &&
         m_keeper.Encipher(DesFileCipher(), plain, PathIn(m_userDir, kFileName));
}

}  // namespace tovmir
