// The rules of the formula text control that need no window: how a word is coloured, where the call
// around the caret opens, what a usage tip says, and where a tip may stand on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/lexer.h"

namespace tovmir {
class CFormular;
struct FuncDesc;
}  // namespace tovmir

namespace tovmir::ui {

// The text colour (0x00BBGGRR) of words of the class; `defaultColor` for the classes that have none
// of their own (blanks, identifiers, numbers, operators, invalid characters).
uint32_t WordColor(WordClass wordClass, uint32_t defaultColor);

// Gives `paint` the byte span [from, to) and colour of every word of the formula's word list, from
// the first word that ends at or after `fromByte`; an identifier is classified first.
void ColorWords(const CFormular& formula, int fromByte, uint32_t defaultColor,
                const std::function<void(int from, int to, uint32_t color)>& paint);

// The position of the "(" that the text before `caret` leaves open, or -1. The search goes back
// from caret - 1 and stops at a line feed; position 0 is never examined.
int FindOpenParen(std::wstring_view text, int caret);

// The byte range of the visible lines: from the character `firstChar` to `endChar`, or to the end
// of the text when `endChar` is negative.
std::pair<int, int> VisibleBytes(std::wstring_view text, int firstChar, int endChar);

// The first description under the name, or else under the name with other letter case; null when
// there is none.
const FuncDesc* FindDescription(std::string_view name);

struct TipText {
  std::wstring title;
  std::wstring body;
};

// The tip for a function word, keyword or quoted reference that has a description; nothing for any
// other word.
std::optional<TipText> MakeTip(const _worditem& word);

// The word under the mouse as the hover tip reads it: an output attribute such as LINETHICK2 or
// COLOR0000FF, an identifier to the lexer and a function word once the whole text is parsed,
// becomes a function word under its family's name, and a named colour without a description of
// its own stands for COLOR.
_worditem HoverWord(_worditem word);

struct TipPlace {
  int left;
  int top;
};

// Where a tip of the content size, asked for at (left, top), stands so that it stays on a screen of
// that size: moved left of the right edge, or above the point.
TipPlace PlaceTip(int left, int top, int width, int height, int screenWidth, int screenHeight);

}  // namespace tovmir::ui
