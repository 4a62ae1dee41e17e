// The page of the parameter dialog: it draws a record's parameter-wizard text and places an edit,
// with arrows for a number, where each parameter's mark stood. While it is open the record reads
// its values from the page's own copy of its parameter set, so that every calculation sees a value
// as it is typed; the record's stored set stays as it was until the values are kept.
#pragma once

#include <windows.h>

#include <array>

#include "tovmir/index_info.h"
#include "ui/framework/dialog.h"
#include "ui/framework/gdi.h"  // also the common controls' header
#include "ui/param_layout.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

class CDescFormDlg : public Dialog {
 public:
  static constexpr int kTemplate = 5007;

  explicit CDescFormDlg(QXGlobalManage& store);
  // Gives the record back what it had when it still reads from the page's copy.
  ~CDescFormDlg() override;

  // `rect` is where the page stands in its parent. The record, a catalogue record with its
  // parameter set, reads from the page's copy from now on.
  void SetIndex(const RECT& rect, tag_INDEXINFO* rec);
  void HideParamCtrls();
  // Shows the values of this period in the edits; `reset` makes every parameter take its default.
  void UpdateParamValues(int period, bool reset);

  // Whether every number parameter's value for the period lies within its range.
  bool ValuesInRange() const;
  // Stores the page's values into the record's own set, which the record reads again; with
  // `allPeriods` each parameter's value of this period becomes its value for every period.
  void KeepValues(bool allPeriods);
  // Puts the record back as it was, its own set included. Once the values are kept, or the record
  // is back, it does nothing.
  void RestoreIndex();

 protected:
  bool OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool OnNotify(NMHDR& header, LRESULT& result) override;

 private:
  // Under the write lock, once: whether the record still reads the page's set and is still the one
  // whose set was copied; if not, it reads its own set again. Either way the page lets go of it.
  bool StillRedirected();
  static constexpr int kNoParam = kMaxParams;

  void OnPaint();
  void OnVScroll(int code);
  void OnDeltaposSpin(int param, const NMUPDOWN& change);
  void OnChangeParam(int param);
  void OnKillFocusParam();
  void OnSetFocusParam(int param);

  // Measures the character cell and lays the wizard text out for the page's width.
  void LayOut(HDC dc);
  void ScrollTo(int position);
  int ScrollLimit() const;
  // Writes what the parameter's edit shows into its slot of this period.
  void StoreParam(int param);
  void ShowValue(int param, const std::wstring& text);
  int ParamCount() const;

  QXGlobalManage& m_store;
  tag_INDEXINFO* m_rec = nullptr;
  int m_period = kPeriodDay;
  int m_editWidth = -1;  // of an edit and its arrows, once measured
  RECT m_rect = {};      // where the text is drawn from; scrolling moves it up
  RECT m_firstRect = {};
  int m_scroll = 0;
  int m_scrollHeight = -1;  // not yet set
  WizardLayout m_layout;
  int m_focused = kNoParam;
  int m_cellWidth = 1;
  int m_cellHeight = 1;
  Font m_font;
  // The record as the page found it, and the values that it reads while the page is open.
  tag_INDEXINFO m_saved = {};
  tag_ParaSet m_values = {};
  bool m_redirected = false;
  // Edits whose text the user changed, by typing or with the arrows, since they were filled.
  std::array<bool, kMaxParams> m_edited = {};
  bool m_filling = false;
};

}  // namespace tovmir::ui
