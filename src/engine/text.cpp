#include "engine/text.h"

#include "platform/platform.h"

namespace tovmir {

size_t CharLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x81 || lead == 0xFF || pos + 1 == text.size()) return 1;
  const auto trail = static_cast<unsigned char>(text[pos + 1]);
  return trail >= 0x40 && trail != 0x7F && trail != 0xFF ? 2 : 1;
}

size_t FindChar(std::string_view text, std::string_view any, size_t from) {
  for (size_t pos = from; pos < text.size(); pos += CharLength(text, pos)) {
    if (any.find(text[pos]) != std::string_view::npos) return pos;
  }
  return std::string_view::npos;
}

std::string_view CutText(std::string_view text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size() && end + CharLength(text, end) <= maxBytes) end += CharLength(text, end);
  return text.substr(0, end);
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos)) {
    if (text[pos] >= 'a' && text[pos] <= 'z') upper[pos] = static_cast<char>(text[pos] - 'a' + 'A');
  }
  return upper;
}

std::string FormatText(std::wstring_view pattern, std::initializer_list<std::string_view> args) {
  std::string text = WideToGbkStd(pattern);
  size_t pos = 0;
  for (const std::string_view arg : args) {
    pos = text.find('%', pos);
    if (pos == std::string::npos) break;
    text.replace(pos, 2, arg);
    pos += arg.size();
  }
  return text;
}

}  // namespace tovmir
