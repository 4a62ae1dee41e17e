// The rules of the formula editor that need no window: the checks of names, parameters and
// reference lines, the texts that the parameter table shows, and the filling of a record from what
// the user typed. Texts that the user sees are wide; what a record keeps is GBK.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tovmir/index_info.h"

namespace tovmir::ui {

// With at most `decimals` decimals and no trailing zero decimal: 1.5 and 4 give "1.5".
std::string FormatNumber(double value, int decimals);

// The leading number of a text, as the C runtime reads it; 0 when there is none.
double ReadNumber(const std::wstring& text);

// The position of the first character of a formula name that breaks the naming rule, or -1.
int CheckFormulaName(std::wstring_view name);

// The message that refuses a text whose GBK form is longer than `maxBytes`, or an empty text.
// `what` names the field, as "公式名称".
std::wstring CheckFieldLength(std::wstring_view what, const std::wstring& text, size_t maxBytes);

// The GBK form of `text`, cut to at most `maxBytes` without splitting a character.
std::string CutGbk(const std::wstring& text, size_t maxBytes);

// The parameter table: 16 rows of 7 columns, column 0 the row's number.
constexpr int kParamRows = kMaxParams;
enum ParamColumn {
  kColNumber,
  kColName,
  kColType,
  kColDefault,
  kColMin,
  kColMax,
  kColStep,
  kColumns
};
constexpr wchar_t kNumberTypeText[] = L"数值型";
constexpr wchar_t kTextTypeText[] = L"字符串型";

using ParamRow = std::array<std::wstring, kColumns>;
using ParamTable = std::array<ParamRow, kParamRows>;

// Rows 0 to count - 1 show the record's parameters, the others are empty; column 0 is left alone.
// A parameter of a type other than number or text shows only its name.
void FillParamTable(const tag_INDEXINFO& rec, ParamTable& table);

// Keeps the record's parameter names (and count) in step with the table while the user types, so
// that the formula text can colour them. The other fields of the slots stay.
void CollectParamNames(const ParamTable& table, tag_INDEXINFO& rec);

// Gives an empty text for a good name, else the status-line message.
std::wstring CheckParamName(const std::wstring& name);

// Stores the table's non-empty rows, in order, into the record's parameters. The first invalid row
// stops it with the status-line message in `message` and false; what was stored before stays. A
// number cell that still shows what FillParamTable made of a parameter of the same name in `shown`,
// the record that the table was filled from, keeps that parameter's exact value.
bool CheckParams(const ParamTable& table, const tag_INDEXINFO& shown, tag_INDEXINFO& rec,
                 std::wstring& message);
// The same for a table filled from `rec` itself.
inline bool CheckParams(const ParamTable& table, tag_INDEXINFO& rec, std::wstring& message) {
  const tag_INDEXINFO shown = rec;
  return CheckParams(table, shown, rec, message);
}

// Removes every blank from the reference-line text, then checks it unless it is empty or "自动";
// gives the status-line message of its fault, or an empty text.
std::wstring CheckRefLines(std::wstring& text);

// The reference-line text that the editor shows for a record.
std::wstring RefLinesText(const tag_INDEXINFO& rec);

// Upper-cases the ASCII letters of a formula outside comments and quoted texts.
void UpperCaseFormula(std::wstring& text);

// What the editor's controls hold when a record is filled from them.
struct EditorFields {
  bool encrypt = false;
  std::wstring password;
  std::wstring name;
  std::wstring shortcut;
  std::wstring description;
  int groupIndex = 0;  // of the category combo
  int groupCount = 0;  // items in it; the last one is kOtherGroupId
  std::wstring formula;
  std::array<std::wstring, kMaxDividers> bounds;
  std::wstring refLines;
  std::string comment;  // GBK
  std::string wizard;   // GBK
};

// The record's extra bounds and reference lines can be set: an indicator, or a screening formula
// that draws, in its own pane or on the main chart.
bool HasAxisControls(const tag_INDEXINFO& rec);

// The filling steps, each on its own. The caller has refused names that do not fit.
void FillPassword(tag_INDEXINFO& rec, const EditorFields& fields);
void FillNames(tag_INDEXINFO& rec, const EditorFields& fields);
void FillBoundsAndRefLines(tag_INDEXINFO& rec, const EditorFields& fields);
// Adds a line for every parameter whose "Param#n" mark the text lacks.
void AppendWizardLines(std::string& wizard, const tag_INDEXINFO& rec);

// The parameter values that the record will have once stored: a parameter keeps its values for
// every period when the stored record had one of the same name and type, wherever it stood, and
// takes the default otherwise. `old` may be null, for every default.
std::unique_ptr<tag_ParaSet> CarryParaSet(const tag_INDEXINFO& edited, const tag_ParaSet* old,
                                          const tag_INDEXINFO* stored);

// Adds the parameters of a referenced record: `overwrite(name)` decides for one that both have;
// false abandons the whole merge and leaves `rec` as it was. Slots at or beyond the count count as
// empty; a parameter for which no slot is left is dropped.
bool MergeReferencedParams(tag_INDEXINFO& rec, const tag_INDEXINFO& referenced,
                           const std::function<bool(const std::string& name)>& overwrite);

// `own`, a blank line and `added`; or `added` alone when `own` is empty.
std::wstring JoinTexts(const std::wstring& own, const std::wstring& added);

}  // namespace tovmir::ui
