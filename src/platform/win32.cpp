#include <windows.h>

#include "platform/platform.h"

namespace tovmir {
namespace {

constexpr UINT kGbkCodePage = 936;

int Length(const auto& text) { return static_cast<int>(text.size()); }

}  // namespace

std::wstring GbkToWideStd(std::string_view text) {
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(
      MultiByteToWideChar(kGbkCodePage, 0, text.data(), Length(text), wide.data(), Length(wide)));
  return wide;
}

std::string WideToGbkStd(std::wstring_view text) {
  std::string gbk(2 * text.size() + 1, '\0');
  gbk.resize(WideCharToMultiByte(kGbkCodePage, 0, text.data(), Length(text), gbk.data(),
                                 Length(gbk), nullptr, nullptr));
  return gbk;
}

std::string HostDirectory() {
  wchar_t buffer[MAX_PATH];
  const std::wstring_view path(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
  return WideToGbkStd(path.substr(0, path.rfind(L'\\')));
}

}  // namespace tovmir
