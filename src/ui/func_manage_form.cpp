#include "ui/func_manage_form.h"

#include <commctrl.h>

#include <iterator>
#include <optional>

#include "engine/read_write_lock.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/func_desc.h"
#include "store/global_manage.h"
#include "ui/cust_func_form.h"
#include "ui/formula_tree.h"
#include "ui/framework/app.h"
#include "ui/func_desc_form.h"
#include "ui/function_lists.h"
#include "ui/index_help_dlg.h"
#include "ui/index_sel_dlg.h"

namespace tovmir::ui {
namespace {

constexpr int kIdFind = 3;
constexpr int kIdFindNext = 4;
constexpr int kIdDelete = 173;
constexpr int kIdModify = 174;
constexpr int kIdDescription = 155;
constexpr int kIdTypeList = 5048;
constexpr int kIdFuncList = 5049;

bool HasDesc(const std::string& name, Id id) {
  const auto [first, last] = g_funcDescMap.equal_range(name);
  return std::any_of(first, last, [id](const auto& entry) { return entry.second.id == id; });
}

}  // namespace

CFuncManageForm::CFuncManageForm(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_images(LoadTreeImages(kPickerImages)) {}

void CFuncManageForm::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kIdFindNext, m_findNextButton);
  exchange.Control(kIdFuncList, m_funcList);
  exchange.Control(kIdTypeList, m_typeList);
  exchange.Text(kIdDescription, m_description);
}

bool CFuncManageForm::OnInitDialog() {
  Dialog::OnInitDialog();
  const bool editing = m_store.SysEditMode();
  ShowCommands(editing, editing);

  StartFunctionLists(m_typeList.Handle(), m_funcList.Handle(), m_images.get());
  FillFunctionList(0);
  EnableWindow(m_findNextButton.Handle(), FALSE);
  UpdateData(false);
  return true;
}

void CFuncManageForm::ShowCommands(bool modify, bool remove) const {
  ShowItem(kIdModify, modify);
  ShowItem(kIdDelete, remove);
}

void CFuncManageForm::FillFunctionList(int category) {
  FillFunctionRows(m_funcList.Handle(), category, m_store.SysEditMode());
}

void CFuncManageForm::ShowFunctionDesc(int row) {
  const bool editing = m_store.SysEditMode();
  ForRowDescs(m_funcList.Handle(), row, [&](const FuncDesc& desc) {
    m_description = GbkToWideStd(desc.text);
    // Users may modify and delete the functions that they added themselves; a plug-in function
    // is changed in its library.
    const bool own = desc.category == kCategoryCustFunction;
    ShowCommands(editing || own, editing || own || desc.category == kCategoryDllFunction);
  });
  UpdateData(false);
}

int CFuncManageForm::FindFunction(const std::wstring& text, bool inclusive) {
  const HWND list = m_funcList.Handle();
  const int selected = SelectedRow(list);
  return SearchFunctions(list, m_findNextButton.Handle(), text,
                         selected < 0 ? 0 : selected + (inclusive ? 0 : 1),
                         [this](int row) { ShowFunctionDesc(row); });
}

void CFuncManageForm::OnSearch() {
  CIndexHelpDlg prompt(CIndexHelpDlg::kSearchTemplate, Handle());
  if (prompt.DoModal() != IDOK) return;
  m_searchText = WideToGbk(prompt.Text());
  FindFunction(GbkToWideStd(m_searchText), true);
}

void CFuncManageForm::OnFindNext() {
  if (m_searchText.empty()) {
    EnableWindow(m_findNextButton.Handle(), FALSE);
    return;
  }
  FindFunction(GbkToWideStd(m_searchText), false);
}

