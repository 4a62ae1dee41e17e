#include "ui/dll_func_form.h"

#include <algorithm>
#include <array>

#include "engine/read_write_lock.h"
#include "store/global_manage.h"
#include "ui/cust_func_rules.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

enum Control : int {
  kModuleEdit = 5051,
  kFunctionEdit = 5052,
  kResultBox = 5053,
  kCountEdit = 5054,
  kCountSpin = 5055,
  kFirstArgBox = 5056,
  kBriefEdit = 5072,
  kUsageEdit = 5073,
  kSystemFolderCheck = 5085,
};

constexpr int kMaxArgs = static_cast<int>(kMaxAddedFunctionArgs);
constexpr int kCountDigits = 2;
// The arrows' own position stays here, away from its limits, so that both always report.
constexpr int kSpinLowest = 0;
constexpr int kSpinHighest = 100;
constexpr int kSpinMiddle = 50;

// "参数1：" to "参数16：".
constexpr std::array<int, kMaxArgs> kArgBoxes = [] {
  std::array<int, kMaxArgs> ids = {};
  for (int i = 0; i < kMaxArgs; ++i) ids[i] = kFirstArgBox + i;
  return ids;
}();

struct ComboItem {
  const wchar_t* text;
  int data;
};
constexpr ComboItem kResultItems[] = {{L"无类型", 0}, {L"序列数", 2}, {L"常数", 1}};
constexpr ComboItem kArgItems[] = {{L"序列数", 3}, {L"常数", 1}};

template <size_t N>
void Fill(HWND box, const ComboItem (&items)[N]) {
  for (const ComboItem& item : items) {
    const LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text));
    SendMessageW(box, CB_SETITEMDATA, index, item.data);
  }
  SendMessageW(box, CB_SETCURSEL, 0, 0);
}

}  // namespace

CDllFuncForm::CDllFuncForm(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store) {}

void CDllFuncForm::DoDataExchange(DataExchange& exchange) {
  exchange.Text(kModuleEdit, m_strModuleName, kPluginNameChars);
  exchange.Text(kFunctionEdit, m_strFuncName, kPluginNameChars);
  exchange.Text(kBriefEdit, m_strBrief, kBriefChars);
  exchange.Text(kUsageEdit, m_strUsage, kUsageChars);
  exchange.Check(kSystemFolderCheck, m_nSystemFolder);
  // Last: the count's edit tells the page of every change, also of this one.
  std::wstring count = std::to_wstring(m_nParamCount);
  exchange.Text(kCountEdit, count);
  if (exchange.Saving()) m_nParamCount = std::clamp(_wtoi(count.c_str()), 0, kMaxArgs);
}

bool CDllFuncForm::OnInitDialog() {
  Fill(Item(kResultBox), kResultItems);
  for (const int id : kArgBoxes) {
    Fill(Item(id), kArgItems);
    EnableItem(id, false);
  }
  ShowItem(kSystemFolderCheck, true);
  SendMessageW(Item(kCountEdit), EM_LIMITTEXT, kCountDigits, 0);
  SendMessageW(Item(kCountSpin), UDM_SETRANGE32, kSpinHighest, kSpinLowest);
  SendMessageW(Item(kCountSpin), UDM_SETPOS32, 0, kSpinMiddle);
  Dialog::OnInitDialog();
  // A page takes no focus: the dialog around it decides.
  return false;
}

bool CDllFuncForm::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kCountEdit && HIWORD(wParam) == EN_UPDATE) {
    OnChangeParamCount();
    return true;
  }
  return Dialog::OnCommand(wParam, lParam);
}

bool CDllFuncForm::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.idFrom == kCountSpin && header.code == UDN_DELTAPOS) {
    OnDeltaposSpin(reinterpret_cast<const NMUPDOWN&>(header));
    result = TRUE;  // the arrows' position stays
    return true;
  }
  return Dialog::OnNotify(header, result);
}

int CDllFuncForm::ShownCount() const {
  return std::clamp(_wtoi(ItemText(kCountEdit).c_str()), 0, kMaxArgs);
}

void CDllFuncForm::ShowCount(int count) const {
  SetItemText(kCountEdit, std::to_wstring(count));
  // Typing goes on behind what was written.
  SendMessageW(Item(kCountEdit), EM_SETSEL, kCountDigits, kCountDigits);
}

