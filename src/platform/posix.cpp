#include <iconv.h>

#include <cerrno>
#include <filesystem>

#include "platform/platform.h"

namespace tovmir {
namespace {

template <class To, class From>
std::basic_string<To> Convert(const char* to, const char* from, std::basic_string_view<From> text) {
  // A character takes at most two units of either encoding.
  std::basic_string<To> converted(2 * text.size(), To{});
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};

  char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  char* out = reinterpret_cast<char*>(converted.data());
  size_t inLeft = text.size() * sizeof(From);
  size_t outLeft = converted.size() * sizeof(To);
  while (inLeft > 0 && iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) &&
         errno != E2BIG) {
    *reinterpret_cast<To*>(out) = '?';
    in += sizeof(From);
    inLeft -= sizeof(From);
    out += sizeof(To);
    outLeft -= sizeof(To);
  }
  iconv_close(converter);
  converted.resize(converted.size() - outLeft / sizeof(To));
  return converted;
}

}  // namespace

std::wstring GbkToWideStd(std::string_view text) {
  return Convert<wchar_t>("WCHAR_T", "GBK", text);
}

std::string WideToGbkStd(std::wstring_view text) { return Convert<char>("GBK", "WCHAR_T", text); }

std::string HostDirectory() {
  std::error_code ignored;
  const std::string path = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
  return Convert<char>("GBK", "UTF-8", std::string_view(path));
}

}  // namespace tovmir
