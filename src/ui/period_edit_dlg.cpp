#include "ui/period_edit_dlg.h"

#include "ui/period_table.h"

namespace tovmir::ui {
namespace {

// Either feature offers the editor's extra periods: the multiple-minute and multiple-day periods
// under those names, and 120 and 240 minutes.
constexpr uint32_t kExtraPeriodFeatures = kFeatureNoFundFlow | kFeatureNoLegacyFiles;
constexpr int kNoPeriod = -1;  // the item data of "无"

bool IsPeriodCheck(int id) {
  for (const PeriodEntry& entry : kPeriodTable) {
    if (entry.checkId == id) return true;
  }
  return false;
}

}  // namespace

CPeriodEditDlg::CPeriodEditDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplateId, parent), m_store(store) {}

bool CPeriodEditDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (m_store.Features() & kExtraPeriodFeatures) {
    for (const int period : {kPeriodMultiMinute, kPeriodMultiDay}) {
      SetItemText(kPeriodTable[period].checkId, kPeriodTable[period].name);
    }
  } else {
    ShowItem(kPeriodTable[kPeriod120Minutes].checkId, false);
    ShowItem(kPeriodTable[kPeriod240Minutes].checkId, false);
  }
  if (m_rec) {
    for (size_t period = 0; period < kPeriodTable.size(); ++period) {
      HWND box = Item(kPeriodTable[period].checkId);
      switch (m_rec->periodStates[period]) {
        case kPeriodAvailable:
          SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
          break;
        case kPeriodDefault:
          EnableWindow(box, FALSE);
          SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
          break;
        case kPeriodUnavailable:
          SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
          break;
        default:  // not a state: the box stays as the template has it
          break;
      }
    }
  }
  FillDefaultCombo();
  return true;
}

void CPeriodEditDlg::AddComboItem(const wchar_t* name, int period) {
  HWND combo = Item(kDefaultCombo);
  const LRESULT item = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendMessageW(combo, CB_SETITEMDATA, item, period);
}

void CPeriodEditDlg::FillDefaultCombo() {
  HWND combo = Item(kDefaultCombo);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  int selected = -1;
  int count = 0;
  for (size_t period = 0; period < kPeriodTable.size(); ++period) {
    HWND box = Item(kPeriodTable[period].checkId);
    if (SendMessageW(box, BM_GETCHECK, 0, 0) != BST_CHECKED) continue;
    AddComboItem(kPeriodTable[period].name, static_cast<int>(period));
    if (!IsWindowEnabled(box)) selected = count;
    ++count;
  }
  AddComboItem(L"无", kNoPeriod);
  SendMessageW(combo, CB_SETCURSEL, selected >= 0 ? selected : count, 0);
}

void CPeriodEditDlg::OnSelchangeDefaultPeriod() {
  HWND combo = Item(kDefaultCombo);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return;
  const auto chosen = static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, item, 0));
  // Only the default's box is disabled. Choosing the default again keeps it so.
  for (size_t period = 0; period < kPeriodTable.size(); ++period) {
    EnableItem(kPeriodTable[period].checkId, static_cast<int>(period) != chosen);
  }
}

bool CPeriodEditDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  if (id == kDefaultCombo) {
    if (HIWORD(wParam) != CBN_SELCHANGE) return false;
    OnSelchangeDefaultPeriod();
    return true;
  }
  if (IsPeriodCheck(id)) FillDefaultCombo();
  return Dialog::OnCommand(wParam, lParam);
}

void CPeriodEditDlg::OnOK() {
  if (m_rec) {
    for (size_t period = 0; period < kPeriodTable.size(); ++period) {
      HWND box = Item(kPeriodTable[period].checkId);
      if (!IsWindowEnabled(box)) {
        m_rec->periodStates[period] = kPeriodDefault;
      } else if (SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        m_rec->periodStates[period] = kPeriodAvailable;
      } else {
        m_rec->periodStates[period] = kPeriodUnavailable;
      }
    }
  }
  Dialog::OnOK();
}

}  // namespace tovmir::ui
