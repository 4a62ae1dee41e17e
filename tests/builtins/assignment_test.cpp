#include "support/chart.h"

namespace tovmir {
namespace {

using AssignmentTest = LibraryTest;

TEST_F(AssignmentTest, VariablesAndElements) {
  const std::pair<const char*, Values> kCases[] = {
      {"X:=5; X[2]:=7; R:X;", {5, 7, 5}},
      {"A[1]:=4; A[1+2]:=C; A[0]:=9; A[4]:=9; A['A']:=9; R:A;", {4, kEmpty, 30}},
      {"X:=C; X[1]:=X[2]; X:=X; R:X+C;", {30, 40, 60}},
      {"R:C[1]+C[1.99999999999]/10;", {12, 12, 12}},
      {"R:C[0]+C[9]+C[-1e10];", {90, 90, 90}},
      {"VARIABLE:P:=1,S:=C; P:=C; P[1]:=5; R:P[2]+S;", {40, 50, 60}},
      {"A[1]:='T'; A[2]:=1; R:(A+'!'='T!')+(A[1]+A[1]='TT');", {2, 1, 1}},
      {"X:='T'; X:=C; R:X;", {10, 20, 30}},
  };
  for (const auto& [text, values] : kCases) {
    EXPECT_THAT(Calculate(text, {10, 20, 30}), AreValues(values)) << text;
  }
}

TEST_F(AssignmentTest, AVariableTakesTheLengthOfEachValue) {
  CFormular formula;
  formula.m_barCount = 3;
  _qxresult variable, unused;
  variable.kind = ResultKind::kSeries;
  const auto assign = [&](int subtype, int count) {
    _qxresult value;
    value.SetKind(ResultKind::kSeries, static_cast<Subtype>(subtype));
    value.Resize(count, formula.m_valuePool);
    for (_qxvalue& cell : value.cells.Cells()) cell.SetInt(count);
    FuncArgs args(Id::kAssign);
    args.Add(variable);
    args.Add(value);
    formula.Func_ASSIGN(unused, args);
    return ValuesOf(variable.cells.Cells());
  };

  EXPECT_THAT(assign(0, 5), AreValues(Values(5, 5)));
  EXPECT_THAT(assign(0, 2), AreValues({2, 2, kEmpty}));

  // A drawing record is copied whole in an update too.
  formula.m_curBar = 2;
  EXPECT_THAT(assign(31, 7), AreValues(Values(7, 7)));
  EXPECT_TRUE(variable.IsDrawing());
}

}  // namespace
}  // namespace tovmir
