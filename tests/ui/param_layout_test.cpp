// The parameter dialog's rules that need no window: the wizard text's rows and the edits' cells,
// and the arrows' steps.
#include "ui/param_layout.h"

#include <gmock/gmock.h>

#include "platform/platform.h"

namespace tovmir::ui {
namespace {

using testing::ElementsAreArray;

std::string Gbk(const std::wstring& text) { return WideToGbkStd(text); }

// "Param#1" to "Param#n", one after another.
std::string Marks(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "Param#" + std::to_string(k);
  return text;
}

// Parameters 1 to n side by side in row 0, one cell each.
std::vector<MarkCell> InRowZero(int n) {
  std::vector<MarkCell> marks;
  for (int k = 0; k < n; ++k) marks.push_back({0, k});
  return marks;
}

TEST(ParamLayoutTest, LaysOutRowsAndTheCellsOfTheEdits) {
  struct Case {
    const char* what;
    std::string wizard;
    int charsPerRow;
    int editCells;
    std::vector<std::string> rows;
    std::vector<MarkCell> marks;  // of the first parameters; the others keep (0, 0)
  };
  const Case cases[] = {
      {"an edit that fits the row's last cells", "abcdefParam#1", 10, 4, {"abcdef    "}, {{0, 6}}},
      {"an edit with too few cells left goes to the next row",
       "abcdefgParam#1xy",
       10,
       4,
       {"abcdefg   ", "    xy"},
       {{1, 0}}},
      {"lines end at CR or LF, empty lines take no row, rows count over the whole text",
       "a\r\n\r\nbParam#1\nParam#2",
       10,
       2,
       {"a", "b  ", "  "},
       {{1, 1}, {2, 0}}},
      {"marks bind by their order, not by their digits",
       "Param#2 Param#1",
       20,
       2,
       {"     "},
       {{0, 0}, {0, 3}}},
      {"the tenth and later marks have two digits",
       Marks(11) + "x",
       100,
       1,
       {std::string(11, ' ') + "x"},
       InRowZero(11)},
      {"a long mark takes a double-byte character whole",
       Marks(9) + Gbk(L"Param#1中x"),
       100,
       1,
       {std::string(10, ' ') + "x"},
       InRowZero(10)},
      {"marks beyond the sixteenth stay as text",
       Marks(17),
       100,
       1,
       {std::string(16, ' ') + "Param#17"},
       InRowZero(16)},
      {"a double-byte character that would hang over a row's end starts the next",
       Gbk(L"ab中文字"),
       5,
       1,
       {Gbk(L"ab中 "), Gbk(L"文字")},
       {}},
      // The second byte of 丂 is a letter, so counting the bytes that could begin a character
      // does not find where the characters are.
      {"also one whose second byte is a letter",
       Gbk(L"a丂丂"),
       4,
       1,
       {Gbk(L"a丂 "), Gbk(L"丂")},
       {}},
      {"and one after an edit's blanks",
       Gbk(L"中Param#1文"),
       6,
       3,
       {Gbk(L"中    "), Gbk(L"文")},
       {{0, 2}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const WizardLayout layout = LayOutWizard(test.wizard, test.charsPerRow, test.editCells);
    EXPECT_THAT(layout.rows, ElementsAreArray(test.rows));
    std::vector<MarkCell> marks(test.marks);
    marks.resize(kMaxParams);
    for (size_t k = 0; k < marks.size(); ++k) {
      EXPECT_EQ(layout.marks[k], marks[k]) << "parameter " << k + 1;
    }
  }
}

TEST(ParamLayoutTest, StepsByTheParametersOwnStepOrOneChosenByTheRange) {
  struct Case {
    tag_PARAMRANGE range;  // default, minimum, maximum, step
    double step;
  };
  const Case cases[] = {
      {{0, 0, 100, 0}, 1},       {{0, 0, 0.5, 0}, 0.1},      {{0, 0, 0.05, 0}, 0.01},
      {{0, 0, 0.005, 0}, 0.001}, {{0, 0, 0.001, 0}, 0.0001}, {{0, 1, 2, 0}, 0.1},
      {{0, 0, 100, 5}, 5},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(SpinStep(test.range), test.step) << test.range.maximum << " " << test.range.step;
  }
}

TEST(ParamLayoutTest, TheArrowsWrapAroundAtEitherEnd) {
  struct Case {
    tag_PARAMRANGE range;
    double value;
    int delta;  // -1: the upper arrow
    double next;
  };
  const Case cases[] = {
      {{0, 0, 100, 0}, 5, -1, 6},  {{0, 0, 100, 0}, 5, 1, 4},      {{0, 0, 100, 0}, 100, -1, 0},
      {{0, 0, 100, 0}, 0, 1, 100}, {{0, 0, 0.3, 0}, 0.2, -1, 0.3}, {{0, 0, 0.3, 0}, 0.3, -1, 0},
      {{0, 1, 9, 2}, 8, -1, 1},    {{0, 1, 9, 2}, 2, 1, 9},
  };
  for (const Case& test : cases) {
    EXPECT_NEAR(StepValue(test.value, test.delta, test.range), test.next, 1e-12)
        << test.value << " by " << test.delta << " in " << test.range.minimum << ".."
        << test.range.maximum;
  }
}

}  // namespace
}  // namespace tovmir::ui
