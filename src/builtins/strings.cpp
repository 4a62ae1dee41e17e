// The string words. Texts are GBK; the words work on their bytes, except where a double-byte
// character must stay whole. Any cell that is not a text reads as the empty text, so no string word
// fails on a number.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/formular.h"
#include "engine/text.h"

namespace tovmir {
namespace {

// NUMTOSTR writes at most this many decimals.
constexpr int kMaxDecimals = 10;

// The longest text of "%.*f" for a finite double: a sign, the 309 digits before the point of the
// largest one, the point and the decimals.
constexpr size_t kLongestNumber =
    1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + kMaxDecimals;

// Elements reads an index outside a series, such as this one, as the last cell: the value of the
// argument.
constexpr int kValueIndex = -1;

// The common course: a scalar from the arguments' values when each of the first `texts` arguments
// is a scalar, otherwise a series with a cell a bar, computed from the elements at that bar by
// `compute(bar, cell)`. Leading empty elements are not skipped: they are the empty text.
template <class Compute>
void EachBar(CFormular& f, _qxresult& result, const FuncArgs& args, int texts, Subtype subtype,
             Compute compute) {
  bool scalar = true;
  for (int index = 0; index < texts; ++index) scalar &= args[index].kind == ResultKind::kScalar;
  if (scalar) {
    result.SetKind(ResultKind::kScalar, subtype);
    return compute(kValueIndex, result.scalar);
  }

  result.SetKind(ResultKind::kSeries, subtype);
  result.Resize(f.m_barCount, f.m_valuePool);
  _qxvalue* const cells = result.cells.data();
  for (const int bar : f.BarsToCompute(f.m_barCount)) compute(bar, cells[bar]);
}

// A word of one text, `compute(text, cell)`.
template <class Compute>
void EachText(CFormular& f, _qxresult& result, const FuncArgs& args, Subtype subtype,
              Compute compute) {
  const Elements s = args[0].View();
  EachBar(f, result, args, 1, subtype,
          [&](int bar, _qxvalue& cell) { compute(std::string_view(s[bar].ToString()), cell); });
}

// A word of two texts, `compute(a, b, cell)`, with NUL-terminated texts.
template <class Compute>
void EachPair(CFormular& f, _qxresult& result, const FuncArgs& args, Compute compute) {
  const Elements a = args[0].View();
  const Elements b = args[1].View();
  EachBar(f, result, args, 2, Subtype::kNumber,
          [&](int bar, _qxvalue& cell) { compute(a[bar].ToString(), b[bar].ToString(), cell); });
}

void SetText(_qxvalue& cell, std::string_view text) { cell.SetString(text.data(), text.size()); }

// Moves the ASCII letters from `first` to `last` by `shift`, on a copy, since the text may be
// shared. The second byte of a double-byte character can look like a letter, so each such
// character is stepped over whole.
void ChangeCase(CFormular& f, _qxresult& result, const FuncArgs& args, char first, char last,
                int shift) {
  std::string copy;
  EachText(f, result, args, Subtype::kText, [&](std::string_view text, _qxvalue& cell) {
    copy.assign(text);
    for (size_t pos = 0; pos < copy.size(); pos += CharLength(copy, pos)) {
      if (copy[pos] >= first && copy[pos] <= last) copy[pos] = static_cast<char>(copy[pos] + shift);
    }
    SetText(cell, copy);
  });
}

// No trailing byte of a double-byte character is below 0x40, so blanks and tabs are always
// characters of their own.
std::string_view WithoutLeading(std::string_view text, std::string_view bytes) {
  const size_t start = text.find_first_not_of(bytes);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view WithoutTrailing(std::string_view text, std::string_view bytes) {
  return text.substr(0, text.find_last_not_of(bytes) + 1);  // npos + 1 is 0
}

// Of MatchLike's GBK: a lead byte followed by a trailing byte forms one character.
bool IsLeadByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x81 && value <= 0xFE;
}

bool IsTrailingByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x40 && value <= 0xFE;
}

// The bytes of the character at `text`, which is not at its end: 1 or 2.
int LikeCharLength(const char* text) {
  return IsLeadByte(text[0]) && IsTrailingByte(text[1]) ? 2 : 1;
}

// Whether the character at `pattern`, of `length` bytes, stands at `text`. Both bytes of a
// double-byte character count, and a text that ends after a lead byte ends there.
bool StartsWith(const char* text, const char* pattern, int length) {
  return text[0] == pattern[0] && (length == 1 || text[1] == pattern[1]);
}

}  // namespace

void CFormular::Func_LOWERSTR(_qxresult& result, const FuncArgs& args) {
  ChangeCase(*this, result, args, 'A', 'Z', 'a' - 'A');
}

void CFormular::Func_UPPERSTR(_qxresult& result, const FuncArgs& args) {
  ChangeCase(*this, result, args, 'a', 'z', 'A' - 'a');
}

