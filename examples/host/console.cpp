/*
 * Converts between UTF-16 and byte strings and writes lines to the standard streams. Narrow
 * encodes for both ToGbk and Print, and ToGbk decodes its result again to find characters that
 * were lost.
 */
#include "console.h"

#include <windows.h>

namespace {

constexpr UINT kGbk = 936;

int Length(const auto& text) { return static_cast<int>(text.size()); }

std::string Narrow(UINT codePage, const std::wstring& text) {
  // UTF-8 needs at most 3 bytes for each UTF-16 unit. The extra byte keeps the buffer from being
  // empty, since a size of 0 asks only for the length.
  std::string bytes(3 * text.size() + 1, '\0');
  bytes.resize(WideCharToMultiByte(codePage, 0, text.data(), Length(text), bytes.data(),
                                   Length(bytes), nullptr, nullptr));
  return bytes;
}

void Print(DWORD stream, const std::wstring& text) {
  const HANDLE handle = GetStdHandle(stream);
  DWORD written = 0;
  // Fails when the stream is not a console.
  if (WriteConsoleW(handle, text.data(), Length(text), &written, nullptr)) return;
  const std::string bytes = Narrow(CP_UTF8, text);
  WriteFile(handle, bytes.data(), Length(bytes), &written, nullptr);
}

}  // namespace

std::wstring FromGbk(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(kGbk, 0, text.data(), Length(text), wide.data(), Length(wide)));
  return wide;
}

std::string ToGbk(const std::wstring& text) {
  std::string gbk = Narrow(kGbk, text);
  if (FromGbk(gbk) != text) throw UserError{L"GBK cannot express every character of " + text};
  return gbk;
}

void PrintLine(const std::wstring& line) { Print(STD_OUTPUT_HANDLE, line + L'\n'); }

void PrintError(const std::wstring& line) { Print(STD_ERROR_HANDLE, line + L'\n'); }
