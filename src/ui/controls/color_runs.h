// The colour runs of the self-painted rich edit, and how its text is measured for them: runs count
// bytes of the text's GBK form without carriage returns, the control counts characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovmir::ui {

// 0x00BBGGRR, as the system gives colours.
using RunColor = std::uint32_t;
// Bytes before the first run have no colour of their own: the control's default text colour.
inline constexpr RunColor kNoRunColor = 0xFFFFFFFF;

struct COLORINFO {
  int start;  // byte offset
  RunColor color;
};

// Runs ordered by start; each colours the bytes up to the next run's start, the last one up to the
// end of the text.
class ColorRuns {
 public:
  // Colours the bytes from `from` up to `to`; runs that began inside are gone and the bytes from
  // `to` on keep their colour, except when `from` falls into the last run: then the colour runs to
  // the end of the text. Words coloured from the start of a text cost constant time each.
  void SetColor(int from, int to, RunColor color);

  struct Span {
    int start;
    RunColor color;
    int next;  // the next run's start, -1 after the last run
  };
  // The run that holds the byte; painting asks for increasing bytes in constant time each.
  Span RunAt(int byte) const;

  const std::vector<COLORINFO>& Runs() const { return m_runs; }

 private:
  // The last run that starts at or before `byte`, -1 when none does; `hint` is where the previous
  // search ended.
  int Find(int byte, int& hint) const;

  std::vector<COLORINFO> m_runs;
  int m_setHint = 0;
  mutable int m_paintHint = 0;
};

// The bytes of the first `n` characters in the text's GBK form: one for ASCII and for what GBK
// lacks, two for a character of GBK's own (Chinese, and some Latin letters and signs).
int CharToByte(std::wstring_view text, int n);
// The characters that use up `b` bytes; a negative `b` is given back as it is.
int ByteToChar(std::wstring_view text, int b);

// Where a tab at `column` ends: a tab stop every 3 columns, from column 96 on every 6.
int NextTabColumn(int column);
// The text with its tabs as blanks, starting at `column`, which it advances.
std::wstring ExpandTabs(std::wstring_view text, int& column);

}  // namespace tovmir::ui
