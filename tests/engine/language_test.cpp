// Operators, statements and functions, from text to values.
#include <algorithm>
#include <cmath>

#include "support/series_cases.h"

namespace tovmir {
namespace {

using LanguageTest = LibraryTest;

// Programs whose last line has one value on all bars. The closes are 1, 2 and 3.
void CheckPrograms(std::initializer_list<std::pair<const char*, double>> cases) {
  for (const auto& [text, value] : cases) {
    EXPECT_THAT(Calculate(text), AreValues(Values(3, value))) << text;
  }
}

TEST_F(LanguageTest, OperatorsBindAndCompute) {
  CheckPrograms({
      {"10-4-3", 3},
      {"2+3*4", 14},
      {"((2+3))*4", 20},
      {"8/4/2*7/2", 3.5},
      {"-(1+1)*3", -6},
      {"2*-C[2]+(+C[3])", -1},
      {"1+2>2 AND 1", 1},
      {"1 OR 1 AND 0", 1},
      {"1 OR 1 XOR 1", 0},
      {"3>2>1", 0},
      {"7/0.000000001", kEmpty},
      {"65536*65536", 0},
      {"65536.0*65536", 4294967296},
      {"0.1+0.2=0.3", 1},
      {"'AB'+'CD'='ABCD'", 1},
      {"'AB'+1='AB'", 1},
      {"'AB'<'B'", 1},
      {"'A'*2", kEmpty},
      {"-'A'=DRAWNULL", 1},
      {"CLOSE()-C", 0},
      {"X:C+LINETHICK2;", kEmpty},
      {"X:5 LINETHICK2;", 5},
  });
}

TEST_F(LanguageTest, OperatorsTreatEmptyCells) {
  const Values x = {kEmpty, 0, 2, 3};
  const SeriesCase kCases[] = {
      {"X+1", x, {kEmpty, 1, 3, 4}},
      {"-X", x, {kEmpty, 0, -2, -3}},
      {"+X", x, x},
      {"6/X", x, {kEmpty, kEmpty, 3, 2}},
      // Without an empty cell, and with a divisor within the tolerance of 0.
      {"X/(X-2)", {4, 2.0000000001, 1, 6}, {2, kEmpty, -1, 1.5}},
      {"2/X", {4, 1e-9, -2}, {0.5, kEmpty, -1}},
      {"X/2", {3, 5}, {1.5, 2.5}},
      {"X>2", x, {kEmpty, 0, 0, 1}},
      {"X>=2", x, {kEmpty, 0, 1, 1}},
      {"X<2", x, {kEmpty, 1, 0, 0}},
      {"X<=2", x, {kEmpty, 1, 1, 0}},
      {"X=2", x, {0, 0, 1, 0}},
      {"X=DRAWNULL", x, {1, 0, 0, 0}},
      {"X<>DRAWNULL", x, {0, 1, 1, 1}},
      {"X AND 1", x, {kEmpty, 0, 1, 1}},
      {"X OR 0", x, {0, 0, 1, 1}},
      {"X OR DRAWNULL", x, {kEmpty, 0, 1, 1}},
      {"X XOR 1", x, {1, 1, 0, 0}},
  };
  CheckSeriesCases(kCases);
}

// A call or an operation written twice in an expression is computed once: the second takes the
// first's result, in full and in updates, and only a whole match counts.
TEST_F(LanguageTest, RepeatedCallsAgreeWithTheirFirst) {
  const Values x = {1, 3, 5, 7};
  const SeriesCase kCases[] = {
      {"(MA(X,2)+1)*(MA(X,2)+1)+MA(X,2)", x, {kEmpty, 11, 29, 55}},
      {"SMA(X,3,1)-SMA(X,3,1)*2", x, {kEmpty, kEmpty, -25.0 / 9, -113.0 / 27}},
      {"MA(X,2)+MA(X,3)", x, {kEmpty, kEmpty, 7, 11}},
      {"(X*2+1)/(X*2+1)-(X*2+1)", x, {-2, -6, -10, -14}},
      {"('A'+'B'='A'+'B')+('A'+'B'='A'+'C')*2", x, {1, 1, 1, 1}},
      {"HHV(X,2)-HHV(X,2.5)+HHV(-X,2)", x, {-1, -1, -3, -5}},
  };
  CheckSeriesCases(kCases);
}

// The main program's unconditional statements share their calls that name no variable, as BOLL's
// two 2*STD(CLOSE,20). A call in an IF, a loop or a function is not shared, nor one that names a
// variable, which a later statement may have given another value.
TEST_F(LanguageTest, LaterStatementsTakeTheCallsOfEarlierOnes) {
  const Values closes = {1, 3, 5, 7};
  const std::pair<const char*, Values> kCases[] = {
      {"IF DATACOUNT>100 THEN A:=MA(C,2); B:MA(C,2);", {kEmpty, 2, 4, 6}},
      {"IF DATACOUNT>100 THEN BEGIN A:=MA(C,2); END; B:MA(C,2);", {kEmpty, 2, 4, 6}},
      {"FOR I:=1 TO 3 DO A:=MA(C,2)*I; B:MA(C,2);", {kEmpty, 2, 4, 6}},
      {"A:=C; M:MA(A,2); A:=O; B:MA(A,2);", {kEmpty, 1, 1, 1}},
      // The assignment of the first leaves its cells where the second finds them.
      {"A:C+1; B:(C+1)*2;", {4, 8, 12, 16}},
      {"FUNCTION F(Y) S:=MA(C,2); RETURN S; END_FUNCTION M:0; B:MA(C,2)+0*F(1);",
       {kEmpty, 2, 4, 6}},
  };
  for (const auto& [text, expected] : kCases) {
    Chart chart(closes);
    ASSERT_TRUE(chart.Calc(text)) << text << " at " << chart.Formula().m_error.pos;
    EXPECT_THAT(chart.Line(chart.lineCount - 1), AreValues(expected)) << text;
  }

  // The sample spreads of 1, 2, 4 and of 2, 4, 7, twice.
  const Values spread = {kEmpty, kEmpty, 2 * std::sqrt(21.0 / 9), 2 * std::sqrt(57.0 / 9)};
  CheckFullAndUpdates("A:2*STD(C,3); B:2*STD(C,3)+1;", {1, 2, 4, 7}, {}, 0,
                      [&spread](const Chart& chart, int bars) {
                        const Values expected(spread.begin(), spread.begin() + bars);
                        EXPECT_THAT(chart.Line(0), AreValues(expected));
                        Values plusOne = expected;
                        for (double& value : plusOne) value = value == kEmpty ? kEmpty : value + 1;
                        EXPECT_THAT(chart.Line(1), AreValues(plusOne));
                      });
}

// Long runs of doubles are computed a chunk at a time; a chunk with an empty cell among its
// operands goes cell by cell.
TEST_F(LanguageTest, OperatorsOverLongSeriesTreatEveryCell) {
  Values closes(480);
  for (size_t bar = 0; bar < closes.size(); ++bar) closes[bar] = bar % 97 == 5 ? kEmpty : bar * 0.5;
  Chart chart(closes);
  ASSERT_TRUE(chart.Calc("X:=C/V; S:X*2-X; T:2-X; M:MAX(X,100); N:MIN(X,O*50); A:ABS(X-100);"));
  for (int bar = 0; bar < 480; ++bar) {
    const double x = closes[bar];
    const auto unless = [x](double value) { return x == kEmpty ? kEmpty : value; };
    ASSERT_EQ(chart.Line(0)[bar], unless(x * 2 - x)) << bar;
    ASSERT_EQ(chart.Line(1)[bar], unless(2 - x)) << bar;
    ASSERT_EQ(chart.Line(2)[bar], unless(std::max(x, 100.0))) << bar;
    ASSERT_EQ(chart.Line(3)[bar], unless(std::min(x, 50.0))) << bar;
    ASSERT_EQ(chart.Line(4)[bar], unless(std::fabs(x - 100))) << bar;
  }
}

TEST_F(LanguageTest, IntegersStayIntegers) {
  Chart chart;
  ASSERT_TRUE(chart.Calc("A:2*3-1; B:C>1; D:4/2; E:2+1.0;"));
  EXPECT_TRUE(chart.out[0].values[0].IsInt() && chart.out[1].values[0].IsInt());
  EXPECT_TRUE(chart.out[2].values[0].IsDouble() && chart.out[3].values[0].IsDouble());
}

TEST_F(LanguageTest, StatementsSteerTheRun) {
  CheckPrograms({
      {"VARIABLE:P:=0; P:=C; IF P=3 THEN X:=1; ELSE X:=2; R:X;", 1},
      {"IF 0 THEN X:=1; ELSE IF 'TEXT' THEN X:=2; ELSE BEGIN X:=3; X:=X+1 END R:X", 4},
      {";; IF 1 THEN; REFLINE:1; R:1;;", 1},
      {"S:=0; FOR I:=1 TO 4 DO S:=S+I; R:S*10+I;", 105},
      {"S:=0; FOR I:=1 TO 0 DO S:=S*10+I+1; R:S;", 21},
      {"S:=0; FOR I:=2 TO 2 DO S:=S+I; R:S;", 2},
      {"S:=0; FOR I:=0 TO 1 STEP 0.25 DO S:=S+I; R:S;", 2.5},
      {"S:=0; FOR I:=1 TO 5 STEP 0 DO S:=1; FOR J:=1 TO 5 STEP -1 DO S:=1; R:S;", 0},
      {"VARIABLE:K:=3,S:=0; FOR I:=1 TO K DO BEGIN K:=K+1; S:=S+1; END R:S;", 3},
      {"VARIABLE:I:=3,S:=0; FOR I TO 4 DO S:=S+I; R:S;", 7},
      {"S:=0; FOR I:=999999999 TO 3e9 STEP 999999999 DO S:=S+1; R:S;", 3},
      {"S:=0; FOR I:=1 TO 3 DO FOR J:=1 TO 9 DO BEGIN IF J>I THEN BREAK; S:=S+1; END R:S;", 6},
      {"S:=0; FOR I:=1 TO 4 DO BEGIN IF I=2 THEN CONTINUE; S:=S+I; END R:S;", 8},
      {"VARIABLE:I:=0; WHILE I<10 DO BEGIN I:=I+1; IF I>5 THEN CONTINUE; END R:I;", 10},
      {"VARIABLE:I:=0; WHILE 1 DO BEGIN I:=I+1; IF I=4 THEN BREAK; END R:I;", 4},
      {"R:1; WHILE 1 DO RETURN; R:=2;", 1},
  });
}

TEST_F(LanguageTest, FunctionsRunOnFreshVariables) {
  CheckPrograms({
      {"FUNCTION F() RETURN 7; END_FUNCTION R:F()+F;", 14},
      {"FUNCTION F(A,B) S:=A*10+B; RETURN S; END_FUNCTION R:F(F(1,2),C);", 123},
      {"FUNCTION F(ARRAY A) S:=A[1]; A[1]:=9; RETURN S; END_FUNCTION X:=C; R:F(X)+X[1];", 2},
      {"FUNCTION F(A) IF A THEN S:=5; RETURN S; END_FUNCTION X:=F(1); R:F(0)=DRAWNULL;", 1},
      {"X:=4; FUNCTION F() Y:=X+1; RETURN Y; END_FUNCTION R:F();", 5},
      {"X:=4; FUNCTION F() X:=9; RETURN X; END_FUNCTION R:F()*10+X;", 94},
      {"FUNCTION F() -C; RETURN 1; END_FUNCTION IF F() THEN R:2;", 2},
      {"FUNCTION F() FOR I:=1 TO 9 DO WHILE 1 DO RETURN I; RETURN 0; END_FUNCTION R:F();", 1},
      {"FUNCTION F(K) IF K<2 THEN RETURN 1; S:=K*F(K-1); RETURN S; END_FUNCTION R:F(5);", 120},
      // Without a value: no RETURN, in the second pass too, and a variable that is out of reach.
      {"FUNCTION F(A) IF A=1 THEN RETURN 5; END_FUNCTION FOR I:=1 TO 2 DO X:=F(I); R:X+0;", kEmpty},
      {"FUNCTION F(A) FUNCTION G() RETURN A; END_FUNCTION RETURN 1; END_FUNCTION R:G()+0;", kEmpty},
  });
  EXPECT_THAT(Calculate("FUNCTION F(ARRAY A,K) S:=MA(A,K); RETURN S; END_FUNCTION R:F(C*2,2);"),
              AreValues({kEmpty, 3, 5}));
}

TEST_F(LanguageTest, AnExpressionThatReadsItsTargetGoesBarByBar) {
  const Values x = {1, 5, 2, 1};
  const SeriesCase kCases[] = {
      {"REF(R,1) OR X>4", x, {0, 1, 1, 1}},
      {"REF(R,1) XOR 1", x, {1, 0, 1, 0}},
      {"X+(REF(R,2)<>DRAWNULL)", x, {1, 5, 3, 2}},
      // The current bar reads as what a first pass over all bars gave it.
      {"X+(R=2)", x, {1, 5, 3, 1}},
      {"R+1", x, Values(4, kEmpty)},
  };
  CheckSeriesCases(kCases);

  // An ordinary variable that exists already is read as a whole.
  EXPECT_THAT(Calculate("X:=C; X:=REF(X,1); R:X;"), AreValues({kEmpty, 1, 2}));
  EXPECT_THAT(Calculate("R:C; R:=REF(R,1) OR 0;"), AreValues({0, 0, 0}));
}

}  // namespace
}  // namespace tovmir
