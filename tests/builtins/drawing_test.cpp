// The drawing functions, as the host receives them: draw type, values and extra values.
#include <cmath>
#include <cstdio>

#include "support/chart.h"

namespace tovmir {
namespace {

using DrawingTest = LibraryTest;

constexpr double E = kEmpty;

// One token a cell: "-" empty, an integer as such, a double always with a point or an exponent,
// a text in single quotes. So a test sees tags as well as values.
std::string Describe(std::span<const _qxvalue> cells) {
  std::string text;
  for (const _qxvalue& cell : cells) {
    if (!text.empty()) text += ' ';
    if (cell.IsInt()) {
      text += std::to_string(cell.ToInt());
    } else if (cell.IsDouble()) {
      char number[32];
      std::snprintf(number, sizeof number, "%g", cell.ToDouble());
      text += number;
      if (std::string_view(number).find_first_of(".e") == std::string_view::npos) text += ".0";
    } else if (cell.IsText()) {
      text += '\'' + std::string(cell.ToString()) + '\'';
    } else {
      text += '-';
    }
  }
  return text;
}

struct Line {
  int drawType;
  std::string values;
  std::string extra;

  bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << line.drawType << " [" << line.values << "] [" << line.extra << "]";
}

// The formula's last line as the host's entry holds it. The entry carries no extra count, so the
// count is the formula object's.
Line HostLine(const Chart& chart) {
  const int index = chart.lineCount - 1;
  const _outputdata& entry = chart.out[index];
  const int extraCount = chart.Formula().m_outputs[index].extra.size();
  return {entry.drawType, Describe({entry.values, static_cast<size_t>(entry.valueCount)}),
          Describe({entry.extraValues, static_cast<size_t>(extraCount)})};
}

std::string Formula(const std::string& drawing) { return "X:=C/V; N:=O; " + drawing + ";"; }

// Calculates the drawing over closes `x` (X:=C/V, empty where kEmpty) and opens `n` (N:=O).
Line Draw(const std::string& drawing, const Values& x, const Values& n = {}) {
  Chart chart(x);
  for (size_t bar = 0; bar < n.size(); ++bar) chart.bars[bar].open = n[bar];
  if (!chart.Calc(Formula(drawing))) {
    ADD_FAILURE() << "does not compile at " << chart.Formula().m_error.pos << ": " << drawing;
    return {};
  }
  return HostLine(chart);
}

// Makes each bar in turn the last one, calculated first with another close, and expects an update
// that brings the true close to give what a full calculation of the same bars gives.
void ExpectUpdatesAsFull(const std::string& drawing, const Values& x, const Values& n = {}) {
  SCOPED_TRACE(drawing);
  const std::string text = Formula(drawing);
  Chart chart(x);
  for (size_t bar = 0; bar < n.size(); ++bar) chart.bars[bar].open = n[bar];
  const std::vector<tag_HISDAT> bars = chart.bars;
  for (int last = 0; last < std::ssize(bars); ++last) {
    chart.bars.assign(bars.begin(), bars.begin() + last + 1);
    Chart full(Values{});
    full.bars = chart.bars;
    ASSERT_TRUE(full.Calc(text));

    chart.bars[last].close += last % 2 ? 100 : -100;
    ASSERT_TRUE(chart.Calc(text));
    chart.bars[last] = bars[last];
    ASSERT_TRUE(chart.Update(text));
    EXPECT_EQ(HostLine(chart), HostLine(full)) << "after an update of bar " << last;
  }
}

struct DrawingCase {
  const char* drawing;
  Line expected;
  Values x = {1, 3, E, 4};
  Values n = {};
};

void CheckDrawingCases(std::span<const DrawingCase> cases) {
  for (const DrawingCase& row : cases) {
    EXPECT_EQ(Draw(row.drawing, row.x, row.n), row.expected) << row.drawing;
    ExpectUpdatesAsFull(row.drawing, row.x, row.n);
  }
}

// Over the closes 1, 3, (none), 4: X is 1.0, 3.0, empty, 4.0 and X>2 holds at bars 1 and 3. The
// bars' highs are close + 1, their lows close - 1, their opens 1.
TEST_F(DrawingTest, ConditionalPlanesHoldTheArgumentsWhereTheConditionIsTrue) {
  const DrawingCase kCases[] = {
      {"DRAWTEXT(X>2,X,'A')", {21, "- 3.0 - 4.0", "- 'A' - 'A' 0"}},
      {"DRAWTEXT(X>2,X,IFS(X>3,'B','C'),7)", {21, "- 3.0 - 4.0", "- 'C' - 'B' 7"}},
      {"DRAWTEXT(X>50,X,'A')", {21, "- - - -", "- - - - 0"}},
      {"DRAWBMP(X>2,X,'B.BMP')", {14, "- 3.0 - 4.0", "'B.BMP' 0"}},
      {"DRAWICON(X>2,X,5,6)", {16, "- 3.0 - 4.0", "5 6"}},
      {"DRAWNUMBER(X>2,X,X*2,3)", {19, "- 3.0 - 4.0", "- 6.0 - 8.0 3"}},
      {"DRAWSL(X>2,X,0.5,10,0)", {20, "- 3.0 - 4.0", "- 0.5 - 0.5 10 0"}},
      {"STICKLINE(X>2,X,0,2,1)", {25, "- 3.0 - 4.0", "- 0 - 0 2 1"}},
      {"POLYLINE(X>2,X)", {24, "- 3.0 - 4.0", ""}},
      {"DRAWKLINEEX(X>2,H,O,L,C)", {17, "- 4.0 - 5.0", "- 1.0 - 1.0 - 2.0 - 3.0 - 3.0 - 4.0"}},
      {"VERTLINE(X>2)", {26, "- 1 - 1", "0"}},
      {"VERTLINE(X-1,'V')", {26, "- 2.0 - 3.0", "'V'"}},
  };
  CheckDrawingCases(kCases);
}

TEST_F(DrawingTest, CandlesAndRegionsCopyEveryBar) {
  const DrawingCase kCases[] = {
      {"DRAWKLINE(H,O,L,C)",
       {17, "2.0 4.0 1.0 5.0", "1.0 1.0 1.0 1.0 0.0 2.0 -1.0 3.0 1.0 3.0 0.0 4.0"}},
      {"DRAWBARLINE(H,O,L,C)",
       {12, "2.0 4.0 1.0 5.0", "1.0 1.0 1.0 1.0 0.0 2.0 -1.0 3.0 1.0 3.0 0.0 4.0"}},
      {"DRAWRGNGBK(C>2,255,'G')", {28, "0 1 0 1", "255 'G'"}},
      {"FILLRGN(X>2,H,L)", {22, "- -1 - -1", "2.0 4.0 1.0 5.0 0.0 2.0 -1.0 3.0"}},
      // A part-line's last extra value is the line's style: none, or DASH.
      {"PARTLINE(X>2,X)", {23, "1.0 3.0 - 4.0", "- -1 - -1 255"}},
      {"PARTLINE(X>2,X),DASH", {23, "1.0 3.0 - 4.0", "- -1 - -1 30"}},
      {"PARTLINE(X>2,'P')", {23, "'P' 'P' 'P' 'P'", "- -1 - -1 255"}},
  };
  CheckDrawingCases(kCases);
}

TEST_F(DrawingTest, ColourPairsTakeTheFirstThatHolds) {
  const DrawingCase kCases[] = {
      // At bar 1 the second and third pairs hold; at bar 2 none does.
      {"PARTLINE2(X,X>3,255,X>2,65280,X>0,1)", {23, "1.0 3.0 - 4.0", "1 65280 - 255 255"}},
      {"FILLRGN2(H,L,X>3,255,X>2,65280)",
       {22, "- 65280 - 255", "2.0 4.0 1.0 5.0 0.0 2.0 -1.0 3.0"}},
      // The colour is the argument's last value, the same for every bar, and so an update of the
      // last bar recolours them all.
      {"FILLRGN2(H,L,X>0,X*10,X>2,6)",
       {22, "40.0 40.0 - 40.0", "2.0 4.0 1.0 5.0 0.0 2.0 -1.0 3.0"}},
      // A last argument without a colour is no pair.
      {"FILLRGN2(H,L,X>2,255,X>0)", {22, "- 255 - 255", "2.0 4.0 1.0 5.0 0.0 2.0 -1.0 3.0"}},
  };
  CheckDrawingCases(kCases);
}

TEST_F(DrawingTest, SingleValuesTakeTheArgumentsLastValues) {
  const DrawingCase kCases[] = {
      {"DRAWBKBMP(X>2,'B.BMP')", {13, "- - - -", "1 'B.BMP'"}},
      {"DRAWBKBMP(X>5,'B.BMP')", {13, "- - - -", "0 'B.BMP'"}},
      {"DRAWGBK(X>2,255)", {15, "- - - -", "1 255 - 0"}},
      {"DRAWGBK(X,2,3,4)", {15, "- - - -", "4.0 2 3 4"}},
      {"TEXTOUT(X>2,'T')", {27, "- - - -", "1 'T' 0 0.5 0.5"}},
      {"TEXTOUT(X>2,'T',4,5)", {27, "- - - -", "1 'T' 4 5 0.5"}},
      {"TEXTOUT(X>2,'T',1,2,3)", {27, "- - - -", "1 'T' 1 2 3"}},
  };
  CheckDrawingCases(kCases);
}

TEST_F(DrawingTest, SegmentsRunFromAStartToTheNextEnd) {
  // Starts hold at bars 2, 3 and 5, ends at 4 and 7; the start at bar 3 falls within a segment.
  const Values n = {0, 0, 1, 1, 2, 1, 0, 2};
  const DrawingCase kCases[] = {
      {"DRAWLINE(N=1,X,N=2,-X)",
       {18, "- - 3.0 - -5.0 6.0 - -8.0", "0"},
       {1, 2, 3, 4, 5, 6, 7, 8},
       n},
      {"DRAWLINE(N=1,X,N=2,X,'S')",
       {18, "- - 3.0 - - 6.0 - -", "'S'"},
       {1, 2, 3, E, E, 6, 7, E},
       n},
      // An update may turn a start or an end of the last bar false again.
      {"DRAWLINE(X>50,X,X<-50,X)", {18, "- - - -", "0"}, {1, 2, 3, 4}},
      {"DRAWLINE(X>0,X,X<-50,X)", {18, "1.0 - - -", "0"}, {1, 2, 3, 4}},
  };
  CheckDrawingCases(kCases);
}

TEST_F(DrawingTest, TextOrMissingArgumentsGiveNoRecord) {
  for (const char* drawing :
       {"DRAWTEXT('A',X,'B')", "DRAWTEXT(X>2,'A','B')", "DRAWKLINE(H,'O',L,C)",
        "DRAWNUMBER(X>2,X,'3',1)", "FILLRGN2(H,L,X>2)", "FILLRGN2(H,L,X>2,'RED')",
        "PARTLINE2(X,X>2)", "POLYLINE(X>2,'P')", "VERTLINE('V')", "TEXTOUT('T','T')",
        "DRAWLINE(X>2,X,X<2,'A')", "DRAWRGNGBK('A',1,2)"}) {
    EXPECT_EQ(Draw(drawing, {1, 3, E, 4}), (Line{255, "- - - -", ""})) << drawing;
  }
}

// Every drawing over no bars, one bar and bars without any value, in full and in an update.
TEST_F(DrawingTest, FewOrEmptyBarsDoNoHarm) {
  const char* const kDrawings[] = {
      "DRAWTEXT(X>2,X,'A')",   "DRAWBARLINE(X,X,X,X)",   "DRAWBKBMP(X,'B')",
      "DRAWBMP(X,X,'B',1)",    "DRAWGBK(X,X)",           "DRAWICON(X,X,1)",
      "DRAWKLINE(X,X,X,X)",    "DRAWKLINEEX(X,X,X,X,X)", "DRAWLINE(X,X,X,X,1)",
      "DRAWNUMBER(X,X,X,1)",   "DRAWSL(X,X,X,1,2)",      "FILLRGN(X,X,X)",
      "FILLRGN2(X,X,X,1,X,2)", "PARTLINE(X,X)",          "PARTLINE2(X,X,1,X,2,X)",
      "POLYLINE(X,X)",         "STICKLINE(X,X,X,1,2)",   "VERTLINE(X)",
      "TEXTOUT(X,'T',1,2,3)",  "DRAWRGNGBK(X,1,2)",
  };
  for (const char* drawing : kDrawings) {
    SCOPED_TRACE(drawing);
    for (const Values& x : {Values{}, Values{5}, Values{E, E, E}}) {
      Chart chart(x);
      ASSERT_TRUE(chart.Calc(Formula(drawing)));
      ASSERT_TRUE(chart.Update(Formula(drawing)));
      EXPECT_EQ(chart.out[0].valueCount, std::ssize(x));
      if (x.empty()) {
        EXPECT_EQ(chart.out[0].drawType, kDrawFailed);
      }
    }
    ExpectUpdatesAsFull(drawing, {E, E, E});
    ExpectUpdatesAsFull(drawing, {5});
  }
}

}  // namespace
}  // namespace tovmir
