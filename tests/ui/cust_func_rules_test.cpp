// The rules of the user-function and plug-in pages that need no window: the texts given to the
// formula object, the header check, positions in the editors, the colours, and what fits a record.
#include "ui/cust_func_rules.h"

#include <gmock/gmock.h>

#include "engine/formular.h"
#include "support/chart.h"

namespace tovmir {
namespace ui {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ColorSpan.
void PrintTo(const ColorSpan& span, std::ostream* out) {
  *out << "{" << span.from << ", " << span.to << ", " << std::hex << span.color << "}";
}

}  // namespace ui
namespace {

using ui::ColorSpan;

// The function table comes with Init.
using CustFuncTexts = LibraryTest;
using CustFuncHeader = LibraryTest;
using CustFuncPositions = LibraryTest;
using CustFuncRecord = LibraryTest;
using CustFuncColors = LibraryTest;

TEST_F(CustFuncTexts, AreBuiltFromTheHeaderAndTheBody) {
  EXPECT_EQ(ui::HeaderText(L"F(A)"), "FUNCTION F(A)\r\nEND_FUNCTION");

  struct Case {
    std::wstring header;
    std::string whole;
    // The bytes in front of the body: "FUNCTION " takes 9, the header its own length and the line
    // break 2. F(A) gives 9 + 4 + 2 = 15, and ##, which replaces a blank header, gives 13. The
    // Chinese header has five characters but seven bytes, hence 18.
    int bodyStart;
  };
  const Case cases[] = {
      {L"F(A)", "FUNCTION F(A)\r\nRETURN A;\r\nEND_FUNCTION", 15},
      {L"", "FUNCTION ##\r\nRETURN A;\r\nEND_FUNCTION", 13},
      {L" \t", "FUNCTION ##\r\nRETURN A;\r\nEND_FUNCTION", 13},
      // Seven bytes of header.
      {L"函数(A)", WideToGbk(L"FUNCTION 函数(A)\r\nRETURN A;\r\nEND_FUNCTION"), 18},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(WideToGbk(test.header));
    const ui::FunctionText whole = ui::WholeText(test.header, L"RETURN A;");
    EXPECT_EQ(whole.gbk, test.whole);
    EXPECT_EQ(whole.bodyStart, test.bodyStart);
    const ui::FunctionText tested = ui::TestText(test.header, L"RETURN A;");
    // The test text adds a statement behind the function, which leaves the start of the body where
    // it was.
    EXPECT_EQ(tested.gbk, test.whole + "\r\n100");
    EXPECT_EQ(tested.bodyStart, test.bodyStart);
  }
}

// The header alone, as the page checks it while it is typed.
TEST_F(CustFuncHeader, ParsesOnlyAWholeHeader) {
  struct Case {
    const char* header;
    int params;          // -1: refused
    std::wstring error;  // of a refusal
    // "FUNCTION " takes 9 bytes, so the header starts at 10, where the reserved name MA is
    // refused. A header that breaks off is refused right behind its last character: "F(A, B" has
    // six, which gives 10 + 6 = 16. A surplus word is refused where it starts, as X at 15.
    int errorPos = 0;    // 1-based, in the header text
  };
  const Case cases[] = {
      {"F(A, B)", 2, L""},
      {"F(A, ARRAY B)", 2, L""},
      {"F()", 0, L""},
      {"F", 0, L""},
      // Still being typed.
      {"F(A, B", -1, L"函数声明语法错误", 16},
      {"F(A,", -1, L"函数声明语法错误", 14},
      {"F(", -1, L"函数声明语法错误", 12},
      // More than a header.
      {"F(A) X", -1, L"函数声明语法错误", 15},
      {"F(A) END_FUNCTION FUNCTION G()", -1, L"函数声明语法错误", 15},
      {"MA(A)", -1, L"函数名错误，是否使用了保留字", 10},
      {"F A", -1, L"函数声明语法错误", 12},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.header);
    CFormular formula(nullptr, ui::HeaderText(GbkToWideStd(test.header)).c_str());
    // The declaration is parsed directly here, without Compile, so the tokens have to be made
    // first.
    ASSERT_TRUE(formula.Lex());
    const qxfunction* function = formula.ParseFunctionDecl();
    if (test.params < 0) {
      EXPECT_FALSE(function);
      EXPECT_EQ(GbkToWide(formula.m_error.text), test.error);
      EXPECT_EQ(formula.m_error.pos, test.errorPos);
      // A refused declaration must leave no half-made function behind for a later lookup to find.
      EXPECT_TRUE(formula.m_functions.empty());
      continue;
    }
    ASSERT_TRUE(function);
    EXPECT_EQ(function->m_name, "F");
    EXPECT_EQ(std::ssize(function->m_params), test.params);
    EXPECT_EQ(formula.FindLocalFunction("F"), function);
  }
}

TEST_F(CustFuncPositions, CountCharactersAndLineBreaksOnce) {
  const std::string text = WideToGbk(L"甲乙\r\nX");  // 4 + 2 + 1 bytes
  struct Case {
    int bytes;
    int chars;
  };
  // A character counts once all its bytes lie before the offset: byte 1 is inside 甲 and gives 0.
  // CR and LF count as one, so 5, between them, still gives 2 and 6 gives 3. Offsets outside the
  // text are held to its ends, 99 to 4 and -3 to 0.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 4}, {99, 4}, {-3, 0}};
  for (const Case& test : cases) {
    EXPECT_EQ(ui::CharPosition(text, test.bytes), test.chars) << test.bytes;
  }
}

// The test's own course: the error of a body behind Chinese text lands on its word in the editor.
TEST_F(CustFuncPositions, PutAnErrorOfTheBodyOnItsWord) {
  const std::wstring body = L"甲:=A;\r\nRETURN B;";  // the editor shows B at character 13
  const ui::FunctionText text = ui::TestText(L"F(A)", body);
  CFormular formula(nullptr, text.gbk.c_str());
  ASSERT_FALSE(formula.Compile());
  // The error position is 1-based and counts from the start of the whole text. The body starts at
  // 15 and B is its byte 15, so the position is 31 and 31 - 1 - 15 gives 15. CharPosition then
  // takes off one for 甲 and one for the line break, which leaves 13.
  const int bytes = formula.m_error.pos - 1 - text.bodyStart;
  EXPECT_EQ(ui::CharPosition(std::string_view(text.gbk).substr(text.bodyStart), bytes), 13);
}

TEST_F(CustFuncRecord, TakesWhatTheTestCompiledAndRebuildsItsHeader) {
  const ui::FunctionText text = ui::TestText(L"Fn(a, ARRAY b)", L"s := a + b;\r\nRETURN s;");
  CFormular formula(nullptr, text.gbk.c_str());
  ASSERT_TRUE(formula.Compile()) << formula.m_error.text;
  // The declaration says Fn, but names are kept in upper case.
  const qxfunction* function = formula.FindLocalFunction("FN");
  ASSERT_TRUE(function);

  qxcustfuncinfo info = {};
  // Stands for the leftover of an earlier function with more parameters; filling in a function of
  // two has to clear it.
  SetField(info.paramNames[5], "OLD");
  ui::FillCompiled(info, *function);
  EXPECT_STREQ(info.name, "FN");
  EXPECT_EQ(info.paramCount, 2u);
  EXPECT_STREQ(info.paramNames[0], "A");
  EXPECT_STREQ(info.paramNames[1], "B");
  EXPECT_STREQ(info.paramNames[5], "");
  EXPECT_EQ(info.paramTypes[0], ArgType::kNumber);
  EXPECT_EQ(info.paramTypes[1], ArgType::kArray);
  // A number plus an array is a series, and s carries that on to the result.
  EXPECT_EQ(info.resultType, ResultType::kSeries);
  EXPECT_EQ(ui::RebuildHeader(info), L"FN(A, ARRAY B)");

  // The count alone decides what the header shows: the names A and B are still in the record.
  info.paramCount = 0;
  EXPECT_EQ(ui::RebuildHeader(info), L"FN()");
}

TEST_F(CustFuncRecord, RefusesNamesThatDoNotFitAndCutsTextsAtACharacter) {
  const std::string name31(31, 'N');
  // The limits count GBK bytes, not characters: sixteen letters would fit a function name, sixteen
  // Chinese characters do not.
  const std::string chinese16 = WideToGbk(std::wstring(16, L'汉'));  // 32 bytes
  struct Case {
    std::string name;
    std::string param;
    std::wstring refusal;
  };
  const Case cases[] = {
      {name31, std::string(15, 'P'), L""},
      {name31 + "N", "P", L"函数名超过最大限制31个字节"},
      {chinese16, "P", L"函数名超过最大限制31个字节"},
      {"F", std::string(16, 'P'), L"参数名超过最大限制15个字节"},
      {"F", WideToGbk(L"参数名有八个字节"), L"参数名超过最大限制15个字节"},  // 16 bytes
  };
  for (const Case& test : cases) {
    qxfunction function(test.name);
    // A valid parameter comes first, so the check has to look beyond it to find the long name.
    function.AddParam("A", ResultKind::kScalar);
    function.AddParam(test.param, ResultKind::kScalar);
    EXPECT_EQ(ui::CheckHeaderNames(function), test.refusal) << test.name << " " << test.param;
  }

  EXPECT_EQ(ui::CheckPluginNames(std::wstring(31, L'M'), std::wstring(31, L'F')), L"");
  EXPECT_EQ(ui::CheckPluginNames(std::wstring(16, L'模'), L"F"), L"模块名超过最大限制31个字节");
  EXPECT_EQ(ui::CheckPluginNames(L"M", std::wstring(32, L'F')), L"函数名超过最大限制31个字节");
  for (const wchar_t* module : {L"..\\Lib", L"../Lib", L"C:Lib"}) {
    EXPECT_EQ(ui::CheckPluginNames(module, L"F"), L"模块名和函数名不能含有\\、/或:") << module;
  }
  EXPECT_EQ(ui::CheckPluginNames(L"Lib", L"a\\b"), L"模块名和函数名不能含有\\、/或:");

  // 63 bytes are free in a brief, 514 and 513 in the usages.
  qxcustfuncinfo cust = {};
  // A text is cut between characters, so a byte can stay free: 31 characters fill 62 of the
  // brief's 63 bytes, and a letter with 256 characters fills 513 of the usage's 514.
  ui::FillTexts(cust, std::wstring(40, L'汉'), L"a" + std::wstring(300, L'汉'));
  EXPECT_EQ(GbkToWide(cust.brief), std::wstring(31, L'汉'));
  EXPECT_EQ(GbkToWide(cust.usage), L"a" + std::wstring(256, L'汉'));
  tag_DllFuncInfo dll = {};
  // The letter now leads the brief, where 1 + 31 * 2 = 63 fills it exactly; the usage takes 512 of
  // its 513 bytes.
  ui::FillTexts(dll, L"a" + std::wstring(40, L'汉'), std::wstring(300, L'汉'));
  EXPECT_EQ(GbkToWide(dll.brief), L"a" + std::wstring(31, L'汉'));
  EXPECT_EQ(GbkToWide(dll.usage), std::wstring(256, L'汉'));
}

// The colours have red in the lowest byte, as a COLORREF does, so 0xFF0000 is blue. The default
// differs from all the others, which makes uncoloured text easy to tell apart.
constexpr uint32_t kDefault = 0x123456;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kFunction = 0x000080;
constexpr uint32_t kVariable = 0xFF0000;
constexpr uint32_t kKeyword = 0xFF00FF;
constexpr uint32_t kOrange = 0x4080FF;  // user functions and double quotes
constexpr uint32_t kGrey = 0x808080;

TEST_F(CustFuncColors, FollowTheWordsOfTheHeaderWhereTheyStand) {
  CFormular formula(nullptr, ui::HeaderText(L"F(A, ARRAY B)").c_str());
  ASSERT_TRUE(formula.Lex());
  ASSERT_TRUE(formula.ParseFunctionDecl());
  // The formula counts positions in its whole text, while the spans count from the start of the
  // header; kHeaderStart links the two. Spans are half-open and leave no gaps, so the comma and
  // the space after A become the one default span from 3 to 5.
  EXPECT_THAT(ui::SyntaxColors("F(A, ARRAY B)", formula, ui::kHeaderStart, kDefault),
              testing::ElementsAre(ColorSpan{0, 1, kOrange}, ColorSpan{1, 2, kDefault},
                                   ColorSpan{2, 3, kVariable}, ColorSpan{3, 5, kDefault},
                                   ColorSpan{5, 10, kKeyword}, ColorSpan{10, 11, kDefault},
                                   ColorSpan{11, 12, kVariable}, ColorSpan{12, 13, kDefault}));
}

TEST_F(CustFuncColors, MarkCommentsQuotesAndWordsOfTheBody) {
  // Bytes: the comment 0-2, X 3, MA 6-7, A 9, 'S' 14-16, the line comment 18-21 with its line
  // feed, "R" 22-24, RETURN 26-31, X 33; then a quote that stays open.
  const std::string body = "{c}X:=MA(A,2)+'S';//x\n\"R\"\nRETURN X;'T";
  const ui::FunctionText text = ui::WholeText(L"F(A)", GbkToWideStd(body));
  CFormular formula(nullptr, text.gbk.c_str());
  // The colours are expected even though the body ends in an open quote, so nothing is asked of
  // the parse itself.
  formula.ParseQuiet();
  // Neighbouring pieces of one colour are merged: ",2)+" is the one span from 10 to 14. The open
  // quote at 35 gets no colour of its own and joins the semicolon before it, up to the end at 37.
  EXPECT_THAT(ui::SyntaxColors(body, formula, text.bodyStart, kDefault),
              testing::ElementsAre(ColorSpan{0, 3, kGreen}, ColorSpan{3, 4, kVariable},
                                   ColorSpan{4, 6, kDefault}, ColorSpan{6, 8, kFunction},
                                   ColorSpan{8, 9, kDefault}, ColorSpan{9, 10, kVariable},
                                   ColorSpan{10, 14, kDefault}, ColorSpan{14, 17, kGrey},
                                   ColorSpan{17, 18, kDefault}, ColorSpan{18, 22, kGreen},
                                   ColorSpan{22, 25, kOrange}, ColorSpan{25, 26, kDefault},
                                   ColorSpan{26, 32, kKeyword}, ColorSpan{32, 33, kDefault},
                                   ColorSpan{33, 34, kVariable}, ColorSpan{34, 37, kDefault}));

  // The second byte of 皗 is that of "{", which opens no comment there.
  const std::string chinese = WideToGbk(L"皗x");
  ASSERT_EQ(chinese, "\xB0{x");
  const ui::FunctionText other = ui::WholeText(L"F()", GbkToWideStd(chinese));
  CFormular parsed(nullptr, other.gbk.c_str());
  parsed.ParseQuiet();
  // Both bytes of the character and the x, to which nothing is assigned, stay together in one
  // default span.
  EXPECT_THAT(ui::SyntaxColors(chinese, parsed, other.bodyStart, kDefault),
              testing::ElementsAre(ColorSpan{0, 3, kDefault}));
}

}  // namespace
}  // namespace tovmir
