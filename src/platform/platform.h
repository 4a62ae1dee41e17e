// What the library needs of the operating system: win32.cpp in the product, posix.cpp in the native
// build.
#pragma once

#include <string>
#include <string_view>

namespace tovmir {

// Between code page 936 and wide characters, embedded NULs included. What the other side cannot
// express becomes a substitute character; a conversion that the system refuses gives an empty text.
std::wstring GbkToWideStd(std::string_view text);
std::string WideToGbkStd(std::wstring_view text);

// The same, up to the first NUL.
inline std::wstring GbkToWide(const std::string& text) { return GbkToWideStd(text.c_str()); }
inline std::string WideToGbk(const std::wstring& text) { return WideToGbkStd(text.c_str()); }

// The folder of the process's executable, in GBK and without a closing separator.
std::string HostDirectory();

}  // namespace tovmir
