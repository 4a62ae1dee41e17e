// Whatever a formula nests, a host's thread with 1 MB of stack survives it.
#include <functional>

#include "support/chart.h"
#include "support/small_stack.h"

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

}  // namespace
}  // namespace tovmir
