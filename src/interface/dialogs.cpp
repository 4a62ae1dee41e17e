// The dialogs that the host opens through CalcInterface. Each runs modally on the calling thread.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "engine/formula_box.h"
#include "engine/text.h"
#include "interface/application.h"
#include "interface/guarded.h"
#include "platform/platform.h"
#include "tovmir/calc_interface.h"
#include "ui/formula_tree.h"
#include "ui/framework/app.h"
#include "ui/index_edit_dlg.h"
#include "ui/index_help_dlg.h"
#include "ui/index_manage_dlg.h"
#include "ui/param_modify_dlg.h"
#include "ui/password_dlg.h"

using namespace tovmir;

// The result tells only whether the call was taken: 0 while a formula box is open, 1 once the
// editor was tried, also when Guarded catches an exception.
int CalcInterface::PopupCreateDlg(unsigned short type, const char* text) {
  if (IsFormulaBoxOpen()) return 0;
  return Guarded(1, [&] {
    auto editor = std::make_unique<ui::CIndexEditDlg>(theApp.store, nullptr);
    editor->SetIndexInfo(type, nullptr, 0, {});
    editor->m_strFormula = GbkToWideStd(TextOrEmpty(text));
    editor->DoModal();
    return 1;
  });
}

// A null from the store ends as 0 in the overload that takes a record.
int CalcInterface::PopupEditDlg(int indexNo) {
  if (IsFormulaBoxOpen()) return 0;
  return PopupEditDlg(theApp.store.GetIndexInfo(indexNo));
}

int CalcInterface::PopupEditDlg(tag_INDEXINFO* rec) {
  if (IsFormulaBoxOpen() || !rec || (rec->flags & kFlagDeleted)) return 0;
  return Guarded(1, [&] {
    QXGlobalManage& store = theApp.store;
    // Checked before the password, so that nobody is asked for one to a record that cannot be
    // edited. The refusal still gives 1, as the user has had a box on screen.
    if ((rec->flags & kFlagProtected) && !store.SysEditMode()) {
      ui::AskOwned(nullptr,
                   ui::Format(L"系统保护指标'%ls'不可修改！", ui::FormulaName(*rec).c_str()),
                   L"系统指标", MB_OK);
      return 1;
    }
    const std::optional<std::string> password = ui::AskFormulaPassword(nullptr, *rec);
    if (!password) return 1;
    auto editor = std::make_unique<ui::CIndexEditDlg>(store, nullptr);
    editor->SetIndexInfo(rec->type, rec, (rec->flags & kFlagPassword) ? 1 : 0, *password);
    editor->DoModal();
    return 1;
  });
}

int CalcInterface::PopupHelpDlg(int indexNo) {
  if (IsFormulaBoxOpen()) return 0;
  return PopupHelpDlg(theApp.store.GetIndexInfo(indexNo));
}

// Unlike the edit and parameter dialogs, this one does not test kFlagDeleted.
int CalcInterface::PopupHelpDlg(tag_INDEXINFO* rec) {
  if (IsFormulaBoxOpen() || !rec) return 0;
  return Guarded(1, [&] {
    ui::CIndexHelpDlg viewer(ui::CIndexHelpDlg::kViewTemplate, nullptr);
    viewer.SetText(GbkToWideStd(TextOrEmpty(rec->comment)));
    viewer.SetTitle(ui::Format(L"%ls 指标注释", ui::FormulaName(*rec).c_str()));
    viewer.DoModal();
    return 1;
  });
}

int CalcInterface::PopupManageDlg() {
  if (IsFormulaBoxOpen()) return 0;
  return Guarded(1, [] {
    ui::CIndexManageDlg manager(theApp.store, nullptr);
    manager.DoModal();
    return 1;
  });
}

int CalcInterface::PopupParamDlg(int indexNo, unsigned short period) {
  if (IsFormulaBoxOpen()) return 0;
  return PopupParamDlg(theApp.store.GetIndexInfo(indexNo), period);
}

// The period is unsigned, so one bound checks the whole range: 0 to kPeriodSlots - 1 pass.
int CalcInterface::PopupParamDlg(tag_INDEXINFO* rec, unsigned short period) {
  if (IsFormulaBoxOpen() || !rec || (rec->flags & kFlagDeleted) || period >= kPeriodSlots) return 0;
  // A record reads the set of one dialog at a time.
  static std::atomic<bool> open = false;
  // Sets the flag and reads its former value in one step, so of two threads arriving together one
  // goes on. The other leaves before `closed` exists, and so does not clear a flag that it does
  // not own.
  if (open.exchange(true)) return 0;
  // Declared outside the action, so that the flag is cleared after the dialog is destroyed, on the
  // exception path too.
  const struct Closed {
    ~Closed() { open = false; }
  } closed;
  return Guarded(1, [&] {
    ui::CParamModify dialog(theApp.store, nullptr);
    dialog.SetIndexInfo(rec, period);
    dialog.DoModal();
    return 1;
  });
}
