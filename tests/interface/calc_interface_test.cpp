/*
 * Runs the calculation calls of CalcInterface, by formula text, by record and by number, through a
 * Chart that hands over the bars and takes the output lines. The tests lean on the difference
 * between Calc and UpdateCalc: an update may keep the compiled program and earlier results, so
 * many of them change one input between two calls on the same chart and check that the change is
 * seen. Others cover refused input, bars fetched from a host, the growth and reuse of arrays, and
 * parallel runs. The library's state is global, so tests that need other files, users or features
 * go through UnInit and Init again.
 */
#include <thread>

#include "interface/application.h"
#include "support/chart.h"
#include "support/fake_host.h"
#include "support/store_fixture.h"
#include "support/stored_bytes.h"

namespace tovmir {
namespace {

using CalcInterfaceTest = LibraryTest;

TEST_F(CalcInterfaceTest, RefusesWhatItCannotCalculate) {
  Chart chart;
  ASSERT_TRUE(chart.Calc("C"));
  const auto deleted = MakeRecord("O");
  deleted->Info().flags = kFlagDeleted;
  EXPECT_FALSE(chart.Calc(deleted->Info()));
  EXPECT_FALSE(chart.Input().Calc(nullptr, chart.out));
  EXPECT_FALSE(chart.Input().UpdateCalc(nullptr, chart.out, nullptr));
  // The length limit is met from both sides: one letter and 65535 spaces make 65536 characters and
  // are refused, while the last line of the test passes 65535 and succeeds.
  EXPECT_FALSE(chart.Calc("O" + std::string(65535, ' ')));

  // A bar count must lie from 0 to the capacity given to Init. These are the nearest values
  // outside; a chart with exactly kTestCapacity bars is accepted below.
  for (const int count : {-1, kTestCapacity + 1}) {
    CalcInterface calc = chart.Input();
    calc.m_barCount = count;
    EXPECT_FALSE(calc.Calc("O", chart.out, nullptr));
  }
  // A negative line count is refused before anything is written: the count stays -1 and the line
  // still holds the closes from the first calculation.
  chart.lineCount = -1;
  EXPECT_FALSE(chart.Calc("X:=O;"));
  EXPECT_EQ(chart.lineCount, -1);
  EXPECT_THAT(chart.Line(), AreValues({1, 2, 3}));

  chart.bars = MakeBars(Values(kTestCapacity, 1));
  EXPECT_TRUE(chart.Calc("O" + std::string(65534, ' ')));
}

TEST_F(CalcInterfaceTest, CalculatesByNumberWithTheValuesOfThePeriod) {
  m_disk.files[".\\UsrIndex2.ids"] = Aes(StoredFile("QXINXUSR02", {StoredIndex{"A"}.Bytes()}));
  m_disk.files[".\\UsrParam.prm"] = StoredSet("A", 0, 5);
  // The library must be closed first, so that Init reads the two files just placed on the disk.
  CalcInterface::UnInit();
  ASSERT_TRUE(CalcInterface::Init(kTestCapacity, ".", ".", 0, 0));

  Chart chart;
  ASSERT_TRUE(chart.Input().Calc(1, chart.out));
  EXPECT_THAT(chart.Line(), AreValues({5, 10, 15}));
  // The closes are now 4, 2, 4, but an update in the same period recalculates the last bar and
  // keeps the earlier results. The last value becomes 4*5=20, while the first stays 5 although its
  // close has changed.
  chart.bars[0].close = chart.bars[2].close = 4;
  ASSERT_TRUE(chart.Input().UpdateCalc(1, chart.out));
  EXPECT_THAT(chart.Line(), AreValues({5, 10, 20}));
  // Another period brings another parameter value, so the whole line is calculated again. The
  // stored 5 does not apply to weeks and the factor is 2, which gives 8, 4, 8.
  chart.period = kPeriodWeek;
  ASSERT_TRUE(chart.Input().UpdateCalc(1, chart.out));
  EXPECT_THAT(chart.Line(), AreValues({8, 4, 8}));

  // A deleted record keeps its place, so the count remains 1. Number 1 is then refused as deleted,
  // and 0 and 2 because they lie outside the catalogue.
  theApp.store.DeleteIndex(1);
  for (const int number : {0, 1, 2}) {
    EXPECT_FALSE(chart.Input().Calc(number, chart.out));
    EXPECT_FALSE(chart.Input().UpdateCalc(number, chart.out));
  }
  EXPECT_EQ(CalcInterface::GetIndexCount(), 1);
  CalcInterface::UnInit();
  EXPECT_EQ(CalcInterface::GetIndexCount(), 0);
}

// Init builds the function table anew, and the store's functions change their entries in it: an
// update after either compiles again, on every road. User B's first function has the slot of user
// A's TWICE, and with features 2 there is no fund flow.
TEST_F(CalcInterfaceTest, AnUpdateCompilesAgainOnceTheFunctionsHaveChanged) {
  const std::string twice = "R:\"CUSTOMED@TWICE\"(1,C);";
  const std::string fundFlow = "R:ZLJZ;";
  // The store saves what is deleted.
  const auto writeFiles = [&] {
    for (const char* user : {"A", "B"}) {
      m_disk.files[std::string(user) + "\\UsrIndex2.ids"] = Aes(StoredFile(
          "QXINXUSR02", {StoredIndex{"TW", twice}.Bytes(), StoredIndex{"FF", fundFlow}.Bytes()}));
    }
    m_disk.files["A\\CustFunction.qxf"] =
        Des(StoredFile("CUSTFUNC01", {StoredCustFunction("TWICE", "R:=X*2; RETURN R;")}));
    m_disk.files["B\\CustFunction.qxf"] =
        Des(StoredFile("CUSTFUNC01", {StoredCustFunction("OTHER", "R:=X*200; RETURN R;"),
                                      StoredCustFunction("TWICE", "R:=X*20; RETURN R;")}));
  };
  const auto start = [](const char* user, unsigned long features) {
    CalcInterface::UnInit();
    return CalcInterface::Init(kTestCapacity, ".", user, 0, features) == 1;
  };

  // The same two formulas are reached as text, as a record held by the test, and by the number of
  // a stored record. Each way has to notice the changed functions by itself.
  enum class Road { kText, kRecord, kNumber };
  for (const Road road : {Road::kText, Road::kRecord, Road::kNumber}) {
    SCOPED_TRACE(static_cast<int>(road));
    writeFiles();
    const auto twiceRecord = MakeRecord(twice);
    const auto fundFlowRecord = MakeRecord(fundFlow);
    const auto calc = [&](Chart& chart, const std::string& text, bool update) {
      switch (road) {
        case Road::kText:
          return update ? chart.Update(text) : chart.Calc(text);
        case Road::kRecord: {
          tag_INDEXINFO& rec = (text == twice ? twiceRecord : fundFlowRecord)->Info();
          return update ? chart.Update(rec) : chart.Calc(rec);
        }
        case Road::kNumber: {
          std::string name = text == twice ? "TW" : "FF";
          // The number is looked up at each call, since the catalogue is loaded anew by each
          // start.
          const int number = CalcInterface::GetIndexNo(name.data());
          return update ? chart.Input().UpdateCalc(number, chart.out) != 0
                        : chart.Input().Calc(number, chart.out) != 0;
        }
      }
      return false;
    };

    // Both charts live through the restarts below, so the later updates meet output arrays that
    // were last used under an earlier Init.
    Chart twiceChart({5, 10, 20});
    Chart fundFlowChart;
    ASSERT_TRUE(start("A", 0));
    ASSERT_TRUE(calc(twiceChart, twice, false));
    ASSERT_TRUE(calc(twiceChart, twice, true));
    EXPECT_THAT(twiceChart.Line(), AreValues({10, 20, 40}));
    ASSERT_TRUE(calc(fundFlowChart, fundFlow, true));

    ASSERT_TRUE(start("B", 0));
    ASSERT_TRUE(calc(twiceChart, twice, true));
    // The closes times 20. A program kept from user A would call whatever now has its old slot,
    // which is OTHER, and give 1000, 2000, 4000.
    EXPECT_THAT(twiceChart.Line(), AreValues({100, 200, 400}));

    ASSERT_TRUE(start("B", 2));
    // This chart calculated the same formula while fund flow was available, so a success here
    // would mean that the old program had run.
    EXPECT_FALSE(calc(fundFlowChart, fundFlow, true));
    EXPECT_FALSE(calc(fundFlowChart, fundFlow, false));

    // Without TWICE, and then with it in a new slot.
    {
      // Changes to the store need its write lock. The braces release it before the next
      // calculation, which takes the lock itself.
      const WriteGuard lock(theApp.store.Lock());
      ASSERT_TRUE(theApp.store.DeleteCustFunction("TWICE"));
    }
    EXPECT_FALSE(calc(twiceChart, twice, true));
    {
      const WriteGuard lock(theApp.store.Lock());
      // The helper describes a function of one array. The formula passes (1,C), so a number K is
      // put first and the array follows as X.
      qxcustfuncinfo info = OneArrayFunction("TWICE");
      info.paramCount = 2;
      SetField(info.paramNames[0], "K");
      SetField(info.paramNames[1], "X");
      info.paramTypes[0] = ArgType::kNumber;
      ASSERT_TRUE(theApp.store.AddCustFunction(info, "R:=X*3; RETURN R;"));
    }
    ASSERT_TRUE(calc(twiceChart, twice, true));
    EXPECT_THAT(twiceChart.Line(), AreValues({15, 30, 60}));
  }
}

TEST_F(CalcInterfaceTest, AFirstUpdateCompilesWhateverItsArguments) {
  Chart chart;
  // With an empty text and a default CalcInterface, nothing sets the arguments apart from a blank
  // remembered state. The update must still compile, and so fail, and not report an unchanged
  // repeat as done.
  EXPECT_FALSE(CalcInterface().UpdateCalc("", chart.out, nullptr));
}

TEST_F(CalcInterfaceTest, ACompileErrorMarksTheRecordAndItsLines) {
  const auto record = MakeRecord("A:C; B:O,COLORRED;");
  tag_INDEXINFO& rec = record->Info();
  Chart chart;
  ASSERT_TRUE(chart.Calc(rec));

  // A lexical error stops before the record's outputs are reset.
  ASSERT_TRUE(record->SetTexts("A:C; B:#;", "", ""));
  EXPECT_FALSE(chart.Update(rec));
  EXPECT_EQ(+rec.flags, kFlagCompileError);
  // The failed line loses its values but keeps the name and colour from the last good calculation,
  // so it can still be identified.
  EXPECT_EQ(chart.out[1].drawType, kDrawFailed);
  EXPECT_EQ(+chart.out[1].valueCount, 0);
  EXPECT_STREQ(chart.out[1].name, "B");
  EXPECT_EQ(+chart.out[1].color, 0xFF);

  // The mark is changed by hand to show that a repeated update with the same faulty text still
  // returns false but does not mark the line again.
  chart.out[1].drawType = kDrawPlain;
  EXPECT_FALSE(chart.Update(rec));
  EXPECT_EQ(chart.out[1].drawType, kDrawPlain);

  // Y is a valid name to the lexer, so this text gets past the reset of the outputs and fails
  // later, leaving an output count of 0.
  ASSERT_TRUE(record->SetTexts("A:C; B:Y;", "", ""));
  EXPECT_FALSE(chart.Update(rec));
  EXPECT_EQ(rec.outputCount, 0);
}

TEST_F(CalcInterfaceTest, AnUpdateSeesAnEditInPlace) {
  const auto record = MakeRecord("");
  char text[] = "X:C+1;";
  record->Info().formula = text;
  Chart chart;
  ASSERT_TRUE(chart.Update(record->Info()));
  // The address and length stay the same and one character changes, turning C+1 into C+5. The
  // update must therefore compare the text itself, not its pointer.
  text[4] = '5';
  ASSERT_TRUE(chart.Update(record->Info()));
  EXPECT_THAT(chart.Line(), AreValues({6, 7, 8}));
}

TEST_F(CalcInterfaceTest, ATextDoesNotInheritARecordsParameters) {
  Chart chart;
  ASSERT_TRUE(chart.Update(MakeRecord("X:N;")->Info()));
  // The text equals the record's formula, but N was a parameter of that record. Reusing the
  // program because the texts match would wrongly succeed.
  EXPECT_FALSE(chart.Update("X:N;"));
}

TEST_F(CalcInterfaceTest, ParametersComeFromThePeriodsSlot) {
  const auto record = MakeRecord("R:MA(C,N); S:T='SLOT';");
  tag_INDEXINFO& rec = record->Info();
  rec.paramCount = 2;
  rec.params[1] = {.name = "T", .type = kParamText, .defaultText = "DEFAULT", .spare = 0};
  Chart chart;
  const auto lastValues = [&](uint16_t period) {
    chart.period = period;
    EXPECT_TRUE(chart.Update(rec));
    return Values{chart.Line(0)[2], chart.Line(1)[2]};
  };
  // Without a parameter set the defaults apply: the mean of the last two closes is (2+3)/2=2.5,
  // and T is DEFAULT, so the comparison gives 0.
  EXPECT_THAT(lastValues(kPeriodWeek), AreValues({2.5, 0}));

  const auto set = NewParaSet(rec);
  // The record holds a plain pointer, so the set must outlive the updates that use it.
  rec.paraSet = set.get();
  set->slots[0][kPeriodWeek] = {.useDefault = 0, .number = 3};
  set->slots[1][kPeriodWeek] = {.useDefault = 0, .text = "SLOT"};
  set->slots[1][0] = {.useDefault = 0, .number = 1};
  // The week's slots give N=3 and T=SLOT, hence (1+2+3)/3=2 and 1. A period without a slot, or one
  // whose slot still says default, falls back to 2.5 and 0.
  EXPECT_THAT(lastValues(kPeriodWeek), AreValues({2, 1}));
  EXPECT_THAT(lastValues(kPeriodSlots), AreValues({2.5, 0}));
  EXPECT_THAT(lastValues(kPeriodDay), AreValues({2.5, 0}));

  // Neither the period nor the set's address changes here, so the update has to notice the new
  // value inside the slot. With N=1 the mean is the close itself.
  set->slots[0][kPeriodDay] = {.useDefault = 0, .number = 1};
  ASSERT_TRUE(chart.Update(rec));
  EXPECT_THAT(chart.Line(), AreValues({1, 2, 3}));
}

TEST_F(CalcInterfaceTest, AsksTheHostForBarsThatItWasNotGiven) {
  FakeHost host;
  Chart chart;
  chart.host = &host;
  chart.passesBars = false;
  chart.code = std::string(40, 'A');
  // The host is asked with the first 29 characters of the 40 in the chart's code, so its bars are
  // filed under the shortened one.
  const std::string code(29, 'A');
  host.bars[code] = MakeBars({4, 6});
  ASSERT_TRUE(chart.Update("X:MA(C,2); C;"));

  // The second text is elsewhere in memory, and the first is gone.
  host.bars[code][1].close = 8;
  // Cleared by hand, so that the 2 below can only come from this update. The new mean is
  // (4+8)/2=6.
  chart.lineCount = 0;
  ASSERT_TRUE(chart.Update("X:MA(C,2); C;"));
  EXPECT_EQ(chart.lineCount, 2);
  EXPECT_THAT(chart.Line(), AreValues({kEmpty, 6}));
  EXPECT_THAT(host.requests.at(1), testing::FieldsAre(1, code, kPeriodDay, 77, kTestCapacity,
                                                      &chart, "X:MA(C,2); C;", "X"));
  // After the run the formula must not keep pointers into the caller's text or names, which may be
  // gone by the next call.
  EXPECT_TRUE(!chart.Formula().m_indexInfo.formula && !chart.Formula().m_indexInfo.outputNames);

  host.bars[code] = MakeBars({8, 2}, 2);
  ASSERT_TRUE(chart.Update("X:MA(C,2); C;"));
  // Both bars were replaced and both values must follow. Recalculating just the last bar would
  // leave the old 4 in front.
  EXPECT_THAT(chart.Line(1), AreValues({8, 2}));

  // The count that a host reports is checked like the caller's own, because the buffer offered to
  // it has room for kTestCapacity bars.
  for (const int count : {-1, kTestCapacity + 1}) {
    host.claimedCount = count;
    EXPECT_FALSE(chart.Update("X:MA(C,2); C;"));
  }
}

TEST_F(CalcInterfaceTest, WithoutBarsTheLinesAreEmpty) {
  FakeHost host;
  Chart chart;
  ASSERT_TRUE(chart.Update("X:MA(C,2),STICK;"));
  chart.passesBars = false;
  ASSERT_TRUE(chart.Update("X:MA(C,2),STICK;"));
  EXPECT_EQ(chart.out[0].drawType, kDrawStick);
  EXPECT_THAT(chart.Line(), testing::IsEmpty());

  // With a host that has no bars to give, the call still succeeds but the line is marked as
  // failed, unlike the run without a host above.
  chart.host = &host;
  ASSERT_TRUE(chart.Calc("X:MA(C,2),STICK;"));
  EXPECT_EQ(chart.out[0].drawType, kDrawFailed);

  // Without a capacity there is no buffer to offer to the host.
  CalcInterface::UnInit();
  host.requests.clear();
  EXPECT_TRUE(chart.Calc("X:C;"));
  EXPECT_THAT(host.requests, testing::IsEmpty());
}

TEST_F(CalcInterfaceTest, TheHostsArraysGrowAndAreKept) {
  Chart chart;
  ASSERT_TRUE(chart.Calc("A:C; B:H;"));
  const _qxvalue* cells = chart.out[0].values;
  // An array is made with room for 100 values more than the bars: 3 give 103. So 103 bars still
  // fit in the same memory, and the 104th makes it grow to 204.
  EXPECT_EQ(+chart.out[0].valueCapacity, 103);

  chart.bars = MakeBars(Values(103, 5));
  ASSERT_TRUE(chart.Calc("D:C;"));
  EXPECT_EQ(+chart.out[0].values, cells);
  // The new formula has one line. The second entry of the array is left as it was, with B's name
  // and values.
  EXPECT_STREQ(chart.out[1].name, "B");
  EXPECT_THAT(chart.Line(1), AreValues({2, 3, 4}));

  chart.bars = MakeBars(Values(104, 6));
  ASSERT_TRUE(chart.Calc("D:C;"));
  EXPECT_EQ(+chart.out[0].valueCapacity, 204);
  EXPECT_THAT(chart.Line(), AreValues(Values(104, 6)));
}

// A chart holds no block of the capacity between its runs: the next to ask for one gets the bars
// that the chart's run copied, not a new block. (A program that calls out, here to the C library's
// random source, works on a copy of the bars.)
TEST_F(CalcInterfaceTest, AChartGivesItsBarsBackAfterEachRun) {
  Chart chart({7, 8, 9});
  // The term 0*RAND(1) makes the program call out without changing the result.
  ASSERT_TRUE(chart.Calc("C+0*RAND(1)"));
  EXPECT_EQ(+g_barBufferPool.Alloc().As<tag_HISDAT>()[0].close, 7);
  chart.bars[2].close = 10;
  ASSERT_TRUE(chart.Update("C+0*RAND(1)"));
  EXPECT_EQ(+g_barBufferPool.Alloc().As<tag_HISDAT>()[2].close, 10);
  EXPECT_THAT(chart.Line(), AreValues({7, 8, 10}));
}

// A program reads the host's bars where they lie only when nothing that it calls reaches the host,
// whose answers might change them; otherwise its run works on a copy. Here every call changes them.
TEST_F(CalcInterfaceTest, ReadsItsOwnCopyOfTheBarsWhenItCallsTheHost) {
  for (const char* text : {"S:VISBARPOS; R:C;", "S:MARKETSTATUS; R:C;", "S:HISEXPDAYS; R:C;",
                           "S:INDEXC; R:C;", "S:FINANCE(1); R:C;", "R:C;"}) {
    Chart chart({7, 8, 9});
    FakeHost host;
    chart.host = &host;
    bool called = false;
    host.whenCalled = [&chart, &called] {
      // A run that read the host's bars in place after the call would return 1000 instead of the
      // closes.
      for (tag_HISDAT& bar : chart.bars) bar.close = 1000;
      called = true;
    };
    ASSERT_TRUE(chart.Calc(text)) << text;
    EXPECT_THAT(chart.Line(chart.lineCount - 1), AreValues({7, 8, 9})) << text;
    EXPECT_EQ(called, std::string_view(text) != "R:C;") << text;
  }
}

TEST_F(CalcInterfaceTest, FillsAll256Lines) {
  std::string text;
  for (int i = 1; i <= 256; ++i) text += std::to_string(i) + ';';
  Chart chart;
  ASSERT_TRUE(chart.Calc(text));
  EXPECT_EQ(chart.lineCount, 256);
  EXPECT_THAT(chart.LastLine(), AreValues({256, 256, 256}));

  const auto record = MakeRecord(text);
  ASSERT_TRUE(chart.Calc(record->Info()));
  // The record's count stops at 255 although 256 lines are calculated, and the names still reach
  // the last one. Unnamed outputs are called by their place from 1, so index 15 holds #16.
  EXPECT_EQ(record->Info().outputCount, 255);
  EXPECT_STREQ(record->Info().firstOutputNames[15], "#16");
  EXPECT_STREQ(record->Info().outputNames[255], "#256");
}

TEST_F(CalcInterfaceTest, CalculatesWithoutAnOutputArray) {
  FakeHost host;
  Chart chart;
  chart.host = &host;
  // The host is asked for the index in the first run only, as long as the global lives.
  const char* text = "GLOBAL:RUNS:=0; RUNS:=RUNS+1; IF RUNS=1 THEN INDEXC;";
  ASSERT_TRUE(chart.Input().UpdateCalc(text, nullptr, nullptr));
  ASSERT_TRUE(chart.Input().UpdateCalc(text, nullptr, nullptr));
  EXPECT_EQ(host.requests.size(), 1u);

  _outputdata* none = nullptr;
  // State is kept even for a null output array, and destroying that null object drops it. RUNS
  // then starts from 0 again, so the next update asks the host a second time. A null argument is
  // refused with 0.
  EXPECT_EQ(CalcInterface::DestroyOutObject(&none), 1);
  ASSERT_TRUE(chart.Input().UpdateCalc(text, nullptr, nullptr));
  EXPECT_EQ(host.requests.size(), 2u);
  EXPECT_EQ(CalcInterface::DestroyOutObject(&none), 1);
  EXPECT_EQ(CalcInterface::DestroyOutObject(nullptr), 0);
}

TEST_F(CalcInterfaceTest, ThreadsCalculateSideBySide) {
  std::vector<std::thread> threads;
  for (const double close : {1, 2, 3, 4}) {
    // The close is captured by value because the loop variable changes while the threads run. Each
    // thread has its own close, so a buffer shared by mistake would show another thread's number.
    threads.emplace_back([close] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_THAT(Calculate("X:MA(C,2);", {close, close}), AreValues({kEmpty, close}));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace tovmir
