#include "ui/param_modify_dlg.h"

#include "platform/platform.h"
#include "store/global_manage.h"
#include "ui/formula_tree.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

// Controls of template 5006.
constexpr int kDefaultButton = 3;
constexpr int kFrame = 5047;
constexpr int kAllPeriodsCheck = 5095;

// The page stands this far inside the frame, and this much further below its top edge.
constexpr int kFrameInset = 4;
constexpr int kFrameTopInset = 4;

constexpr wchar_t kCaption[] = L"调整参数 - ";
constexpr wchar_t kOutOfRange[] = L"参数填写有错,注意周期的范围!";
constexpr wchar_t kTitle[] = L"提示";

}  // namespace

CParamModify::CParamModify(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_form(store) {}

void CParamModify::SetIndexInfo(tag_INDEXINFO* rec, int period) {
  m_rec = rec;
  m_period = period;
}

bool CParamModify::OnInitDialog() {
  // Without its parameter set a record has nowhere to keep values.
  if (!m_rec || (m_rec->flags & kFlagDeleted) || !m_rec->paraSet || m_period < 0 ||
      m_period >= kPeriodSlots) {
    EndDialog(IDCANCEL);
    return false;
  }
  HWND frame = Item(kFrame);
  RECT rect = ChildRect(Handle(), frame);
  SetWindowTextW(frame, L"");
  InflateRect(&rect, -kFrameInset, -kFrameInset);
  rect.top += kFrameTopInset;

  if (!m_form.Create(Handle())) {
    EndDialog(IDCANCEL);
    return false;
  }
  HWND form = m_form.Handle();
  SetWindowLongPtrW(form, GWLP_ID, CDescFormDlg::kTemplate);
  // Next to the frame in the order of the controls, so that Tab reaches the edits first.
  SetWindowPos(form, frame, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOACTIVATE);
  m_form.SetIndex(rect, m_rec);
  m_form.HideParamCtrls();
  m_form.UpdateParamValues(m_period, false);
  ShowWindow(form, SW_SHOW);

  SetWindowTextW(Handle(), (kCaption + FormulaName(*m_rec)).c_str());
  return true;
}

void CParamModify::OnDefault() { m_form.UpdateParamValues(m_period, true); }

void CParamModify::OnOK() {
  if (!m_form.ValuesInRange()) {
    AskOwned(Handle(), kOutOfRange, kTitle, MB_OK);
    return;
  }
  m_form.KeepValues(IsDlgButtonChecked(Handle(), kAllPeriodsCheck) == BST_CHECKED);
  // A failure has been told to the user; the values stay in memory all the same.
  static_cast<void>(m_store.SaveUserParams());
  EndDialog(IDOK);
}

void CParamModify::OnCancel() {
  m_form.RestoreIndex();
  EndDialog(IDCANCEL);
}

bool CParamModify::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kDefaultButton && HIWORD(wParam) == BN_CLICKED) {
    OnDefault();
    return true;
  }
  return Dialog::OnCommand(wParam, lParam);
}

}  // namespace tovmir::ui
