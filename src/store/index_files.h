// The four indicator files, each in two generations, and the parameter file: what their reader
// (index_loader.cpp) and their writer (index_saver.cpp) share.
#pragma once

#include <string>
#include <string_view>

#include "engine/text.h"
#include "platform/platform.h"

namespace tovmir {

struct IndexFile {
  bool isSystem;
  const char* currentName;  // in the AES container
  const char* oldName;      // in the DES container, or plain in the oldest installations
  const char* tempName;     // in the system directory, while it is written

  // Followed by the version, "01" or "02".
  std::string MagicStem() const { return isSystem ? "QXINXSYS" : "QXINXUSR"; }
};

inline constexpr IndexFile kIndicatorFile = {true, "QxJsIndex2.ids", "QxJsIndex.ids", "nut0.dat"};
inline constexpr IndexFile kConditionFile = {true, "QxTjIndex2.ids", "QxTjIndex.ids", "nut1.dat"};
inline constexpr IndexFile kTradingFile = {true, "QxJyIndex2.ids", "QxJyIndex.ids", "nut2.dat"};
inline constexpr IndexFile kUserFile = {false, "UsrIndex2.ids", "UsrIndex.ids", "usrnut.dat"};

// The user's comes last: a system record has the first claim to a name.
inline constexpr const IndexFile* kIndexFiles[] = {&kIndicatorFile, &kConditionFile, &kTradingFile,
                                                   &kUserFile};

constexpr const char* kParamFileName = "UsrParam.prm";

// A message about a file, which it names without its path.
struct FileMessage {
  const wchar_t* pattern;
  const wchar_t* title = L"警告";
  MessageIcon icon = MessageIcon::kWarning;
  bool topmost = false;

  void Show(std::string_view fileName) const {
    g_showMessage({GbkToWide(FormatText(pattern, {fileName})), title, icon, topmost});
  }
};

}  // namespace tovmir
