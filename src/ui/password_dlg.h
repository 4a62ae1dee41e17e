// Asks for the password of a protected formula and compares its digest with the stored one.
#pragma once

#include <optional>
#include <string>

#include "tovmir/index_info.h"
#include "ui/framework/dialog.h"

namespace tovmir::ui {

class CPasswordDlg : public Dialog {
 public:
  static constexpr int kTemplateId = 143;
  static constexpr int kDigestSize = 32;  // lower-case hexadecimal MD5, not terminated

  explicit CPasswordDlg(HWND parent);

  // Shown above the edit; callers give the formula's name.
  void SetPrompt(const std::wstring& prompt) { m_prompt = prompt; }
  // The record's digest, copied.
  void SetPasswordDigest(const char (&digest)[kDigestSize]);

  // After IDOK: what was typed, in GBK, and its digest.
  std::string GetPassword() const;
  void GetInputDigest(char (&digest)[kDigestSize]) const;

 protected:
  void DoDataExchange(DataExchange& exchange) override;
  // Ends the dialog only for the right password; a wrong one is selected for typing again.
  void OnOK() override;

 private:
  Window m_edit;
  std::wstring m_prompt;
  std::wstring m_password;
  char m_storedDigest[kDigestSize] = {};
  char m_inputDigest[kDigestSize] = {};
};

// Asks for the password of a formula that has one, under its name. What was typed, in GBK, once it
// matched; empty for a formula without a password; nothing when the user gave up.
std::optional<std::string> AskFormulaPassword(HWND parent, const tag_INDEXINFO& rec);

}  // namespace tovmir::ui
