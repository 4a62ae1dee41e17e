/*
 * Checks what an output line carries: its draw type, a value for each bar, and the extra values
 * behind some drawings. Chart tests compile formula text and read the lines back. The record test
 * skips compiling and hands numbered cells straight to CaclOutPut.
 */
#include "support/chart.h"

namespace tovmir {
namespace {

using OutputLineTest = LibraryTest;

Values Extra(const _outputdata& line, size_t count) { return ValuesOf({line.extraValues, count}); }

TEST_F(OutputLineTest, ALineWithoutNumbersFails) {
  Chart chart({1, 2});
  ASSERT_TRUE(chart.Calc(
      "A:'TEXT',STICK; IF 0 THEN B:C; D:MA(C,3),AUTOHIDE; E:MA(C,2),AUTOHIDE; F:MA(C,3);"));
  // 255 goes to text, to a branch never run, and to D, whose three-bar average has no value over
  // two bars. F is as empty, but without AUTOHIDE it keeps 0.
  const int kTypes[] = {255, 255, 255, 0, 0};
  for (int line = 0; line < 5; ++line) EXPECT_EQ(chart.out[line].drawType, kTypes[line]) << line;
  EXPECT_THAT(chart.Line(0), AreValues({kEmpty, kEmpty}));
}

TEST_F(OutputLineTest, ACandleStyleCarriesTheBars) {
  Chart chart({5, 7});
  ASSERT_TRUE(chart.Calc("0,KSTICK; 0,BARSTICK;"));
  chart.bars[1].close = 7.5;
  ASSERT_TRUE(chart.Update("0,KSTICK; 0,BARSTICK;"));
  for (const int line : {0, 1}) {
    EXPECT_EQ(chart.out[line].drawType, line == 0 ? 17 : 12);
    EXPECT_THAT(chart.Line(line), AreValues({6, 8}));
    // Extras run field by field, two bars each, with closes last, so the changed close appears in
    // the sixth cell.
    EXPECT_THAT(Extra(chart.out[line], 6), AreValues({1, 1, 4, 6, 5, 7.5}));
    EXPECT_EQ(+chart.out[line].extraCapacity, 106);
  }
}

TEST_F(OutputLineTest, ADrawingRecordSplitsIntoValuesAndExtras) {
  struct Case {
    int subtype;
    uint8_t compiledType;
    int cells;  // numbered from 1
    int drawType;
    Values extra;
    Values values = {1, 2};
  };
  // Over two bars, cells 1 and 2 become values and the rest extras. The type is the subtype less
  // 10, or 1 under NODRAW; PARTLINE's last cell gives way to its style, 5 becoming 30 for DASH.
  const Case kCases[] = {
      {27, kDrawFailed, 8, 17, {3, 4, 5, 6, 7, 8}},                 // DRAWKLINE
      {31, kDrawFailed, 5, 21, {3, 4, 5}},                          // DRAWTEXT
      {31, kDrawNothing, 5, 1, {3, 4, 5}},                          // DRAWTEXT, NODRAW
      {33, kDrawDash, 5, 23, {3, 4, 30}},                           // PARTLINE, DASH
      {33, kDrawNothing, 5, 1, {3, 4, 1}},                          // PARTLINE, NODRAW
      {23, kDrawFailed, 4, 13, {3, 4}, {kEmpty, kEmpty}},           // DRAWBKBMP
      {37, kDrawFailed, 7, 27, {3, 4, 5, 6, 7}, {kEmpty, kEmpty}},  // TEXTOUT
      {34, kDrawFailed, 2, 24, {}},                                 // POLYLINE
  };
  ValuePool pool;
  for (const Case& row : kCases) {
    _qxresult record;
    record.SetKind(ResultKind::kSeries, static_cast<Subtype>(row.subtype));
    record.Resize(row.cells, pool);
    for (int i = 0; i < row.cells; ++i) record.cells[i].SetInt(i + 1);

    CaclOutPut output;
    output.SetCompiledDrawType(row.compiledType);
    output.Collect(record, MakeBars({0, 0}), false, pool);
    EXPECT_EQ(output.line.drawType, row.drawType);
    EXPECT_THAT(ValuesOf(output.Values()), AreValues(row.values));
    EXPECT_THAT(ValuesOf(output.extra.Cells()), AreValues(row.extra));
  }
}

TEST_F(OutputLineTest, AutoFilterDropsRepeatedSignalsOfEachPair) {
  Chart chart({2, 1, 1, 2, 2, 0, 1});
  ASSERT_TRUE(chart.Calc(
      "ENTERLONG:C=1; EXITLONG:C=2; ENTERSHORT:C>0; C=0,FLAGSELLSHORT; R:C=1; AUTOFILTER;"));
  // C=1 also holds on bar 2, counted from 0, but no exit has come since bar 1; the exit on bar 3
  // lets bar 6 through.
  EXPECT_THAT(chart.Line(0), AreValues({0, 1, 0, 0, 0, 0, 1}));
  // The exit on bar 0 stays though no entry precedes it.
  EXPECT_THAT(chart.Line(1), AreValues({1, 0, 0, 1, 0, 0, 0}));
  EXPECT_THAT(chart.Line(2), AreValues({1, 0, 0, 0, 0, 0, 1}));
  EXPECT_THAT(chart.Line(3), AreValues({0, 0, 0, 0, 0, 1, 0}));
  EXPECT_THAT(chart.Line(4), AreValues({0, 1, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace tovmir
