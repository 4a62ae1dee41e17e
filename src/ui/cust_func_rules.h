// The rules of the pages on which users write functions in the formula language and register
// functions of plug-in libraries, as far as they need no window: the texts that the formula object
// is given, where one of its errors stands in an editor, the colours of an editor's text, and what
// fits into the stored records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/added_function.h"

namespace tovmir::ui {

// What the edits take, in characters.
constexpr int kBriefChars = 62;
constexpr int kUsageChars = 510;
constexpr int kPluginNameChars = 30;

// What the records take, in GBK bytes, the closing NUL aside.
constexpr size_t kFunctionNameBytes = sizeof(qxcustfuncinfo::name) - 1;
constexpr size_t kParamNameBytes = sizeof(qxcustfuncinfo::paramNames[0]) - 1;
constexpr size_t kModuleNameBytes = sizeof(tag_DllFuncInfo::module) - 1;
constexpr size_t kPluginFunctionBytes = sizeof(tag_DllFuncInfo::function) - 1;

// The header's first byte in each text built from it: behind "FUNCTION ".
constexpr int kHeaderStart = 9;

// A text for the formula object, in GBK, and the byte at which the body begins in it.
struct FunctionText {
  std::string gbk;
  int bodyStart = 0;
};

// "FUNCTION header\r\nEND_FUNCTION": the header checked on its own.
std::string HeaderText(std::wstring_view header);
// "FUNCTION header\r\nbody\r\nEND_FUNCTION". A header of blanks only stands there as "##", which
// no lexer takes for a name.
FunctionText WholeText(std::wstring_view header, std::wstring_view body);
// The whole text followed by "\r\n100": an indicator with one output, in which the function is
// compiled as a formula would use it.
FunctionText TestText(std::wstring_view header, std::wstring_view body);

// The editor's position (characters, a line break one) of byte `bytes` of `gbk`, a text that may
// hold carriage returns. A byte inside a character gives that character; bytes before the start or
// beyond the end give the start or the end.
int CharPosition(std::string_view gbk, int bytes);

// The header that a stored function was written with, as "NAME(A, ARRAY B)".
std::wstring RebuildHeader(const qxcustfuncinfo& info);

// The refusal of a parsed header whose name or parameter names do not fit the record, or empty.
std::wstring CheckHeaderNames(const qxfunction& function);
// The refusal of a plug-in's module or function name that does not fit its record or that would
// lead out of the plug-in folder, or empty.
std::wstring CheckPluginNames(const std::wstring& module, const std::wstring& function);

// The record's name, parameters and result type, from the function that a test compiled. The
// names have been checked.
void FillCompiled(qxcustfuncinfo& info, const qxfunction& function);

// The brief and usage texts, each cut to its field at a whole character.
template <class Record>
void FillTexts(Record& info, std::wstring_view brief, std::wstring_view usage) {
  SetField(info.brief, WideToGbkStd(brief));
  SetField(info.usage, WideToGbkStd(usage));
}

// The colours of the pages' editors, 0x00BBGGRR.
constexpr uint32_t kCommentColor = 0x008000;
constexpr uint32_t kReferenceColor = 0x4080FF;  // a double-quoted text
constexpr uint32_t kStringColor = 0x808080;     // a single-quoted one

struct ColorSpan {
  int from;  // bytes [from, to)
  int to;
  uint32_t color;

  bool operator==(const ColorSpan&) const = default;
};

// The colours of an editor's text, `gbk` without carriage returns, whose first byte stands at byte
// `place` of the text that `parsed` has lexed and parsed: comments, quoted texts, and words by the
// kind that the formula gives them there. Neighbours of one colour make one span; together the
// spans cover the text.
std::vector<ColorSpan> SyntaxColors(std::string_view gbk, const CFormular& parsed, int place,
                                    uint32_t defaultColor);

}  // namespace tovmir::ui
