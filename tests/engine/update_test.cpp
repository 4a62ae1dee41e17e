// An update gives what a full calculation gives, and does no more work than it must.
#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

using UpdateTest = LibraryTest;

// One chart is updated from step to step while the other is calculated in full on the same bars,
// and the two must agree after every step. Both are new for each formula, so step 0 is also the
// first run of the updated chart.
TEST_F(UpdateTest, FollowsAFullCalculationThroughADayOfTrading) {
  // Many of these texts use C[0], the newest close, in a way that reaches every bar. One tick can
  // then change earlier values, and an update that computed only the last bar would differ from
  // the full calculation.
  const char* kFormulas[] = {
      "DIF:EMA(C,2)-EMA(C,3); DEA:MA(DIF,2); 2*(DIF-DEA); C,KSTICK;",
      "X:=C; X:=MA(X,2); Y:MA(X,3);",
      "S:=0; FOR I:=2 TO 4 DO S:=S+EMA(C,I); R:S;",
      "VARIABLE:I:=0; WHILE I<2 DO BEGIN I:=I+1; R:SMA(C*I,3,1); END",
      "VARIABLE:P:=0; P:=C; R:C/P;",
      "VARIABLE:P:=0; A:C+P; IF C[0]>5 THEN P:=1; B:C+P;",
      "R:-(C-C[0]); S:+C[0]*C; T:HHV(C,C[0]);",
      "R:C*(C[0]/1000000000)*1000000000;",
      "R:REF(R,1) OR C>C[0]; S:MA(R,2);",
      "R:C+(HHV(R,2)>6);",
      "FUNCTION F(ARRAY A) S:=EMA(A,3); RETURN S; END_FUNCTION R:F(C); Q:F(C*2)+R;",
      "FUNCTION F() S:=C[0]; RETURN S; END_FUNCTION R:REF(R,1) OR C>F();",
      "A[2]:=C[0]; R:HHV(A,0);",
      "VARIABLE:P:=0; P[1]:5; P:=C; A:P; B:P;",
      "X:=C*2; R:X[0]; S:X+0;",
      // Variables that take over the series of their value, and averages of the line before.
      "A:MA(C,2); B:=REF(C,1); D:STD(C,3); R:A+B+D; S:REF(A,1)+MA(D,2)+REF(B,2);",
      "K:SMA(C,3,1); D:SMA(K,3,1); DIF:EMA(C,2)-EMA(C,3); DEA:EMA(DIF,2);",
      "ENTERLONG:C>4 AND REF(ENTERLONG,1)=DRAWNULL;",
      "ENTERLONG:C>2; EXITLONG:C<C[0]-3; AUTOFILTER;",
      "ENTERLONG:C>2; IF C[0]>5 THEN AUTOFILTER;",
      // One value of a series serves all bars.
      "R:NEXTDATE(C); S:PREVWEEK(C-5);",
      "R:TFILTER(C>4,C<2,C-1); S:SAR(2,C/10,2);",
      "R:STRFIND(IFS(C>0,'ABCABCABC',''),'C',C); S:STRLEN(NUMTOSTR(C/7,C));",
  };
  // The first day, and the closes.
  const std::pair<int, Values> kSteps[] = {
      {1, {3, 1, 4, 1, 5, 9, 2}},    {1, {3, 1, 4, 1, 5, 9, 6}},  // a tick
      {1, {3, 1, 4, 1, 5, 9, 6}},                                 // the same again
      {1, {3, 1, 4, 1, 5, 9, 8}},                                 //
      {1, {3, 1, 4, 1, 5, 9, 3}},                                 //
      {1, {3, 1, 4, 1, 5, 9, 3, 7}},                              // a new bar
      {2, {1, 4, 1, 5, 9, 3, 7, 2}},  // a new bar that pushes the oldest out
      {2, {1, 4, 1, 5, 9, 3, 7, 4}},  //
      {2, {1, 4, 1, 5, 8}},           // fewer bars
      {2, {1, 4, 1, 5, 2}},           //
  };
  for (const char* text : kFormulas) {
    Chart updated, fresh;
    int step = 0;
    for (const auto& [firstDay, closes] : kSteps) {
      SCOPED_TRACE(std::string(text) + " at step " + std::to_string(step++));
      updated.bars = fresh.bars = MakeBars(closes, firstDay);
      ASSERT_TRUE(updated.Update(text) && fresh.Calc(text));
      // Stops before the loop below could read a line that one of the charts does not have.
      ASSERT_EQ(updated.lineCount, fresh.lineCount);
      for (int line = 0; line < fresh.lineCount; ++line) {
        EXPECT_THAT(updated.Line(line), AreValues(fresh.Line(line))) << "line " << line;
        EXPECT_EQ(updated.out[line].drawType, fresh.out[line].drawType);
      }
    }
  }
}

TEST_F(UpdateTest, AStatementThatWasSkippedCatchesUp) {
  const char* text = "X:=C*(C[0]>4); IF C[0]=6 THEN RETURN; R:MA(X,2);";
  Chart chart({1, 3, 2});
  // With 2, X is 0 on all bars and so is R. With 6, X becomes 1, 3, 6 but the RETURN skips R. With
  // 7 only the last bar of X changes, yet R must also make up for the change it missed: its middle
  // value is (1 + 3) / 2 = 2, not the old 0.
  for (const double close : {2, 6, 7}) {
    chart.bars[2].close = close;
    ASSERT_TRUE(chart.Update(text));
  }
  EXPECT_THAT(chart.Line(), AreValues({kEmpty, 2, 5}));
}

