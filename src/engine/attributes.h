// Colours, and the words that style an output line.
#pragma once

#include <span>
#include <string_view>

#include "engine/ids.h"
#include "engine/output_line.h"

namespace tovmir {

class CFormular;

// Six upper-case hexadecimal digits, blue first, as 0x00BBGGRR; 0 for any other text.
uint32_t ParseHexColor(std::string_view text);

// Of the low byte of each component.
uint32_t MakeColor(int red, int green, int blue);

// Of COLORRED to COLORGRAY.
uint32_t NamedColor(Id id);

// For a word that ends in its value, such as LINETHICK2 or COLOR00FFFF, the id of the attribute;
// otherwise Id::kNone. The word is in upper case.
Id GetAttrKeyword(std::string_view word);

// The value that such a word ends in.
uint32_t AttrKeywordValue(std::string_view word);

void ApplyAttrKeyword(std::string_view word, CaclOutPut& output);

// A style or colour word, with as many arguments as it is registered with.
void ApplyStyleWord(const CFormular& f, Id id, std::span<const _qxvalue> args, CaclOutPut& output);

}  // namespace tovmir
