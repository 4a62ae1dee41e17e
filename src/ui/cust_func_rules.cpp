/*
 * Builds formula source in GBK from the header and body, and turns what the parser finds in it
 * into caret positions, colours and a record. The parser counts bytes of the whole source, the
 * editors their own text; FunctionText::bodyStart links the two. CheckHeaderNames belongs before
 * FillCompiled, whose record has names and parameters of limited size. The functions keep no state
 * between calls.
 */
#include "ui/cust_func_rules.h"

#include <algorithm>

#include "engine/formular.h"
#include "store/validation.h"

namespace tovmir::ui {
namespace {

constexpr std::wstring_view kFunctionWord = L"FUNCTION ";
constexpr std::wstring_view kEndFunction = L"\r\nEND_FUNCTION";
constexpr std::wstring_view kTestOutput = L"\r\n100";
constexpr std::wstring_view kNoHeader = L"##";
constexpr std::wstring_view kBlanks = L" \t\r\n";
constexpr std::wstring_view kArrayWord = L"ARRAY ";

FunctionText BuildText(std::wstring_view header, std::wstring_view body, std::wstring_view tail) {
  const bool isBlank = header.find_first_not_of(kBlanks) == std::wstring_view::npos;
  std::wstring firstLine(kFunctionWord);
  // A blank header is replaced, so that a word still stands where the name belongs.
  firstLine += isBlank ? kNoHeader : header;
  firstLine += L"\r\n";
  FunctionText text;
  text.gbk = WideToGbkStd(firstLine);
  // Measured after the conversion, because a Chinese character takes two bytes. The header F(A)
  // gives 9 + 4 + 2 = 15.
  text.bodyStart = static_cast<int>(text.gbk.size());
  text.gbk += WideToGbkStd(std::wstring(body) + std::wstring(kEndFunction) + std::wstring(tail));
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a quoted text that opens at `open`: behind its closing quote, or at the line feed or
// the end where it stays open.
size_t QuoteEnd(std::string_view text, size_t open, bool& isClosed) {
  const char quote = text[open];
  size_t at = open + 1;
  while (at < text.size() && text[at] != quote && text[at] != '\n') at += CharLength(text, at);
  // The loop also stops at a line feed and at the end of the text, and neither closes the quote.
  // For 'ab' the result is 4; with a line feed in place of the second quote it is 3, so the line
  // feed is left to the caller.
  isClosed = at < text.size() && text[at] == quote;
  return isClosed ? at + 1 : at;
}

// Behind the first of `closing` after `from`, or the end of the text.
size_t ThroughChar(std::string_view text, size_t from, char closing) {
  const size_t at = FindChar(text, std::string_view(&closing, 1), from);
  // A comment that is never closed thus runs to the end of the text.
  return at == std::string_view::npos ? text.size() : at + 1;
}

// By the kind of the token, as CFormular::GetWordClass gives it.
uint32_t KindColor(int kind, uint32_t defaultColor) {
  switch (static_cast<TokenKind>(kind)) {
    case TokenKind::kFunction:
      return 0x000080;
    case TokenKind::kVariable:
      return 0xFF0000;
    case TokenKind::kParameter:
      return 0xFF8080;
    case TokenKind::kKeyword:
      return 0xFF00FF;
    case TokenKind::kUserFunction:
      return 0x4080FF;
    default:
      return defaultColor;
  }
}

std::wstring TooLong(std::wstring_view what, size_t maxBytes) {
  return std::wstring(what) + L"超过最大限制" + std::to_wstring(maxBytes) + L"个字节";
}

}  // namespace

std::string HeaderText(std::wstring_view header) {
  // Closed right behind the header, so that the declaration can be parsed without a body.
  return WideToGbkStd(std::wstring(kFunctionWord) + std::wstring(header) +
                      std::wstring(kEndFunction));
}

FunctionText WholeText(std::wstring_view header, std::wstring_view body) {
  return BuildText(header, body, L"");
}

FunctionText TestText(std::wstring_view header, std::wstring_view body) {
  return BuildText(header, body, kTestOutput);
}

int CharPosition(std::string_view gbk, int bytes) {
  // An error may lie before or behind this text; the caret then goes to its start or its end.
  const size_t count = static_cast<size_t>(std::clamp(bytes, 0, static_cast<int>(gbk.size())));
  std::string before(CutText(gbk, count));
  // The editor counts a line break as one character. In "中\r\nAB", 5 bytes reach behind the A and
  // give position 3.
  std::erase(before, '\r');
  return static_cast<int>(GbkToWideStd(before).size());
}

std::wstring RebuildHeader(const qxcustfuncinfo& info) {
  std::wstring header = GbkToWideStd(FieldText(info.name)) + L"(";
  // A stored count larger than the arrays must not lead the loop past their end.
  const size_t count = std::min<size_t>(info.paramCount, kMaxAddedFunctionArgs);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) header += L", ";
    // Only arrays carry a word for their type: an array X and a number N of a function MYF give
    // MYF(ARRAY X, N).
    if (info.paramTypes[i] == ArgType::kArray) header += kArrayWord;
    header += GbkToWideStd(FieldText(info.paramNames[i]));
  }
  return header + L")";
}

