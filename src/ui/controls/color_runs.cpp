#include "ui/controls/color_runs.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace tovmir::ui {
namespace {

// Past this many steps from the remembered run a search halves instead.
constexpr int kHintSteps = 8;
constexpr int kTabColumns = 3;
constexpr int kWideTabColumns = 6;
constexpr int kWideTabsFrom = 96;

// The bytes of a character in the GBK form of a text. Of the characters below U+0100, code page 936
// has some (the degree sign, the multiplication sign) in two bytes; what it lacks becomes one
// substitute byte. Above them, the characters of a formula are Chinese, in two bytes.
int CharBytes(wchar_t c) {
  constexpr wchar_t kFirstLatin = 0x80;
  constexpr wchar_t kAfterLatin = 0x100;
  static const std::array<uint8_t, kAfterLatin - kFirstLatin> latinBytes = [] {
    std::array<uint8_t, kAfterLatin - kFirstLatin> bytes;
    for (wchar_t latin = kFirstLatin; latin < kAfterLatin; ++latin) {
      bytes[latin - kFirstLatin] = WideToGbkStd(std::wstring(1, latin)).size() == 2 ? 2 : 1;
    }
    return bytes;
  }();
  if (c < kFirstLatin) return 1;
  return c < kAfterLatin ? latinBytes[c - kFirstLatin] : 2;
}

}  // namespace

int ColorRuns::Find(int byte, int& hint) const {
  const int size = static_cast<int>(m_runs.size());
  if (size == 0 || m_runs[0].start > byte) return hint = 0, -1;
  if (hint < 0 || hint >= size || m_runs[hint].start > byte) hint = 0;
  for (int steps = 0; hint + 1 < size && m_runs[hint + 1].start <= byte; ++steps) {
    if (steps == kHintSteps) {
      const auto after =
          std::upper_bound(m_runs.begin() + hint, m_runs.end(), byte,
                           [](int b, const COLORINFO& run) { return b < run.start; });
      hint = static_cast<int>(after - m_runs.begin()) - 1;
      break;
    }
    ++hint;
  }
  return hint;
}

void ColorRuns::SetColor(int from, int to, RunColor color) {
  if (to <= from) return;
  if (m_runs.empty()) {
    m_runs.push_back({from, color});
    m_setHint = 0;
    return;
  }
  const int holder = Find(from, m_setHint);
  const int size = static_cast<int>(m_runs.size());
  if (holder == size - 1) {
    // The last run: the colour goes on to the end of the text, until a later word ends it.
    COLORINFO& last = m_runs[holder];
    if (last.color == color) return;
    if (last.start == from) {
      last.color = color;
    } else {
      m_runs.push_back({from, color});
      m_setHint = holder + 1;
    }
    return;
  }

  // Runs [first, end) begin inside the range.
  const int first = holder >= 0 && m_runs[holder].start == from ? holder : holder + 1;
  int end = first;
  while (end < size && m_runs[end].start < to) ++end;
  const RunColor atTo = end > 0 ? m_runs[end - 1].color : kNoRunColor;
  const bool runAtTo = end < size && m_runs[end].start == to;
  const RunColor beforeFrom = first > 0 ? m_runs[first - 1].color : kNoRunColor;

  int next = first;  // where the runs after the range go on
  if (first < end && (m_runs[first].start == from || beforeFrom != color)) {
    m_runs[first] = {from, color};
    m_runs.erase(m_runs.begin() + first + 1, m_runs.begin() + end);
    next = first + 1;
  } else if (beforeFrom != color) {
    m_runs.insert(m_runs.begin() + first, {from, color});
    next = first + 1;
  } else {
    m_runs.erase(m_runs.begin() + first, m_runs.begin() + end);
  }
  if (!runAtTo && atTo != color) m_runs.insert(m_runs.begin() + next, {to, atTo});
  m_setHint = std::max(next - 1, 0);
}

ColorRuns::Span ColorRuns::RunAt(int byte) const {
  const int index = Find(byte, m_paintHint);
  const int size = static_cast<int>(m_runs.size());
  if (index < 0) return {0, kNoRunColor, size ? m_runs[0].start : -1};
  return {m_runs[index].start, m_runs[index].color,
          index + 1 < size ? m_runs[index + 1].start : -1};
}

int CharToByte(std::wstring_view text, int n) {
  int bytes = 0;
  const int count = std::clamp(n, 0, static_cast<int>(text.size()));
  for (int i = 0; i < count; ++i) bytes += CharBytes(text[i]);
  return bytes;
}

int ByteToChar(std::wstring_view text, int b) {
  if (b < 0) return b;
  int chars = 0;
  for (int used = 0; chars < static_cast<int>(text.size()) && used < b; ++chars) {
    used += CharBytes(text[chars]);
  }
  return chars;
}

int NextTabColumn(int column) {
  const int step = column < kWideTabsFrom ? kTabColumns : kWideTabColumns;
  return (column / step + 1) * step;
}

std::wstring ExpandTabs(std::wstring_view text, int& column) {
  std::wstring shown;
  shown.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'\t') {
      const int end = NextTabColumn(column);
      shown.append(end - column, L' ');
      column = end;
    } else {
      shown += c;
      ++column;
    }
  }
  return shown;
}

}  // namespace tovmir::ui
