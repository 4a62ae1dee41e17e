#include "ui/controls/syntax_rules.h"

#include <algorithm>
#include <cstring>

#include "engine/attributes.h"
#include "engine/formular.h"
#include "engine/func_table.h"
#include "platform/platform.h"
#include "store/added_function.h"
#include "store/func_desc.h"
#include "ui/controls/color_runs.h"

namespace tovmir::ui {
namespace {

std::string Gbk(std::wstring_view text) { return WideToGbkStd(text); }

// The name under which an output attribute's description is kept.
std::string AttrFamily(Id id, std::string_view word) {
  switch (id) {
    case Id::kAlign:
      return "ALIGN";
    case Id::kVAlign:
      return "VALIGN";
    case Id::kFontSize:
      return "FONTSIZE";
    case Id::kLineThick:
      return "LINETHICK";
    case Id::kColor:
      return "COLOR";
    // PRECIS2 and PRECISION2 each have a description of their own stem.
    case Id::kPrecision:
      return std::string(word.substr(0, word.size() - 1));
    default:
      return std::string(word);
  }
}

bool IsNamedColor(const std::string& word) {
  const Id id = FindFunction(word);
  return id >= Id::kColorRed && id <= Id::kColorGray;
}

}  // namespace

uint32_t WordColor(WordClass wordClass, uint32_t defaultColor) {
  switch (wordClass) {
    case WordClass::kVariable:
      return 0xFF0000;
    case WordClass::kParameter:
      return 0xFF8080;
    case WordClass::kFunction:
      return 0x000080;
    case WordClass::kKeyword:
      return 0xFF00FF;
    case WordClass::kString:
      return 0x808080;
    case WordClass::kReference:
    case WordClass::kUserFunction:
      return 0x4080FF;
    case WordClass::kComment:
      return 0x008000;
    default:
      return defaultColor;
  }
}

void ColorWords(const CFormular& formula, int fromByte, uint32_t defaultColor,
                const std::function<void(int, int, uint32_t)>& paint) {
  _worditem word;
  for (int index = formula.FindWordAtPos(fromByte); formula.GetNextWordItem(word, index);) {
    formula.ClassifyName(word);
    paint(word.start, word.end + 1, WordColor(word.wordClass, defaultColor));
  }
}

int FindOpenParen(std::wstring_view text, int caret) {
  int depth = 0;
  for (int i = std::min(caret, static_cast<int>(text.size())) - 1; i > 0; --i) {
    if (text[i] == L'\n') return -1;
    if (text[i] == L')') {
      ++depth;
    } else if (text[i] == L'(' && --depth < 0) {
      return i;
    }
  }
  return -1;
}

std::pair<int, int> VisibleBytes(std::wstring_view text, int firstChar, int endChar) {
  const int end = endChar < 0 ? static_cast<int>(text.size()) : endChar;
  return {CharToByte(text, firstChar), CharToByte(text, end)};
}

const FuncDesc* FindDescription(std::string_view name) {
  // Several descriptions may share a name; the first added is the one shown.
  const auto entry = g_funcDescMap.lower_bound(name);
  if (entry != g_funcDescMap.end() && entry->first == name) return &entry->second;
  // User and plug-in functions are described under their names as registered, while the lexer
  // upper-cases the quoted names by which formulas call them.
  const auto same = std::ranges::find_if(
      g_funcDescMap, [name](const auto& described) { return IsSameName(described.first, name); });
  return same != g_funcDescMap.end() ? &same->second : nullptr;
}

std::optional<TipText> MakeTip(const _worditem& word) {
  const wchar_t* kind = nullptr;
  switch (word.wordClass) {
    case WordClass::kKeyword:
      kind = L"关键字：";
      break;
    case WordClass::kFunction:
      kind = L"函数：";
      break;
    case WordClass::kReference:
      kind = L"自定义函数：";
      break;
    default:
      return std::nullopt;
  }
  const FuncDesc* desc = FindDescription(word.text);
  if (!desc) return std::nullopt;

  const std::string brief(desc->brief, strnlen(desc->brief, sizeof desc->brief));
  const std::string title = Gbk(kind) + word.text + ' ' + brief;
  const std::string body = Gbk(L"用法：") + "\r\n" + desc->text + '\n';
  return TipText{GbkToWideStd(title), GbkToWideStd(body)};
}

_worditem HoverWord(_worditem word) {
  // The lexer leaves an attribute word an identifier; the parse of the whole text makes it a
  // function word. Either way it is read under its family's name.
  if (word.wordClass != WordClass::kIdentifier && word.wordClass != WordClass::kFunction) {
    return word;
  }
  if (const Id id = GetAttrKeyword(word.text); id != Id::kNone) {
    word.text = AttrFamily(id, word.text);
    word.wordClass = WordClass::kFunction;
  } else if (word.wordClass == WordClass::kFunction && !FindDescription(word.text) &&
             IsNamedColor(word.text)) {
    word.text = "COLOR";
  }
  return word;
}

TipPlace PlaceTip(int left, int top, int width, int height, int screenWidth, int screenHeight) {
  // The margins are those of the window around the content.
  if (left + 10 + width > screenWidth) left = screenWidth - width - 10;
  if (top + height + 20 > screenHeight) top = top - height - 40;
  return {left, top};
}

}  // namespace tovmir::ui
