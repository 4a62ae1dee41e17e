#include "ui/editor_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/formular.h"
#include "engine/index_record.h"
#include "engine/lexer.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/cipher.h"
#include "store/owned_record.h"

namespace tovmir::ui {
namespace {

constexpr int kParamDecimals = 4;
constexpr int kAxisDecimals = 2;  // of the bounds and the reference lines
constexpr size_t kParamNameBytes = sizeof tag_INDEXPARAM::name - 1;
constexpr size_t kDefaultTextBytes = sizeof tag_INDEXPARAM::defaultText - 1;
constexpr size_t kDescriptionBytes = sizeof tag_INDEXINFO::description - 1;

constexpr wchar_t kAutoRefLines[] = L"自动";  // the formula draws its own lines, or none
constexpr wchar_t kRefLineWord[] = L"REFLINE";
constexpr wchar_t kWizardMark[] = L"Param#";

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

std::wstring Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::wstring ShownNumber(double value, int decimals = kParamDecimals) {
  return Widen(FormatNumber(value, decimals));
}

std::wstring RowMessage(int row, std::wstring_view what) {
  return L"参数" + std::to_wstring(row) + L": " + std::wstring(what);
}

// A decimal number after optional white space, as the C runtime's scanning reads one: sign, digits
// with an optional point, an optional exponent. Hexadecimal, infinities and values beyond the
// range of a double count as no number. Moves `pos` past what it read.
std::optional<double> ScanNumber(std::wstring_view text, size_t& pos) {
  size_t at = pos;
  while (at < text.size() && std::wstring_view(L" \t\n\v\f\r").find(text[at]) != text.npos) ++at;
  std::string number;
  if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
    if (text[at] == L'-') number += '-';
    ++at;
  }
  size_t digits = 0;
  const auto takeDigits = [&] {
    for (; at < text.size() && IsDigit(text[at]); ++at, ++digits) {
      number += static_cast<char>(text[at]);
    }
  };
  takeDigits();
  if (at < text.size() && text[at] == L'.') {
    number += '.';
    ++at;
    takeDigits();
  }
  if (digits == 0) return std::nullopt;
  if (at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
    size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == L'+' || text[exponent] == L'-')) ++exponent;
    if (exponent < text.size() && IsDigit(text[exponent])) {
      number += 'e';
      for (size_t i = at + 1; i < exponent; ++i) number += static_cast<char>(text[i]);
      at = exponent;
      takeDigits();
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  pos = at;
  return value;
}

std::string Printed(double value, int decimals) {
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
  return text;
}

const tag_INDEXPARAM* FindNumberParam(const tag_INDEXINFO& rec, std::string_view name) {
  const int found = FindParam(rec, name);
  return found >= 0 && rec.params[found].type == kParamNumber ? &rec.params[found] : nullptr;
}

}  // namespace

