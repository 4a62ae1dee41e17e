#include "ui/func_desc_form.h"

#include <iterator>

#include "engine/func_table.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

constexpr int kIdName = 141;
constexpr int kIdBrief = 5072;
constexpr int kIdText = 5073;
constexpr int kIdFunction = 5089;
constexpr int kIdCategory = 5090;
constexpr int kIdVisibility = 5091;

// In characters; the description holds the GBK text cut to a field of 64 bytes.
constexpr int kMaxNameChars = 63;
constexpr int kMaxBriefChars = 63;

// The associated functions begin with a heading for the functions, and go on after a heading for
// the keywords; each heading's item data stands for its group.
constexpr const wchar_t* kFunctionsHeading = L"--系统函数--";
constexpr const wchar_t* kKeywordsHeading = L"--语法关键字--";
constexpr LPARAM kFunctionsHeadingData = 0;
constexpr LPARAM kKeywordsHeadingData = 1;

constexpr const wchar_t* kVisibilityNames[] = {L"仅函数表", L"仅编辑提示", L"函数表和编辑提示"};
constexpr int kDefaultVisibilityEntry = kVisibleInBoth - 1;

// The categories that a description of a built-in function or keyword may have; the others are
// made with the functions that users add.
constexpr int kEditableCategories = kCategoryDllFunction - 1;

// The combo boxes' entries are filled in by the dialog itself; each call gives the new entry.
int InsertEntry(HWND combo, int pos, const std::wstring& text, LPARAM data) {
  const int entry = static_cast<int>(
      SendMessageW(combo, CB_INSERTSTRING, pos, reinterpret_cast<LPARAM>(text.c_str())));
  if (entry >= 0) SendMessageW(combo, CB_SETITEMDATA, entry, data);
  return entry;
}

int AddEntry(HWND combo, const std::wstring& text, LPARAM data) {
  return InsertEntry(combo, -1, text, data);
}

std::wstring EntryText(HWND combo, int entry) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, entry, 0);
  if (length == CB_ERR) return {};
  std::wstring text(length + 1, L'\0');
  const LRESULT got =
      SendMessageW(combo, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : got);
  return text;
}

int Selection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

void Select(HWND combo, int entry) { SendMessageW(combo, CB_SETCURSEL, entry, 0); }

}  // namespace

CFuncDescForm::CFuncDescForm(QXGlobalManage& store, FuncDesc* desc, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_desc(desc) {}

void CFuncDescForm::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kIdVisibility, m_visibility);
  exchange.Control(kIdFunction, m_function);
  exchange.Control(kIdCategory, m_category);
  exchange.Text(kIdText, m_text);
  exchange.Text(kIdBrief, m_brief, kMaxBriefChars);
  exchange.Text(kIdName, m_name, kMaxNameChars);
}

bool CFuncDescForm::OnInitDialog() {
  Dialog::OnInitDialog();
  const HWND functions = m_function.Handle();
  // The maps hold their names in no order: each goes to its place among those behind its heading.
  const auto addSorted = [&](const wchar_t* heading, LPARAM headingData, const auto& names) {
    const int first = AddEntry(functions, heading, headingData) + 1;
    for (const auto& [name, id] : names) {
      const std::wstring text = GbkToWideStd(name);
      InsertEntry(functions, FindSortedInsertPos(text, first, -1), text, ToNumber(id));
    }
  };
  addSorted(kFunctionsHeading, kFunctionsHeadingData, g_funcNameMap);
  addSorted(kKeywordsHeading, kKeywordsHeadingData, g_keywordMap);

  for (int category = 1; category <= kEditableCategories; ++category) {
    AddEntry(m_category.Handle(), kCategoryNames[category - 1], category);
  }
  for (size_t i = 0; i < std::size(kVisibilityNames); ++i) {
    AddEntry(m_visibility.Handle(), kVisibilityNames[i], static_cast<LPARAM>(i) + 1);
  }
  LoadFromDesc();
  return true;
}

