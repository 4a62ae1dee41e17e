// The rules of the parameter dialog that need no window: how a parameter wizard's text is laid out
// in rows of character cells with room for an edit at each "Param#" mark, and how the arrows beside
// a number's edit step its value.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tovmir/index_info.h"

namespace tovmir::ui {

// The cell of a text row where a parameter's edit begins.
struct MarkCell {
  int row = 0;
  int column = 0;
  bool operator==(const MarkCell&) const = default;
};

struct WizardLayout {
  // GBK; a double-byte character never spans two rows. Every row but the last of each line of the
  // text is `charsPerRow` bytes long.
  std::vector<std::string> rows;
  // The k-th mark of the text is parameter k's, whatever its digits say; a parameter without a
  // mark keeps cell (0, 0).
  std::array<MarkCell, kMaxParams> marks{};
};

// Lays the text out in rows of `charsPerRow` cells, one byte a cell. Lines end at CR or LF, and
// empty lines take no row. Each of the first 16 marks ("Param#" and one digit, or two from the
// tenth on) gives way to `editCells` blanks, on the next row when fewer cells are left on its own;
// later marks stay as text.
WizardLayout LayOutWizard(std::string_view wizard, int charsPerRow, int editCells);

// The step of a number's arrows: its own, or for a step of 0 one chosen by the size of its range.
double SpinStep(const tag_PARAMRANGE& range);

// The value after `delta` clicks of the arrows, the upper arrow giving a negative delta as the
// up-down control reports it. Past either end of the range it wraps around to the other.
double StepValue(double value, int delta, const tag_PARAMRANGE& range);

}  // namespace tovmir::ui
