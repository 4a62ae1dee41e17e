#include "ui/memory_template.h"

#include <utility>

namespace tovmir {

constexpr WORD kFontPoints = 9;

MemoryTemplate::MemoryTemplate(std::wstring caption, short width, short height, DWORD style)
    : m_caption(std::move(caption)), m_style(style), m_width(width), m_height(height) {}

MemoryTemplate& MemoryTemplate::At(short x, short y) {
  m_x = x;
  m_y = y;
  return *this;
}

MemoryTemplate& MemoryTemplate::Font(std::wstring face) {
  m_face = std::move(face);
  return *this;
}

MemoryTemplate& MemoryTemplate::Add(const std::wstring& className, const std::wstring& text,
                                    DWORD style, short x, short y, short width, short height,
                                    WORD id) {
  m_controls.push_back({className, text, style | WS_CHILD | WS_VISIBLE, x, y, width, height, id});
  return *this;
}

const DLGTEMPLATE* MemoryTemplate::Get() {
  m_words.clear();
  Long(m_style);
  Long(0);  // extended style
  Word(static_cast<WORD>(m_controls.size()));
  for (short value : {m_x, m_y, m_width, m_height}) Word(static_cast<WORD>(value));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(m_caption);
  Word(kFontPoints);
  Text(m_face);
  for (const Control& control : m_controls) {
    if (m_words.size() % 2) Word(0);  // each control starts on a 4-byte boundary
    Long(control.style);
    Long(0);
    for (short value : {control.x, control.y, control.width, control.height}) {
      Word(static_cast<WORD>(value));
    }
    Word(control.id);
    Text(control.className);
    Text(control.text);
    Word(0);  // no creation data
  }
  return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
}

void MemoryTemplate::Long(DWORD value) {
  Word(LOWORD(value));
  Word(HIWORD(value));
}

void MemoryTemplate::Text(const std::wstring& text) {
  for (wchar_t c : text) Word(c);
  Word(0);
}

}  // namespace tovmir
