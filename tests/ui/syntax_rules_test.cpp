/*
 * Checks the helpers behind the formula editor's colouring, hover tips and caret handling by
 * calling them directly, mostly from tables of cases, without opening a window. SyntaxRulesTest
 * swaps the global g_funcDescMap for a small known set and restores it afterwards, so the tests
 * that build tips or hover words do not depend on what was registered before. Colouring is checked
 * on a parsed CFormular, while the searches for a parenthesis, visible bytes and a tip's place
 * take plain values and need no fixture.
 */
#include "ui/controls/syntax_rules.h"

#include "store/func_desc.h"
#include "support/chart.h"

namespace tovmir::ui {
namespace {

std::string Gbk(const wchar_t* text) { return WideToGbkStd(text); }

// With a few descriptions of its own; the map is given back as it was.
class SyntaxRulesTest : public LibraryTest {
 protected:
  // The copy is taken in the initialiser list, before the body empties the global map that
  // AddFuncDesc fills.
  SyntaxRulesTest() : m_saved(g_funcDescMap) {
    g_funcDescMap.clear();
    AddFuncDesc(Id{5501}, 15, kVisibleInBoth, "MA", Gbk(L"简单移动平均"), "MA(X,N)");
    // A second entry under the same name. A multimap keeps equal keys in the order of insertion,
    // so a tip that shows "second" did not take the first description.
    AddFuncDesc(Id{5501}, 15, kVisibleInBoth, "MA", "second", "not shown");
    AddFuncDesc(Id{10001}, 24, kVisibleInBoth, "IF", Gbk(L"条件"), "IF X THEN Y");
    AddFuncDesc(Id{9500}, 26, kVisibleInBoth, "\"CUSTOMED@F\"", "", "\"CUSTOMED@F\"(X)");
    // Kept under the names as registered; formulas reach them upper-cased.
    AddFuncDesc(Id{9501}, 26, kVisibleInBoth, "\"CUSTOMED@myF\"", "mine", "\"CUSTOMED@myF\"(X)");
    AddFuncDesc(Id{9000}, 25, kVisibleInBoth, "\"MyLib@Twice\"", Gbk(L"两倍"), "twice");
    AddFuncDesc(Id{6504}, 18, kVisibleInBoth, "COLORRED", Gbk(L"红色"), "COLORRED");
    AddFuncDesc(Id{6501}, 18, kVisibleInBoth, "COLOR", Gbk(L"颜色"), "COLORBBGGRR");
    // Described on purpose: a word classed as a variable must get no tip even though its name is
    // found in the map.
    AddFuncDesc(Id{0}, 15, kVisibleInBoth, "VAR1", "a variable's", "never shown");
  }
  ~SyntaxRulesTest() override { g_funcDescMap = std::move(m_saved); }

