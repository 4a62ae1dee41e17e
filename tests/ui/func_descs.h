// Function descriptions for the tests of the dialogs that list functions, and the search that
// those dialogs share.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "store/func_desc.h"
#include "ui/dialog_thread.h"

namespace tovmir {

struct Description {
  Id id;
  uint8_t category;
  uint8_t visibility;
  const wchar_t* name;
  const wchar_t* brief;
  const wchar_t* text;
};

// Adds them to the map in their order.
inline void Describe(std::span<const Description> descriptions) {
  for (const Description& d : descriptions) {
    AddFuncDesc(d.id, d.category, d.visibility, WideToGbk(d.name), WideToGbk(d.brief),
                WideToGbk(d.text));
  }
}

inline void Describe(std::initializer_list<Description> descriptions) {
  Describe(std::span(descriptions.begin(), descriptions.size()));
}

// Empties the map of descriptions for as long as it lives, and then gives back what it held.
class EmptyFuncDescs {
 public:
  EmptyFuncDescs() : m_saved(std::exchange(g_funcDescMap, {})) {}
  EmptyFuncDescs(const EmptyFuncDescs&) = delete;
  EmptyFuncDescs& operator=(const EmptyFuncDescs&) = delete;
  ~EmptyFuncDescs() { g_funcDescMap = std::move(m_saved); }

 private:
  decltype(g_funcDescMap) m_saved;
};

// Runs the search prompt that the button "查找" of `window` opens, with this text.
inline void Search(const DialogThread& thread, HWND window, const std::wstring& text) {
  constexpr int kFind = 3;
  constexpr int kPromptEdit = 155;
  Click(window, kFind);
  HWND prompt = thread.WaitForWindow(L"关键字查找");
  ASSERT_TRUE(prompt);
  Type(GetDlgItem(prompt, kPromptEdit), text);
  Click(prompt, IDOK);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(prompt); }));
}

}  // namespace tovmir