std::wstring CheckHeaderNames(const qxfunction& function) {
  // The parsed names are GBK, so size() counts bytes, as the limits do. A name of exactly the
  // limit passes.
  if (function.m_name.size() > kFunctionNameBytes) return TooLong(L"函数名", kFunctionNameBytes);
  for (const qxfunction::Param& param : function.m_params) {
    if (param.name.size() > kParamNameBytes) return TooLong(L"参数名", kParamNameBytes);
  }
  return {};
}

std::wstring CheckPluginNames(const std::wstring& module, const std::wstring& function) {
  // Converted first, as the limits count GBK bytes and not characters.
  const std::string moduleGbk = WideToGbkStd(module);
  const std::string functionGbk = WideToGbkStd(function);
  if (moduleGbk.size() > kModuleNameBytes) return TooLong(L"模块名", kModuleNameBytes);
  if (functionGbk.size() > kPluginFunctionBytes) return TooLong(L"函数名", kPluginFunctionBytes);
  // Both become parts of paths: the library's and that of its description file.
  if (!IsPlainFileName(moduleGbk) || !IsPlainFileName(functionGbk)) {
    return L"模块名和函数名不能含有\\、/或:";
  }
  return {};
}

void FillCompiled(qxcustfuncinfo& info, const qxfunction& function) {
  SetField(info.name, function.m_name);
  const size_t count = std::min(function.m_params.size(), kMaxAddedFunctionArgs);
  info.paramCount = static_cast<uint32_t>(count);
  // Goes through all places, not just those in use: after a function with three parameters, one
  // with a single parameter would otherwise keep two old names.
  for (size_t i = 0; i < kMaxAddedFunctionArgs; ++i) {
    const bool isParam = i < count;
    SetField(info.paramNames[i], isParam ? function.m_params[i].name : "");
    const bool isArray = isParam && function.m_params[i].type == ResultKind::kSeries;
    info.paramTypes[i] = !isParam ? ArgType{} : isArray ? ArgType::kArray : ArgType::kNumber;
  }
  // The cast relies on both enumerations giving the same numbers to the same kinds.
  info.resultType = static_cast<ResultType>(function.m_resultKind);
}

std::vector<ColorSpan> SyntaxColors(std::string_view gbk, const CFormular& parsed, int place,
                                    uint32_t defaultColor) {
  std::vector<ColorSpan> spans;
  const auto paint = [&spans](size_t from, size_t to, uint32_t color) {
    // Each piece starts where the last one ended, so pieces of one colour can be joined by moving
    // the end. A line "//x" with its line feed and a following {y} make one span from 0 to 7.
    if (!spans.empty() && spans.back().color == color) {
      spans.back().to = static_cast<int>(to);
    } else {
      spans.push_back({static_cast<int>(from), static_cast<int>(to), color});
    }
  };

  for (size_t at = 0; at < gbk.size();) {
    const char c = gbk[at];
    size_t end = at + CharLength(gbk, at);
    uint32_t color = defaultColor;
    if (c == '{') {
      end = ThroughChar(gbk, at + 1, '}');
      color = kCommentColor;
    } else if (gbk.substr(at, 2) == "//") {
      end = ThroughChar(gbk, at + 2, '\n');
      color = kCommentColor;
    } else if (c == '"' || c == '\'') {
      bool isClosed = false;
      end = QuoteEnd(gbk, at, isClosed);
      // While a quote is still open, its text keeps the default colour.
      if (isClosed) color = c == '"' ? kReferenceColor : kStringColor;
    } else if (GetCharType(static_cast<unsigned char>(c)) == CharType::kLetter) {
      while (end < gbk.size() &&
             (GetCharType(static_cast<unsigned char>(gbk[end])) == CharType::kLetter ||
              IsDigit(gbk[end]))) {
        end += CharLength(gbk, end);
      }
      // The parser wants the place in its own text: with the body at byte 15, a word at byte 4 of
      // the editor is asked for at 19.
      const int kind = parsed.GetWordClass(gbk.substr(at, end - at), place + static_cast<int>(at));
      color = KindColor(kind, defaultColor);
    }
    paint(at, end, color);
    at = end;
  }
  return spans;
}

}  // namespace tovmir::ui
