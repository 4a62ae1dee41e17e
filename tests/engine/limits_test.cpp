// Whatever a formula nests, a host's thread with 1 MB of stack survives it; however long its loops
// would run, the thread gets back.
#include <functional>

#include "interface/application.h"
#include "support/chart.h"
#include "support/small_stack.h"
#include "support/store_fixture.h"

namespace tovmir {
namespace {

using LimitsTest = LibraryTest;

// A core within `depth` layers; a "%" in a layer becomes its number.
struct Nest {
  const char* start;
  const char* before;
  const char* core;
  const char* after;

  std::string Text(int depth) const {
    std::string text = start;
    for (int i = 0; i < depth; ++i) {
      text += before;
      if (const size_t mark = text.find('%'); mark != text.npos) {
        text.replace(mark, 1, std::to_string(i));
      }
    }
    text += core;
    for (int i = 0; i < depth; ++i) text += after;
    return text;
  }
};

TEST_F(LimitsTest, SourceNestsUpToALimit) {
  const Nest kNests[] = {
      {"R:", "(", "1", ")"},
      {"R:", "", "1", "*1"},
      {"R:", "HHV(", "1", ",1)"},
      {"R:", "C[", "1", "]"},
      {"FUNCTION F(A) RETURN A; END_FUNCTION R:", "F(", "1", ")"},
      {"", "BEGIN ", "R:1;", " END"},
      {"", "IF 0 THEN; ELSE ", "R:1;", ""},
      {"", "FOR I:=1 TO 1 DO ", "R:1;", ""},
      {"", "WHILE 1 DO ", "BEGIN R:1; RETURN; END", ""},
      {"R:1;", "FUNCTION F%();", "", " END_FUNCTION "},
  };
  OnSmallStack([&] {
    for (const Nest& nest : kNests) {
      SCOPED_TRACE(nest.Text(2));
      EXPECT_THAT(Calculate(nest.Text(990)), AreValues({1, 1, 1}));

      CFormular formula(nullptr, nest.Text(2000).c_str());
      EXPECT_FALSE(formula.Compile());
      EXPECT_EQ(GbkToWide(formula.m_error.text), L"语法错误，无效语句");
      EXPECT_GT(formula.m_error.pos, 0);
      formula.ParseQuiet();
    }
  });
}

TEST_F(LimitsTest, RunawayCallsEndWithoutAValue) {
  const std::string kBodies[] = {
      "S:=F(K+1); RETURN S;",
      "S:=F(K)+F(K); RETURN S;",
      "S:=F(K) OR 1; RETURN S;",
      "WHILE F(K)=DRAWNULL DO; RETURN 1;",
      Nest{"S:=", "HHV(", "F(K)", ",1)"}.Text(800) + "; RETURN S;",
      Nest{"S:=", "", "F(K)", "+1"}.Text(540) + "; RETURN S;",
      Nest{"", "FOR I:=1 TO 2 DO ", "F(K);", ""}.Text(800),
      Nest{"", "BEGIN ", "F(K);", " END"}.Text(800),
  };
  OnSmallStack([&] {
    for (const std::string& body : kBodies) {
      SCOPED_TRACE(body.substr(0, 40));
      Chart chart;
      ASSERT_TRUE(chart.Calc("FUNCTION G() RETURN 7; END_FUNCTION FUNCTION F(K) " + body +
                             " END_FUNCTION A:" + Nest{"", "", "F(1)", "+0"}.Text(500) +
                             "; B:REF(B,1)+F(1); D:G();"));
      EXPECT_THAT(chart.Line(0), AreValues(Values(3, kEmpty)));
      EXPECT_THAT(chart.Line(1), AreValues(Values(3, kEmpty)));
      EXPECT_THAT(chart.Line(2), AreValues({7, 7, 7}));
    }
    EXPECT_THAT(
        Calculate(
            "FUNCTION F(K) IF K=0 THEN RETURN 0; S:=K+F(K-1); RETURN S; END_FUNCTION F(200);"),
        AreValues(Values(3, 200 * 201 / 2)));
  });
}

// Over few bars or many, a loop that does not end fails its calculation as exhausted memory does:
// 0, the lock released, the host's lines as they were, and no program kept, so that an update
// compiles anew. The limit is lowered here, to be reached in a moment.
TEST_F(LimitsTest, ALoopThatDoesNotEndFailsItsCalculation) {
  ASSERT_EQ(CalcInterface::Init(100'000, ".", ".", 0, 0), 0);
  {
    const WriteGuard lock(theApp.store.Lock());
    ASSERT_TRUE(theApp.store.AddCustFunction(OneArrayFunction("LOOP"), "WHILE 1 DO; RETURN AX;"));
  }
  const char* kEndless[] = {
      "WHILE 1 DO; R:1;",
      "WHILE 1 DO CONTINUE; R:1;",
      "VARIABLE:I:=0; WHILE I>=0 DO I:=I+1; R:I;",
      "S:=0; WHILE 1 DO S:=S+C; R:S;",
      "S:=0; WHILE 1 DO S:=REF(S,1)+C; R:S;",
      "FOR I:=1 TO 1E18 DO; R:1;",
      "FOR I:=1 TO 2 DO FOR J:=1 TO 2 DO I:=1; R:1;",
      "FUNCTION F(X) WHILE X DO; RETURN X; END_FUNCTION R:F(1);",
      "R:\"CUSTOMED@LOOP\"(C);",
  };
  for (const int barCount : {3, 100'000}) {
    for (const char* text : kEndless) {
      SCOPED_TRACE(std::to_string(barCount) + " bars: " + text);
      Chart chart(Values(barCount, 1));
      chart.Formula().m_maxLoopWork = 100'000;
      ASSERT_TRUE(chart.Calc("R:7;"));
      EXPECT_FALSE(chart.Calc(text));
      { const WriteGuard lock(theApp.store.Lock()); }
      EXPECT_EQ(chart.Formula().m_pMain, nullptr);
      EXPECT_THAT(chart.Line(), AreValues(Values(barCount, 7)));
      EXPECT_FALSE(chart.Update(text));
    }
  }

  // The count starts again in every run, and the limit itself lets a long loop finish.
  Chart chart;
  chart.Formula().m_maxLoopWork = 100'000;
  const std::string text = "S:=0; FOR I:=1 TO 500 DO S:=S+C; R:S;";
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(chart.Update(text)) << run;
    EXPECT_THAT(chart.Line(), AreValues({500, 1000, 1500}));
  }
  EXPECT_THAT(Calculate("VARIABLE:S:=0; FOR I:=1 TO 1000000 DO S:=S+1; R:S;"),
              AreValues({1e6, 1e6, 1e6}));
}

}  // namespace
}  // namespace tovmir