void CDllFuncForm::OnDeltaposSpin(const NMUPDOWN& change) {
  int count = ShownCount();
  if (change.iDelta > 0 && count > 0) {
    --count;
    EnableItem(kArgBoxes[count], false);
  } else if (change.iDelta < 0 && count < kMaxArgs) {
    EnableItem(kArgBoxes[count], true);
    ++count;
  }
  m_nParamCount = count;
  ShowCount(count);
}

void CDllFuncForm::OnChangeParamCount() {
  const std::wstring text = ItemText(kCountEdit);
  if (text.empty()) return;
  int count = _wtoi(text.c_str());
  if (count > kMaxArgs) {
    count = kMaxArgs;
    ShowCount(count);
  }
  count = std::max(count, 0);
  m_nParamCount = count;
  for (int i = 0; i < kMaxArgs; ++i) EnableItem(kArgBoxes[i], i < count);
}

int CDllFuncForm::SelectedData(int id) const {
  const LRESULT selected = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
  return static_cast<int>(
      SendMessageW(Item(id), CB_GETITEMDATA, selected == CB_ERR ? 0 : selected, 0));
}

int CDllFuncForm::Tell(const std::wstring& text, const wchar_t* title, UINT type) const {
  return AskOwned(Handle(), text, title, type);
}

SaveOutcome CDllFuncForm::SaveDllFunc() {
  if (!UpdateData(true)) return SaveOutcome::kRefused;
  // Both names become parts of paths; neither may lead out of the plug-ins' folder.
  if (const std::wstring refusal = CheckPluginNames(m_strModuleName, m_strFuncName);
      !refusal.empty()) {
    Tell(refusal, L"错误");
    return SaveOutcome::kRefused;
  }
  const bool isSystem = m_nSystemFolder == BST_CHECKED;
  const std::string module = WideToGbkStd(m_strModuleName);
  const std::string function = WideToGbkStd(m_strFuncName);

  Module library = OpenModule(m_store.DllFolder(isSystem) + "\\" + module + ".dll");
  if (!library) {
    Tell(Format(L"加载动态链接库 %ls.dll 失败!", m_strModuleName.c_str()), L"错误");
    return SaveOutcome::kRefused;
  }
  if (!FindExport(library, function)) {
    Tell(Format(L"不存在 %ls 函数调用!", m_strFuncName.c_str()), L"错误");
    return SaveOutcome::kRefused;
  }

  tag_DllFuncInfo info = {};
  SetField(info.module, module);
  SetField(info.function, function);
  info.resultType = static_cast<ResultType>(SelectedData(kResultBox));
  info.argCount = static_cast<uint8_t>(m_nParamCount);
  for (int i = 0; i < m_nParamCount; ++i) {
    info.argTypes[i] = static_cast<ArgType>(SelectedData(kArgBoxes[i]));
  }
  FillTexts(info, m_strBrief, m_strUsage);
  info.isSystem = isSystem ? 1 : 0;

  if (m_store.IsDllFuncExist(module, function)) {
    const std::wstring question = Format(L"Dll函数 %ls@%ls 已存在，是否更新!",
                                         m_strModuleName.c_str(), m_strFuncName.c_str());
    if (Tell(question, L"提示", MB_YESNO) != IDYES) return SaveOutcome::kRefused;
  }

  // The registration takes the library over.
  bool added = false;
  {
    const WriteGuard guard(m_store.Lock());
    added = m_store.AddDllFunction(info, std::move(library));
  }
  if (!added) {
    Tell(Format(L"Dll函数超过最大限制%d个", static_cast<int>(kMaxAddedFunctions)), L"错误");
    return SaveOutcome::kRefused;
  }
  return m_store.SaveDllFuncDescs() ? SaveOutcome::kSaved : SaveOutcome::kNotSaved;
}

void CDllFuncForm::ClearFields() {
  m_strModuleName.clear();
  m_strFuncName.clear();
  m_strBrief.clear();
  m_strUsage.clear();
  m_nParamCount = 0;
  if (!Handle()) return;
  SendMessageW(Item(kResultBox), CB_SETCURSEL, 0, 0);
  for (const int id : kArgBoxes) EnableItem(id, false);
  UpdateData(false);
}

}  // namespace tovmir::ui