  std::multimap<std::string, FuncDesc, std::less<>> m_saved;
};

_worditem Word(WordClass wordClass, const std::string& text) {
  _worditem word;
  word.text = text;
  word.wordClass = wordClass;
  return word;
}

TEST_F(SyntaxRulesTest, ColoursEveryWordByItsClass) {
  constexpr uint32_t kDefault = 0x123456;
  // Holds a comment, an assignment, calls, keywords, a string, attribute words and a quoted
  // reference. ZZ is known to nobody, so it must come out in the default colour, like the
  // operators and numbers.
  const std::string text =
      "{c}VAR1:=MA(C,N)+2;\nIF VAR1>0 THEN X:'s',COLORRED,LINETHICK2;\nY:\"CUSTOMED@F\"(ZZ);";
  const auto record = MakeRecord("");
  CFormular formula(&record->Info(), text.c_str());
  formula.ParseQuiet();

  std::string painted;
  int next = 0;
  // The ranges must join without a gap or overlap: each starts where the last one ended, and the
  // check after the call sees that they reach the end of the text. Blanks are reported too but
  // left out of the painted string to keep it readable.
  ColorWords(formula, 0, kDefault, [&](int from, int to, uint32_t color) {
    EXPECT_EQ(from, next);
    next = to;
    if (text[from] == ' ' || text[from] == '\n') return;
    char colour[16];
    snprintf(colour, sizeof colour, ":%06X ", color);
    painted += text.substr(from, to - from) + colour;
  });
  EXPECT_EQ(next, static_cast<int>(text.size()));
  EXPECT_EQ(painted,
            "{c}:008000 VAR1:FF0000 :=:123456 MA:000080 (:123456 C:000080 ,:123456 N:FF8080 "
            "):123456 +:123456 2:123456 ;:123456 IF:FF00FF VAR1:FF0000 >:123456 0:123456 "
            "THEN:FF00FF X:FF0000 ::123456 's':808080 ,:123456 COLORRED:000080 ,:123456 "
            "LINETHICK2:000080 ;:123456 Y:FF0000 ::123456 \"CUSTOMED@F\":4080FF (:123456 "
            "ZZ:123456 ):123456 ;:123456 ");

  // From the middle: the first word painted is the one that covers the offset.
  int first = -1;
  // Offset 5 lies inside VAR1, which covers offsets 3 to 6 after the three characters of the
  // comment, so painting has to step back to 3.
  ColorWords(formula, 5, kDefault, [&](int from, int, uint32_t) {
    if (first < 0) first = from;
  });
  EXPECT_EQ(first, 3);
}

TEST(SyntaxRules, FindsTheParenthesisThatTheCaretStandsIn) {
  // The result is an offset from the start of the whole text, or -1. Closed pairs are skipped: in
  // "A(B(C)" the inner pair is complete, which leaves the one at 1. A parenthesis with no name
  // before it does not count, a line break ends the search, and a caret past the end, such as 99,
  // acts as one at the end.
  const struct {
    const wchar_t* text;
    int caret;
    int paren;
  } kCases[] = {
      {L"MA(", 3, 2},          {L"MA(C,5", 6, 2}, {L"MA(C,(1+2)*3", 12, 2},
      {L"A(B(C", 5, 3},        {L"A(B(C)", 6, 1}, {L"MA(C)", 5, -1},
      {L"(", 1, -1},           {L"(C,", 3, -1},   {L"MA(\nC,", 6, -1},
      {L"X:=1;\nMA(C", 10, 8}, {L"MA(C", 1, -1},  {L"MA(C", 99, 2},
  };
  for (const auto& c : kCases) EXPECT_EQ(FindOpenParen(c.text, c.caret), c.paren) << c.text;
}

TEST(SyntaxRules, CountsTheVisibleLinesInBytes) {
  // Offsets go in as wide characters and come out as GBK bytes, where 中 takes two: character 2 is
  // byte 3, and the end value -1 means the whole text, 6 bytes.
  EXPECT_EQ(VisibleBytes(L"a中b\nc", 2, -1), std::make_pair(3, 6));
  EXPECT_EQ(VisibleBytes(L"a中b\nc", 1, 4), std::make_pair(1, 5));
  EXPECT_EQ(VisibleBytes(L"", 0, -1), std::make_pair(0, 0));
}

TEST_F(SyntaxRulesTest, BuildsATipFromTheFirstDescription) {
  // The title joins a label for the class, the word as asked for and the description; the space
  // stays when the description is empty. The body keeps the spelling that was registered, so
  // "CUSTOMED@MYF" finds the entry written with "myF".
  const struct {
    WordClass wordClass;
    const char* text;
    const wchar_t* title;
    const wchar_t* body;
  } kCases[] = {
      {WordClass::kFunction, "MA", L"函数：MA 简单移动平均", L"用法：\r\nMA(X,N)\n"},
      {WordClass::kKeyword, "IF", L"关键字：IF 条件", L"用法：\r\nIF X THEN Y\n"},
      {WordClass::kReference, "\"CUSTOMED@F\"", L"自定义函数：\"CUSTOMED@F\" ",
       L"用法：\r\n\"CUSTOMED@F\"(X)\n"},
      {WordClass::kReference, "\"CUSTOMED@MYF\"", L"自定义函数：\"CUSTOMED@MYF\" mine",
       L"用法：\r\n\"CUSTOMED@myF\"(X)\n"},
      {WordClass::kReference, "\"MYLIB@TWICE\"", L"自定义函数：\"MYLIB@TWICE\" 两倍",
       L"用法：\r\ntwice\n"},
  };
  for (const auto& c : kCases) {
    const auto tip = MakeTip(Word(c.wordClass, c.text));
    ASSERT_TRUE(tip) << c.text;
    EXPECT_EQ(tip->title, c.title);
    EXPECT_EQ(tip->body, c.body);
  }
  // Only function words, keywords and references with a description have a tip.
  EXPECT_FALSE(MakeTip(Word(WordClass::kVariable, "VAR1")));
  EXPECT_FALSE(MakeTip(Word(WordClass::kFunction, "EMA")));
  // MA has a description, but the class decides first.
  EXPECT_FALSE(MakeTip(Word(WordClass::kIdentifier, "MA")));
}

TEST_F(SyntaxRulesTest, ReadsAnAttributeWordUnderItsFamilysName) {
  // The value is cut off and the word becomes a function, so that MakeTip can find the family.
  // PRECISION3 must not stop at the shorter PRECIS. A variable that happens to be called ALIGN1
  // keeps its name and class.
  const struct {
    WordClass wordClass;
    const char* text;
    WordClass hoverClass;
    const char* hoverText;
  } kCases[] = {
      {WordClass::kIdentifier, "LINETHICK2", WordClass::kFunction, "LINETHICK"},
      {WordClass::kIdentifier, "COLOR0000FF", WordClass::kFunction, "COLOR"},
      {WordClass::kIdentifier, "ALIGN1", WordClass::kFunction, "ALIGN"},
      {WordClass::kIdentifier, "VALIGN2", WordClass::kFunction, "VALIGN"},
      {WordClass::kIdentifier, "FONTSIZE12", WordClass::kFunction, "FONTSIZE"},
      {WordClass::kIdentifier, "PRECIS2", WordClass::kFunction, "PRECIS"},
      {WordClass::kIdentifier, "PRECISION3", WordClass::kFunction, "PRECISION"},
      {WordClass::kIdentifier, "ZZ", WordClass::kIdentifier, "ZZ"},
      // As the parse of the whole text classes them.
      {WordClass::kFunction, "LINETHICK2", WordClass::kFunction, "LINETHICK"},
      {WordClass::kFunction, "COLOR0000FF", WordClass::kFunction, "COLOR"},
      {WordClass::kFunction, "ALIGN1", WordClass::kFunction, "ALIGN"},
      {WordClass::kVariable, "ALIGN1", WordClass::kVariable, "ALIGN1"},
      // A named colour shows its own description where it has one, else that of COLOR.
      {WordClass::kFunction, "COLORRED", WordClass::kFunction, "COLORRED"},
      {WordClass::kFunction, "COLORGREEN", WordClass::kFunction, "COLOR"},
      {WordClass::kFunction, "EMA", WordClass::kFunction, "EMA"},
  };
  for (const auto& c : kCases) {
    const _worditem word = HoverWord(Word(c.wordClass, c.text));
    EXPECT_EQ(word.wordClass, c.hoverClass) << c.text;
    EXPECT_EQ(word.text, c.hoverText);
  }
  EXPECT_EQ(MakeTip(HoverWord(Word(WordClass::kFunction, "COLORGREEN")))->title,
            L"函数：COLOR 颜色");
}

TEST(SyntaxRules, KeepsATipOnTheScreen) {
  const struct {
    int left, top, width, height;
    TipPlace place;
  } kCases[] = {
      {100, 100, 200, 50, {100, 100}},  // room enough
      {890, 100, 100, 50, {890, 100}},  // 890 + 10 + 100 just fits a screen 1000 wide
      {891, 100, 100, 50, {890, 100}},  // moved left of the edge by 10
      {100, 730, 100, 50, {100, 730}},  // 730 + 50 + 20 just fits a screen 800 high
      {100, 731, 100, 50, {100, 641}},  // moved above the point by its height and 40
      {950, 790, 100, 50, {890, 700}},
  };
  for (const auto& c : kCases) {
    // The two directions are settled separately. In the last case 950 + 10 + 100 passes 1000,
    // giving 1000 - 100 - 10 = 890, and 790 + 50 + 20 passes 800, giving 790 - 50 - 40 = 700.
    const TipPlace place = PlaceTip(c.left, c.top, c.width, c.height, 1000, 800);
    EXPECT_EQ(place.left, c.place.left) << c.left << ',' << c.top;
    EXPECT_EQ(place.top, c.place.top);
  }
}

}  // namespace
}  // namespace tovmir::ui