// Shows whether an update recomputes all bars, by changing an earlier bar behind its back.
bool RecomputesAll(const std::string& text,
                   const std::function<void(Chart&, tag_INDEXINFO&)>& change) {
  FakeHost host;
  Chart chart({1, 2, 3, 4});
  chart.host = &host;
  const auto record = MakeRecord(text);
  EXPECT_TRUE(chart.Calc(record->Info()));
  const double before = chart.Line()[1];

  // Bar 1 goes from 2 to 20 without notice, while bar 3 gets an ordinary tick. An update of the
  // last bar alone leaves the old value on bar 1. The formula's first line must therefore depend
  // on the close of bar 1, or the result says nothing.
  chart.bars[1].close = 20;
  chart.bars[3].close = 5;
  // Runs after the full calculation and before the update, so the change is the only thing besides
  // the tick that can make the update start over.
  change(chart, record->Info());
  EXPECT_TRUE(chart.Update(record->Info()));
  return chart.Line()[1] != before;
}

TEST_F(UpdateTest, ATickComputesTheLastBarAlone) {
  // Several of these only look as if they changed from run to run: K is set to 1 again before K+1,
  // and F() returns 2 each time. The length they give to HHV or MA stays the same, so the earlier
  // bars stay valid.
  for (const char* text :
       {"R:MA(C,2);", "R:-MA(C,N)*DATACOUNT;", "VARIABLE:K:=1; K:=K+1; X:=C; R:HHV(X,K);",
        "IF C[0]>0 THEN R:C;", "R:C+(REF(R,1) OR 0);", "R:C+VISBARCOUNT;",
        "FUNCTION F() FOR I:=1 TO 2 DO; RETURN 2; END_FUNCTION R:MA(C,F());"}) {
    EXPECT_FALSE(RecomputesAll(text, [](Chart&, tag_INDEXINFO&) {})) << text;
  }
}

TEST_F(UpdateTest, AnyOtherChangeComputesAllBars) {
  // Each entry changes one thing besides the closes: the security, the period, the bars, the
  // host's visible range or the record. The casts to FakeHost hold because RecomputesAll installs
  // one before it calls the change.
  const std::function<void(Chart&, tag_INDEXINFO&)> kChanges[] = {
      [](Chart& chart, tag_INDEXINFO&) { chart.market = 2; },
      [](Chart& chart, tag_INDEXINFO&) { chart.code = "600001"; },
      [](Chart& chart, tag_INDEXINFO&) { chart.codeExtra = 1; },
      [](Chart& chart, tag_INDEXINFO&) { chart.period = kPeriodWeek; },
      [](Chart& chart, tag_INDEXINFO&) { chart.bars.pop_back(); },
      [](Chart& chart, tag_INDEXINFO&) { chart.bars[0].second = 1; },
      [](Chart& chart, tag_INDEXINFO&) { static_cast<FakeHost*>(chart.host)->firstVisible = 0; },
      [](Chart& chart, tag_INDEXINFO&) { static_cast<FakeHost*>(chart.host)->visibleCount = 3; },
      [](Chart&, tag_INDEXINFO& rec) { rec.groupId = 5; },
  };
  int index = 0;
  for (const auto& change : kChanges) {
    // The formula reads VISBARCOUNT because two of the changes touch only the visible range. R
    // stays the first line, the one that RecomputesAll looks at.
    EXPECT_TRUE(RecomputesAll("R:C; V1:VISBARCOUNT;", change)) << "change " << index++;
  }
}

TEST_F(UpdateTest, VariablesOutliveARunButNotACompilation) {
  const auto record =
      MakeRecord("GLOBAL:RUNS:=0; RUNS:=RUNS+1; R:RUNS; IF RUNS=1 THEN X:=C*N; K:X;");
  tag_INDEXINFO& rec = record->Info();
  const auto set = NewParaSet(rec);
  rec.paraSet = set.get();
  Chart chart({1, 2});
  // Two runs bring RUNS to 2. X is assigned only in the first, with N at 2, so it holds 2 and 4
  // from then on.
  ASSERT_TRUE(chart.Update(rec) && chart.Update(rec));
  EXPECT_THAT(chart.Line(0), AreValues({2, 2}));

  // Neither a new bar nor a parameter's value compiles anew.
  chart.bars = MakeBars({1, 2, 3});
  // Only a run that assigns X can show the new N of 10. RUNS is 3 in the next update, so X keeps 2
  // and 4, and the added bar is empty.
  set->slots[0][kPeriodDay] = {.useDefault = 0, .number = 10};
  ASSERT_TRUE(chart.Update(rec));
  EXPECT_THAT(chart.Line(0), AreValues({3, 3, 3}));
  EXPECT_THAT(chart.Line(1), AreValues({2, 4, kEmpty}));

  // With a single new bar nothing of the old X can be carried over, and RUNS is past 1, so K is
  // empty.
  chart.bars = MakeBars({7});
  ASSERT_TRUE(chart.Update(rec));
  EXPECT_THAT(chart.Line(1), AreValues({kEmpty}));

  // Calc compiles anew, so RUNS starts from 0 and becomes 1. X is assigned again, now with N at
  // 10: 7 * 10 = 70.
  ASSERT_TRUE(chart.Calc(rec));
  EXPECT_THAT(chart.Line(0), AreValues({1}));
  EXPECT_THAT(chart.Line(1), AreValues({70}));
}

}  // namespace
}  // namespace tovmir
