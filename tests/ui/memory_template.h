// A dialog template built in memory, for tests that host a control in a dialog of their own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tovmir {

class MemoryTemplate {
 public:
  static constexpr DWORD kDefaultStyle =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

  // Dialog units, at the top left of the screen in the system's dialog font until At and Font say
  // otherwise. The style should keep DS_SETFONT.
  MemoryTemplate(std::wstring caption, short width, short height, DWORD style = kDefaultStyle);

  MemoryTemplate& At(short x, short y);
  // A face of 9 points.
  MemoryTemplate& Font(std::wstring face);

  // A control of a class named by its text, as L"RichEdit20W" or L"SysListView32"; it is a visible
  // child whatever the style says.
  MemoryTemplate& Add(const std::wstring& className, const std::wstring& text, DWORD style, short x,
                      short y, short width, short height, WORD id);

  // Valid until the next call of a member.
  const DLGTEMPLATE* Get();

 private:
  struct Control {
    std::wstring className;
    std::wstring text;
    DWORD style;
    short x, y, width, height;
    WORD id;
  };

  void Word(WORD value) { m_words.push_back(value); }
  void Long(DWORD value);
  void Text(const std::wstring& text);

  std::wstring m_caption;
  DWORD m_style;
  short m_x = 0;
  short m_y = 0;
  short m_width;
  short m_height;
  std::wstring m_face = L"MS Shell Dlg";
  std::vector<Control> m_controls;
  std::vector<WORD> m_words;
};

}  // namespace tovmir