int CFuncDescForm::FindSortedInsertPos(const std::wstring& text, int first, int last) const {
  const HWND functions = m_function.Handle();
  if (last < 0) last = static_cast<int>(SendMessageW(functions, CB_GETCOUNT, 0, 0)) - 1;
  // The first entry that is greater than the text.
  int low = first;
  int high = last + 1;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (EntryText(functions, middle) <= text) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

int CFuncDescForm::FindFunctionEntry(const std::wstring& name, Id id) const {
  const HWND functions = m_function.Handle();
  // The prefix search goes round from the entry after `from`: it ends where it began.
  int first = -1;
  for (int from = -1;;) {
    const int entry = static_cast<int>(
        SendMessageW(functions, CB_FINDSTRING, from, reinterpret_cast<LPARAM>(name.c_str())));
    if (entry == CB_ERR || entry == first) return 0;
    if (first < 0) first = entry;
    if (SendMessageW(functions, CB_GETITEMDATA, entry, 0) == ToNumber(id)) return entry;
    from = entry;
  }
}

void CFuncDescForm::LoadFromDesc() {
  if (m_desc) {
    m_name = GbkToWideStd(FieldText(m_desc->name));
    m_brief = GbkToWideStd(FieldText(m_desc->brief));
    m_text = GbkToWideStd(m_desc->text);
    Select(m_function.Handle(), FindFunctionEntry(m_name, m_desc->id));
    Select(m_category.Handle(), m_desc->category - 1);
    Select(m_visibility.Handle(), m_desc->visibility - 1);
    // A description keeps its name and its function.
    EnableItem(kIdName, false);
    EnableWindow(m_function.Handle(), FALSE);
  } else {
    Select(m_function.Handle(), 0);
    Select(m_category.Handle(), 0);
    Select(m_visibility.Handle(), kDefaultVisibilityEntry);
  }
  UpdateData(false);
}

bool CFuncDescForm::SaveToDesc() {
  if (!UpdateData(true)) return false;
  const auto category = static_cast<uint8_t>(Selection(m_category.Handle()) + 1);
  const auto visibility = static_cast<uint8_t>(Selection(m_visibility.Handle()) + 1);

  if (m_desc) {
    // The name is the description's key in the map, and the function it describes stays: the
    // associated function shown may be the heading when that function is not in the list.
    SetField(m_desc->brief, WideToGbk(m_brief));
    m_desc->text = WideToGbk(m_text);
    m_desc->category = category;
    m_desc->visibility = visibility;
    return true;
  }

  const HWND functions = m_function.Handle();
  FuncDesc desc = {};
  desc.id = static_cast<Id>(SendMessageW(functions, CB_GETITEMDATA, Selection(functions), 0));
  desc.category = category;
  desc.visibility = visibility;
  SetField(desc.name, WideToGbk(m_name));
  SetField(desc.brief, WideToGbk(m_brief));
  desc.text = WideToGbk(m_text);

  const std::string name(FieldText(desc.name));
  // The description files keep no description without a name.
  if (name.empty()) {
    AskOwned(Handle(), L"函数名称为空，添加失败", L"错误", MB_OK);
    return false;
  }
  const auto [first, last] = g_funcDescMap.equal_range(name);
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second.id == desc.id) {
      AskOwned(Handle(), L"该函数描述已经存在，添加失败", L"错误", MB_OK);
      return false;
    }
  }
  // Behind the descriptions of the same name.
  g_funcDescMap.emplace(name, std::move(desc));
  return true;
}

CFuncDescDlg::CFuncDescDlg(QXGlobalManage& store, FuncDesc* desc, HWND parent)
    : Dialog(kTemplate, parent), m_form(store, desc, nullptr) {}

bool CFuncDescDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // The form's margins in the client area: the buttons go below it.
  constexpr int kLeft = 1;
  constexpr int kTop = 1;
  constexpr int kWidthLess = 4;
  constexpr int kHeightLess = 40;
  if (!m_form.Create(Handle())) {
    EndDialog(-1);
    return false;
  }
  RECT client;
  GetClientRect(Handle(), &client);
  // First in the order of the keys, before the buttons.
  SetWindowPos(m_form.Handle(), HWND_TOP, kLeft, kTop, client.right - kWidthLess,
               client.bottom - kHeightLess, SWP_SHOWWINDOW);
  return true;
}

void CFuncDescDlg::OnOK() {
  if (!m_form.SaveToDesc()) return;
  AskOwned(Handle(), L"修改成功！", L"提示", MB_OK);
  EndDialog(IDOK);
}

}  // namespace tovmir::ui