// Tabs stay.
void CFormular::Func_TRIM(_qxresult& result, const FuncArgs& args) {
  EachText(*this, result, args, Subtype::kText, [](std::string_view text, _qxvalue& cell) {
    SetText(cell, WithoutLeading(WithoutTrailing(text, " "), " "));
  });
}

void CFormular::Func_LTRIM(_qxresult& result, const FuncArgs& args) {
  EachText(*this, result, args, Subtype::kText, [](std::string_view text, _qxvalue& cell) {
    SetText(cell, WithoutLeading(text, " \t"));
  });
}

void CFormular::Func_RTRIM(_qxresult& result, const FuncArgs& args) {
  EachText(*this, result, args, Subtype::kText, [](std::string_view text, _qxvalue& cell) {
    SetText(cell, WithoutTrailing(text, " "));
  });
}

// By unsigned bytes, so that a double-byte character ranks above every ASCII one.
void CFormular::Func_STRCMP(_qxresult& result, const FuncArgs& args) {
  EachPair(*this, result, args, [](const char* a, const char* b, _qxvalue& cell) {
    const int order = std::strcmp(a, b);
    cell.SetInt((order > 0) - (order < 0));
  });
}

// One start for all bars, from the value of the third argument: 1-based, and at least 1.
void CFormular::Func_STRFIND(_qxresult& result, const FuncArgs& args) {
  const size_t start = std::max(args[2].Value().ToInt(), 1);  // a text or nothing reads as 0
  EachPair(*this, result, args, [start](const char* s, const char* t, _qxvalue& cell) {
    const char* found = start > std::strlen(s) ? nullptr : std::strstr(s + start - 1, t);
    cell.SetInt(found ? static_cast<int32_t>(found - s + 1) : 0);
  });
}

void CFormular::Func_LIKE(_qxresult& result, const FuncArgs& args) {
  EachPair(*this, result, args, [](const char* s, const char* pattern, _qxvalue& cell) {
    cell.SetInt(MatchLike(s, pattern));
  });
}

void CFormular::Func_STRLEN(_qxresult& result, const FuncArgs& args) {
  EachText(*this, result, args, Subtype::kNumber, [](std::string_view text, _qxvalue& cell) {
    cell.SetInt(static_cast<int32_t>(text.size()));
  });
}

// Blanks first are skipped, and the number ends at the first byte that does not fit; without one
// the value is 0.
void CFormular::Func_STRTONUM(_qxresult& result, const FuncArgs& args) {
  EachText(*this, result, args, Subtype::kNumber, [](std::string_view text, _qxvalue& cell) {
    cell.SetDouble(std::strtod(text.data(), nullptr));  // the text ends with its NUL
  });
}

// One count of decimals for all bars, from the value of the second argument. The whole text is
// written, however long: a double near the end of the range has over 300 digits.
void CFormular::Func_NUMTOSTR(_qxresult& result, const FuncArgs& args) {
  const int decimals = std::clamp(args[1].Value().ToInt(), 0, kMaxDecimals);
  const Elements x = args[0].View();
  EachBar(*this, result, args, 1, Subtype::kText, [&](int bar, _qxvalue& cell) {
    const double number = x[bar].ToDouble();
    std::array<char, kLongestNumber + 1> buffer;
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, number);
    if (length < 0) return SetText(cell, "");
    const auto size = static_cast<size_t>(length);
    if (size < buffer.size()) return SetText(cell, {buffer.data(), size});
    // Only a C library that writes more digits than a double has would come here.
    std::string longer(size + 1, '\0');
    std::snprintf(longer.data(), longer.size(), "%.*f", decimals, number);
    SetText(cell, {longer.data(), size});
  });
}

// '?' stands for one byte, and '%' for any bytes up to the first character that equals the one
// after it; no later one is tried when the rest fails. A pattern that matches the beginning of
// the text matches. A character of the pattern that equals the text's is matched before a '%' is
// taken for a wildcard.
int CFormular::MatchLike(const char* text, const char* pattern) {
  while (*pattern != '\0') {
    const int length = LikeCharLength(pattern);
    if (*pattern == '?') {
      if (*text == '\0') return 0;  // no byte is left to stand for
      ++text;
      ++pattern;
    } else if (StartsWith(text, pattern, length)) {
      text += length;
      pattern += length;
    } else if (*pattern == '%') {
      ++pattern;
      while (*pattern == '?') ++pattern;
      if (*pattern == '\0') return 1;
      const int wanted = LikeCharLength(pattern);
      while (*text != '\0' && !StartsWith(text, pattern, wanted)) text += LikeCharLength(text);
      if (*text == '\0') return 0;
    } else {
      return 0;
    }
  }
  return 1;
}

}  // namespace tovmir
