// GBK text. The second byte of a character can be a letter, a brace, a bar, a backslash or "@", so
// whatever searches, cuts or changes text steps over whole characters.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tovmir {

// The bytes of the character that begins at `pos`: 1 or 2.
size_t CharLength(std::string_view text, size_t pos);

// The first single-byte character at or after `from` that is one of `any`, or npos.
size_t FindChar(std::string_view text, std::string_view any, size_t from = 0);

// The longest beginning of `text` that has at most `maxBytes` and ends with a whole character.
std::string_view CutText(std::string_view text, size_t maxBytes);

// Changes the ASCII letters only.
std::string UpperCase(std::string_view text);

// The pattern in GBK, with the next argument in place of each %s or %d.
std::string FormatText(std::wstring_view pattern,
                       std::initializer_list<std::string_view> args = {});

inline std::string_view TextOrEmpty(const char* text) { return text ? text : ""; }

// One of a record's three texts, by its pointer and length; empty without a pointer.
inline std::string_view RecordText(const char* text, size_t length) {
  return text ? std::string_view(text, length) : std::string_view();
}

// The text in a record's field, which a file or a host may have left without its NUL.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return {field, std::find(field, field + N, '\0')};
}

// Stores as much of the text as fits before a NUL, and zeroes the rest of the field.
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  text = CutText(text, N - 1);
  std::memmove(field, text.data(), text.size());
  std::memset(field + text.size(), 0, N - text.size());
}

}  // namespace tovmir