void CFuncManageForm::OnDelete() {
  const HWND list = m_funcList.Handle();
  const int row = SelectedRow(list);
  if (row < 0) return;
  const Id id = RowId(list, row);
  const std::string name = RowName(list, row);

  // Whatever erases a description ends the walk: the store's deletions erase them by name.
  std::optional<uint8_t> category;
  const auto [first, last] = g_funcDescMap.equal_range(name);
  for (auto desc = first; desc != last; ++desc) {
    if (desc->second.id != id) continue;
    const bool added = desc->second.category >= kCategoryDllFunction;
    const std::wstring text =
        Format(added ? L"是否确定删除外部函数 %ls ？" : L"是否确定删除系统函数 %ls ？",
               GbkToWideStd(name).c_str());
    if (AskOwned(Handle(), text, L"提示", MB_YESNO) != IDYES) continue;
    category = desc->second.category;
    if (!added) g_funcDescMap.erase(desc);
    break;
  }
  if (!category) return;

  // The store's tables name an added function; its description's name may be cut.
  bool deleted = true;
  const size_t slot = static_cast<size_t>(ToNumber(id));
  if (*category == kCategoryDllFunction) {
    const auto& table = m_store.DllFunctions();
    const size_t index = slot - ToNumber(Id::kFirstDllFunction);
    if (index < table.size() && !table[index].IsDeleted()) {
      const tag_DllFuncInfo info = table[index].info;
      const WriteGuard guard(m_store.Lock());
      deleted = m_store.DeleteDllFunction(FieldText(info.module), FieldText(info.function));
    }
  } else if (*category == kCategoryCustFunction) {
    const auto& table = m_store.CustFunctions();
    const size_t index = slot - ToNumber(Id::kFirstCustFunction);
    if (index < table.size() && !table[index].IsDeleted()) {
      const std::string function(FieldText(table[index].info.name));
      const WriteGuard guard(m_store.Lock());
      deleted = m_store.DeleteCustFunction(function);
    }
  }
  // An added function whose description is still there was not deleted; it may be back at the
  // next start.
  if (!deleted || (*category >= kCategoryDllFunction && HasDesc(name, id))) {
    AskOwned(Handle(), L"删除失败！", L"提示", MB_OK);
  }
  if (!HasDesc(name, id)) ListView_DeleteItem(list, row);
}

void CFuncManageForm::OnModify() {
  const HWND list = m_funcList.Handle();
  const int row = SelectedRow(list);
  if (row < 0) return;

  // The walk ends before a dialog opens: saving a user function registers it again, which replaces
  // its descriptions.
  FuncDesc* described = nullptr;
  std::optional<size_t> custSlot;
  ForRowDescs(list, row, [&](FuncDesc& desc) {
    if (described || custSlot) return;
    if (desc.category < kCategoryDllFunction) {
      described = &desc;
    } else if (desc.category == kCategoryCustFunction) {
      // An id below the first gives a number beyond any table.
      const size_t slot = static_cast<size_t>(ToNumber(desc.id) - ToNumber(Id::kFirstCustFunction));
      const auto& table = m_store.CustFunctions();
      if (slot < table.size() && !table[slot].IsDeleted()) {
        custSlot = slot;
      }
    }
  });

  if (described) {
    CFuncDescDlg dialog(m_store, described, Handle());
    dialog.DoModal();
  } else if (custSlot) {
    CCustFuncDlg dialog(m_store, *custSlot, Handle());
    dialog.DoModal();
  }
}

bool CFuncManageForm::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kIdFind:
        OnSearch();
        return true;
      case kIdFindNext:
        OnFindNext();
        return true;
      case kIdDelete:
        OnDelete();
        return true;
      case kIdModify:
        OnModify();
        return true;
      default:
        break;
    }
  }
  return Dialog::OnCommand(wParam, lParam);
}

bool CFuncManageForm::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.code != LVN_ITEMCHANGED) return false;
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  if (change.iItem < 0 || change.uNewState == 0) return false;
  if (header.idFrom == kIdTypeList) {
    FillFunctionList(change.iItem);
  } else if (header.idFrom == kIdFuncList) {
    ShowFunctionDesc(change.iItem);
  } else {
    return false;
  }
  result = 0;
  return true;
}

}  // namespace tovmir::ui
