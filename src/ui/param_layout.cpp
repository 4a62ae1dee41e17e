#include "ui/param_layout.h"

#include <algorithm>

#include "engine/text.h"
#include "tovmir/value.h"

namespace tovmir::ui {
namespace {

constexpr std::string_view kMark = "Param#";
// A mark is "Param#" and one digit; from the tenth on, two digits.
constexpr int kShortMarkChars = 7;
constexpr int kLongMarkChars = 8;
constexpr int kFirstLongMark = 10;

// Fills rows one cell at a time, never splitting a double-byte character.
class RowWriter {
 public:
  RowWriter(std::vector<std::string>& rows, int charsPerRow) : m_rows(rows), m_width(charsPerRow) {}

  // Where the next cell goes, once a full row is closed.
  MarkCell Cell() {
    if (Column() >= m_width) NewRow();
    return {static_cast<int>(m_rows.size()), Column()};
  }
  void Put(std::string_view character) {
    // A character that would hang over the row's end goes whole to the next one.
    if (Column() > 0 && Column() + static_cast<int>(character.size()) > m_width) FillRow();
    if (Column() >= m_width) NewRow();
    m_row += character;
  }
  void Blanks(int count) {
    for (int i = 0; i < count; ++i) Put(" ");
  }
  // The rest of this row stays blank.
  void FillRow() { m_row.append(static_cast<size_t>(std::max(m_width - Column(), 0)), ' '); }
  int CellsLeft() { return m_width - Cell().column; }
  void EndLine() {
    if (!m_row.empty()) NewRow();
  }

 private:
  int Column() const { return static_cast<int>(m_row.size()); }
  void NewRow() {
    m_rows.push_back(std::move(m_row));
    m_row.clear();
  }

  std::vector<std::string>& m_rows;
  const int m_width;
  std::string m_row;
};

}  // namespace

WizardLayout LayOutWizard(std::string_view wizard, int charsPerRow, int editCells) {
  WizardLayout layout;
  RowWriter writer(layout.rows, std::max(charsPerRow, 1));
  int marks = 0;
  size_t pos = 0;
  while (pos < wizard.size()) {
    if (wizard[pos] == '\r' || wizard[pos] == '\n') {
      writer.EndLine();
      ++pos;
      continue;
    }
    if (marks < kMaxParams && wizard.substr(pos).starts_with(kMark)) {
      ++marks;
      // The mark's length goes by its place in the text, in whole characters.
      const int length = marks < kFirstLongMark ? kShortMarkChars : kLongMarkChars;
      for (int i = 0; i < length && pos < wizard.size(); ++i) pos += CharLength(wizard, pos);
      if (writer.CellsLeft() < editCells && writer.Cell().column > 0) writer.FillRow();
      layout.marks[marks - 1] = writer.Cell();
      writer.Blanks(editCells);
      continue;
    }
    const size_t length = CharLength(wizard, pos);
    writer.Put(wizard.substr(pos, length));
    pos += length;
  }
  writer.EndLine();
  return layout;
}

double SpinStep(const tag_PARAMRANGE& range) {
  if (range.step != 0) return range.step;
  const double size = range.maximum - range.minimum;
  for (const double step : {1.0, 0.1, 0.01, 0.001}) {
    if (size > step) return step;
  }
  return 0.0001;
}

double StepValue(double value, int delta, const tag_PARAMRANGE& range) {
  const double next = value - delta * SpinStep(range);
  // Within the tolerance of an end the value is that end: 0.2 + 0.1 does not pass a maximum of 0.3.
  if (next - range.maximum >= kTolerance) return range.minimum;
  if (range.minimum - next >= kTolerance) return range.maximum;
  return next;
}

}  // namespace tovmir::ui