std::string FormatNumber(double value, int decimals) {
  if (decimals <= 0) return Printed(value, 0);
  // The decimals that the value has, counted on the truncated fraction: 1.5 has one of four.
  double fraction =
      std::floor(std::fabs(value - std::trunc(value)) * std::pow(10.0, decimals) + 0.01);
  while (decimals > 0 && std::fmod(fraction, 10.0) == 0) {
    fraction /= 10;
    --decimals;
  }
  std::string text = Printed(value, decimals);
  // Printing rounds where the count truncated, so 0.99999 comes out as "1.0000": no zero stays.
  if (decimals > 0 && text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

double ReadNumber(const std::wstring& text) {
  size_t pos = 0;
  return ScanNumber(text, pos).value_or(0);
}

int CheckFormulaName(std::wstring_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const wchar_t c = name[i];
    const bool isGood = c > 0x7F || IsAsciiLetter(c) || c == L'_' ||
                        (i > 0 && (IsDigit(c) || c == L'-' || c == L'%' || c == L'&'));
    if (!isGood) return static_cast<int>(i);
  }
  return -1;
}

std::wstring CheckFieldLength(std::wstring_view what, const std::wstring& text, size_t maxBytes) {
  if (WideToGbkStd(text).size() <= maxBytes) return {};
  return std::wstring(what) + L"过长，请重新输入！";
}

std::string CutGbk(const std::wstring& text, size_t maxBytes) {
  const std::string gbk = WideToGbkStd(text);
  return std::string(CutText(gbk, maxBytes));
}

void FillParamTable(const tag_INDEXINFO& rec, ParamTable& table) {
  const auto params = ParamsOf(rec);
  for (size_t row = 0; row < table.size(); ++row) {
    ParamRow& cells = table[row];
    for (int column = kColName; column < kColumns; ++column) cells[column].clear();
    if (row >= params.size()) continue;

    const tag_INDEXPARAM& param = params[row];
    cells[kColName] = GbkToWideStd(FieldText(param.name));
    if (param.type == kParamText) {
      cells[kColType] = kTextTypeText;
      cells[kColDefault] = GbkToWideStd(FieldText(param.defaultText));
    } else if (param.type == kParamNumber) {
      cells[kColType] = kNumberTypeText;
      cells[kColDefault] = ShownNumber(param.number.defaultValue);
      cells[kColMin] = ShownNumber(param.number.minimum);
      cells[kColMax] = ShownNumber(param.number.maximum);
      cells[kColStep] = ShownNumber(param.number.step);
    }
  }
}

void CollectParamNames(const ParamTable& table, tag_INDEXINFO& rec) {
  std::vector<std::wstring> names;
  for (const ParamRow& row : table) {
    const std::wstring name = UpperAscii(row[kColName]);
    if (name.empty() || std::ranges::find(names, name) != names.end()) continue;
    names.push_back(name);
  }
  rec.paramCount = static_cast<uint8_t>(names.size());
  for (size_t i = 0; i < names.size(); ++i) SetField(rec.params[i].name, WideToGbkStd(names[i]));
}

std::wstring CheckParamName(const std::wstring& name) {
  const std::string gbk = WideToGbkStd(name);
  const auto typeOf = [](char c) { return GetCharType(static_cast<unsigned char>(c)); };
  // A blank would end the name in the formula text.
  if (std::ranges::any_of(gbk, [&](char c) { return typeOf(c) == CharType::kBlank; })) {
    return L"参数含有非法字符";
  }
  if (gbk.empty() || typeOf(gbk[0]) != CharType::kLetter) return L"参数名必须以字母开头!";
  // Whole characters, as the lexer reads a name: the second byte of a Chinese character may look
  // like an operator.
  for (size_t pos = CharLength(gbk, 0); pos < gbk.size(); pos += CharLength(gbk, pos)) {
    if (typeOf(gbk[pos]) != CharType::kLetter && !IsDigit(static_cast<unsigned char>(gbk[pos]))) {
      return L"参数含有非法字符";
    }
  }
  return {};
}

bool CheckParams(const ParamTable& table, const tag_INDEXINFO& shown, tag_INDEXINFO& rec,
                 std::wstring& message) {
  const CFormular language;  // knows the words of the language, and no parameter
  rec.paramCount = 0;
  message.clear();

  for (int row = 0; row < kParamRows; ++row) {
    const ParamRow& cells = table[row];
    const int n = row + 1;
    const std::wstring name = UpperAscii(cells[kColName]);
    if (name.empty()) continue;

    const std::string gbkName = WideToGbkStd(name);
    message = CheckParamName(name);
    if (message.empty() && gbkName.size() > kParamNameBytes) {
      message = RowMessage(n, L"参数名过长");
    }
    if (message.empty() && language.GetWordClass(gbkName, 0) >= 0) {
      message = RowMessage(n, L"参数名不可使用系统关键字");
    }
    if (message.empty() && FindParam(rec, gbkName) >= 0) message = RowMessage(n, L"参数命名重复");
    if (!message.empty()) return false;

    // The slot is not yet written in this pass: it still has what the record had there.
    tag_INDEXPARAM param = rec.params[rec.paramCount];
    if (cells[kColType] == kNumberTypeText) {
      // A cell that still shows the stored value keeps it exactly, however it was rounded to show.
      const tag_INDEXPARAM* const old = FindNumberParam(shown, gbkName);
      const auto valueOf = [&](int column, double stored) {
        return old && cells[column] == ShownNumber(stored) ? stored : ReadNumber(cells[column]);
      };
      const tag_PARAMRANGE was = old ? old->number : tag_PARAMRANGE{};
      const double keptStep = param.type == kParamNumber ? param.number.step : 0;
      const tag_PARAMRANGE range = {valueOf(kColDefault, was.defaultValue),
                                    valueOf(kColMin, was.minimum), valueOf(kColMax, was.maximum),
                                    valueOf(kColStep, was.step)};
      if (range.minimum > range.maximum || range.minimum > range.defaultValue ||
          range.defaultValue > range.maximum) {
        message = RowMessage(n, L"最大最小值设置错误");
        return false;
      }
      param.type = kParamNumber;
      param.number = range;
      if (range.step == 0) param.number.step = keptStep;
    } else {
      const std::string text = WideToGbkStd(cells[kColDefault]);
      if (text.size() > kDefaultTextBytes) {
        message = RowMessage(n, L"缺省值过长");
        return false;
      }
      param.type = kParamText;
      SetField(param.defaultText, text);
    }
    SetField(param.name, gbkName);
    rec.params[rec.paramCount++] = param;
  }
  return true;
}

std::wstring CheckRefLines(std::wstring& text) {
  std::erase_if(text, [](wchar_t c) { return c == L' ' || c == L'\t'; });
  if (text.empty() || text == kAutoRefLines) return {};

  const std::string gbk = WideToGbkStd(text);
  int values = 0;
  bool hasDigit = false;
  for (size_t i = 0; i <= gbk.size(); ++i) {
    char c = i == gbk.size() ? ';' : gbk[i];  // the last piece ends with the text
    if (c == '\r') {
      if (i + 1 == gbk.size() || gbk[i + 1] != '\n') return L"指标水平位置设置错误";
      ++i;
      c = ';';
    }
    if (c == ';') {
      if (hasDigit && ++values > kMaxRefLines) return L"指标水平位置线太多";
      hasDigit = false;
    } else if (IsDigit(static_cast<unsigned char>(c))) {
      hasDigit = true;
    } else if (c != '.' && c != '+' && c != '-') {
      return L"指标水平位置设置错误";
    }
  }
  return {};
}

std::wstring RefLinesText(const tag_INDEXINFO& rec) {
  const std::wstring formula = GbkToWideStd(RecordText(rec.formula, rec.formulaLength));
  if (rec.refLineCount == 0 || formula.find(kRefLineWord) != std::wstring::npos) {
    return kAutoRefLines;
  }
  std::wstring text;
  for (int i = 0; i < std::min<int>(rec.refLineCount, kMaxRefLines); ++i) {
    text += ShownNumber(rec.refLines[i], kAxisDecimals) + L";";
  }
  return text;
}

void UpperCaseFormula(std::wstring& text) {
  // Skips from `pos` past the end of a comment or text; false when it has no end.
  const auto skipTo = [&text](size_t& pos, wchar_t end, size_t from, size_t past) {
    const size_t found = text.find(end, from);
    if (found == std::wstring::npos) return false;
    pos = found + past;
    return true;
  };
  for (size_t pos = 0; pos < text.size();) {
    const wchar_t c = text[pos];
    bool hasEnd = true;
    if (c == L'{') {
      hasEnd = skipTo(pos, L'}', pos + 1, 1);
    } else if (c == L'/' && pos + 1 < text.size() && text[pos + 1] == L'/') {
      hasEnd = skipTo(pos, L'\n', pos + 2, 0);
    } else if (c == L'\'') {
      hasEnd = skipTo(pos, L'\'', pos + 1, 1);
    } else {
      if (c >= L'a' && c <= L'z') text[pos] = static_cast<wchar_t>(c - L'a' + L'A');
      ++pos;
    }
    if (!hasEnd) return;
  }
}

bool HasAxisControls(const tag_INDEXINFO& rec) {
  return (rec.type == kTypeIndicator || (rec.options & kOptionDrawLines)) &&
         (rec.drawStyle == kStyleOwnPane || rec.drawStyle == kStyleMainChart);
}

void FillPassword(tag_INDEXINFO& rec, const EditorFields& fields) {
  if (fields.encrypt) {
    rec.flags |= kFlagPassword;
    GetMD5String(WideToGbkStd(fields.password), rec.passwordDigest);
  } else {
    rec.flags &= static_cast<uint16_t>(~kFlagPassword);
  }
}

void FillNames(tag_INDEXINFO& rec, const EditorFields& fields) {
  SetField(rec.name, WideToGbkStd(fields.name));
  SetField(rec.shortcut, WideToGbkStd(fields.shortcut));
  SetField(rec.description, CutGbk(fields.description, kDescriptionBytes));
  // The last item of the combo is the group "other", and so is no selection.
  const bool isOther = fields.groupIndex < 0 || fields.groupIndex >= fields.groupCount - 1;
  rec.groupId = static_cast<uint16_t>(isOther ? kOtherGroupId : fields.groupIndex);
}

void FillBoundsAndRefLines(tag_INDEXINFO& rec, const EditorFields& fields) {
  if (!HasAxisControls(rec)) return;
  rec.dividerCount = 0;
  for (const std::wstring& bound : fields.bounds) {
    if (!bound.empty()) rec.dividers[rec.dividerCount++] = ReadNumber(bound);
  }

  if (fields.formula.find(kRefLineWord) != std::wstring::npos) return;
  rec.refLineCount = 0;
  for (int i = 0; i < kMaxRefLines; ++i) rec.refLines[i] = 0;
  if (fields.refLines.empty() || fields.refLines == kAutoRefLines) return;
  // Values separated by ";", as far as they can be read.
  for (size_t pos = 0; rec.refLineCount < kMaxRefLines; ++pos) {
    const std::optional<double> value = ScanNumber(fields.refLines, pos);
    if (!value) break;
    rec.refLines[rec.refLineCount++] = *value;
    if (pos == fields.refLines.size() || fields.refLines[pos] != L';') break;
  }
}

void AppendWizardLines(std::string& wizard, const tag_INDEXINFO& rec) {
  int n = 0;
  for (const tag_INDEXPARAM& param : ParamsOf(rec)) {
    const std::wstring mark = kWizardMark + std::to_wstring(++n);
    if (wizard.find(WideToGbkStd(mark)) != std::string::npos) continue;
    std::wstring line = L"\n参数" + std::to_wstring(n) + L": " + mark;
    if (param.type == kParamNumber) {
      line += L" (" + ShownNumber(param.number.minimum) + L" -- " +
              ShownNumber(param.number.maximum) + L")";
    }
    wizard += WideToGbkStd(line);
  }
}

std::unique_ptr<tag_ParaSet> CarryParaSet(const tag_INDEXINFO& edited, const tag_ParaSet* old,
                                          const tag_INDEXINFO* stored) {
  std::unique_ptr<tag_ParaSet> set = NewParaSet(edited);
  for (auto& periods : set->slots) {
    for (tag_PARAVALUE& slot : periods) slot.useDefault = 1;
  }
  if (!old || !stored) return set;

  const auto params = ParamsOf(edited);
  const auto before = ParamsOf(*stored);
  for (size_t j = 0; j < params.size(); ++j) {
    const auto same = [&](const tag_INDEXPARAM& was) {
      return FieldText(was.name) == FieldText(params[j].name) && was.type == params[j].type;
    };
    const auto found = std::ranges::find_if(before, same);
    if (found == before.end()) continue;
    const auto& values = old->slots[found - before.begin()];
    std::copy(std::begin(values), std::end(values), set->slots[j]);
  }
  return set;
}

bool MergeReferencedParams(tag_INDEXINFO& rec, const tag_INDEXINFO& referenced,
                           const std::function<bool(const std::string& name)>& overwrite) {
  tag_INDEXINFO merged = rec;
  int count = std::min<int>(merged.paramCount, kMaxParams);
  for (int j = 0; j < count; ++j) {
    SetField(merged.params[j].name, UpperCase(FieldText(merged.params[j].name)));
  }
  for (const tag_INDEXPARAM& param : ParamsOf(referenced)) {
    const std::string name = UpperCase(FieldText(param.name));
    int found = 0;
    while (found < count && FieldText(merged.params[found].name) != name) ++found;
    if (found < count) {
      if (!overwrite(name)) return false;
      merged.params[found] = param;
    } else if (count < kMaxParams) {
      merged.params[count++] = param;
    }
  }
  merged.paramCount = static_cast<uint8_t>(count);
  rec = merged;
  return true;
}

std::wstring JoinTexts(const std::wstring& own, const std::wstring& added) {
  return own.empty() ? added : own + L"\n\n" + added;
}

}  // namespace tovmir::ui
