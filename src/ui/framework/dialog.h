// A modal dialog from a template of this module. DoModal disables the window that was active, runs
// a message loop of its own that offers each message to PreTranslateMessage of the windows it is
// for, and returns what EndDialog was given.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "ui/framework/window.h"

namespace tovmir::ui {

class Dialog;

// Moves values between members and controls, in one direction: towards the controls when loading,
// from them when saving. After the first refusal every further exchange does nothing.
class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool saving) : m_dialog(dialog), m_saving(saving) {}

  bool Saving() const { return m_saving; }
  bool Failed() const { return m_failed; }

  // `maxChars` counts UTF-16 units; loading sets it as the edit's limit, saving refuses a longer
  // text with a message.
  void Text(int id, std::wstring& value, int maxChars = -1);
  // BST_CHECKED is 1; an indeterminate box gives 2.
  void Check(int id, int& value);
  // Takes over the control on the first exchange.
  void Control(int id, Window& control);

 private:
  HWND Item(int id);

  Dialog& m_dialog;
  const bool m_saving;
  bool m_failed = false;
};

class Dialog : public Window {
 public:
  // With no parent the window that is active on the calling thread becomes the owner.
  Dialog(int templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}
  // From a template in memory, which must outlive DoModal.
  Dialog(const DLGTEMPLATE* memoryTemplate, HWND parent)
      : m_templateId(0), m_memoryTemplate(memoryTemplate), m_parent(parent) {}

  // -1 when the dialog could not be created.
  INT_PTR DoModal();
  // A page: the dialog lives inside `parent` as a child window (its template has the child style)
  // until the parent goes, and the modal dialog around it handles its keys. False when it could not
  // be created.
  bool Create(HWND parent);
  // Ends the loop of DoModal, which then destroys the window.
  void EndDialog(INT_PTR result);

  HWND Item(int id) const { return GetDlgItem(Handle(), id); }
  // The style that the template gives the control `id`, or nothing when it holds no such control.
  std::optional<DWORD> TemplateStyle(int id) const;
  std::wstring ItemText(int id) const;
  void SetItemText(int id, const std::wstring& text) const;
  void ShowItem(int id, bool show) const;
  void EnableItem(int id, bool enable) const;

  // False when a value was refused, which the user has been told.
  bool UpdateData(bool save);

  bool PreTranslateMessage(MSG& message) override;

 protected:
  // Loads the members into the controls; true lets the system put the focus on the first control.
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual void DoDataExchange(DataExchange&) {}
  // Each gives true when it handled the message. The base sends IDOK and IDCANCEL to OnOK and
  // OnCancel.
  virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
  virtual bool OnNotify(NMHDR& header, LRESULT& result);

  // Routes WM_COMMAND and WM_NOTIFY, after offering them to the control they came from, and the
  // items that an owner-drawn control asks its parent to draw.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int TemplateId() const { return m_templateId; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool Translate(MSG& message);

  const int m_templateId;
  const DLGTEMPLATE* m_memoryTemplate = nullptr;
  HWND m_parent;
  bool m_running = false;
  INT_PTR m_result = IDCANCEL;
};

// The style that the template of the control's dialog gives it, which a system control may have
// changed since (a rich edit drops the scroll bars that it does not need yet); the control's
// present style when no dialog of these made it from a template.
DWORD TemplateStyle(HWND control);

}  // namespace tovmir::ui
