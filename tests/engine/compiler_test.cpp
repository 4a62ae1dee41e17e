#include "engine/statement_parser.h"
#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

using CompilerTest = LibraryTest;

struct ErrorCase {
  std::wstring text;  // with a "`" before the byte that the message points to
  std::wstring message;
  int length;
  IndexType type = kTypeIndicator;
};

void CheckErrors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& row : cases) {
    std::string text = WideToGbk(row.text);
    SCOPED_TRACE(text.substr(0, 80));
    const int pos = static_cast<int>(text.find('`')) + 1;
    const auto record = MakeRecord(text.erase(pos - 1, 1), row.type);
    CFormular formula(&record->Info());
    EXPECT_FALSE(formula.Compile());
    EXPECT_EQ(GbkToWide(formula.m_error.text), row.message);
    EXPECT_EQ(formula.m_error.pos, pos);
    EXPECT_EQ(formula.m_error.length, row.length);
    EXPECT_TRUE(!formula.m_pMain && formula.m_outputs.empty() && formula.m_functions.empty());
  }
}

TEST_F(CompilerTest, ReportsLexicalErrors) {
  CheckErrors({
      {L"均线:C`}; #", L"\"}\"缺少匹配符", 1},
      {L"X:`\"A\n\";", L"\"缺少匹配符", 1},
      {L"X:`'A", L"\"'\"缺少匹配符", 1},
      {L"X:-`1.2.3;", L"数值表达有错误，多小数点", 4},
      {L"X:`1e2.5;", L"数值表达有错误，指数不能为小数", 4},
      {L"X:`1e", L"数值表达有错误，缺少指数", 2},
      {L"X:`12e+;", L"数值表达有错误，缺少指数", 4},
      {L"X:`!C;", L"非法操作符\"!\"", 1},
      {L"X:C`&O;", L"非法操作符\"&\"", 1},
      {L"X:C`|O;", L"非法操作符\"|\"", 1},
      {L"X:C`==O;", L"非法操作符\"==\"", 0},
      {L"X:`\"a@b$c\";", L"不存在外部函数 A@B$C ", 5},
      {L"X:`\"ma.ma1\";", L"无效引用 MA.MA1 ", 6},
      {L"X:`\"A" + std::wstring(40, L'长') + L"\";", L"无效引用 A" + std::wstring(25, L'长'), 81},
      {L"X:C`@;", L"非法字符", 1},
  });
}

TEST_F(CompilerTest, ReportsErrorsOfTheWholeFormula) {
  std::wstring outputs;
  for (int i = 0; i < 256; ++i) outputs += L"C;";
  CheckErrors({
      {L"` {nothing} ", L"公式表达式不能为空！", 0},
      {L"`X:=C;", L"指标至少需要一个输出结果！", 0},
      {L"`MESSAGEBOX(1,'A','B');", L"指标至少需要一个输出结果！", 0},
      {L"ENTERLONG:C>O; `均线:MA(C,5);", L"交易系统指标公式只能输出交易信号！", 4,
       kTypeTradingSystem},
      {outputs + L"`X:C;", L"指标至多输出256个结果", 0},
  });
}

TEST_F(CompilerTest, ReportsErrorsOfFunctionDeclarations) {
  CheckErrors({
      {L"FUNCTION F(A`) END_FUNCTION", L"函数体不能为空", 1},
      {L"`FUNCTION F() FUNCTION G() 1; END_FUNCTION", L"FUNCTION 缺少 END_FUNCTION 匹配", 8},
      {L"FUNCTION `CLOSE(A) 1; END_FUNCTION", L"函数名错误，是否使用了保留字", 5},
      {L"FUNCTION `END_FUNCTION", L"函数名错误，是否使用了保留字", 12},
      {L"X:C; FUNCTION `x() 1; END_FUNCTION", L"\"X\"已被声明为变量或参数，不能用作函数名", 1},
      {L"FUNCTION F() 1; END_FUNCTION FUNCTION `F() 1; END_FUNCTION", L"\"F\"函数已存在，不能重名",
       1},
      {L"FUNCTION F `RETURN 1; END_FUNCTION", L"函数声明语法错误", 6},
      {L"FUNCTION F(A `B) 1; END_FUNCTION", L"函数声明语法错误", 1},
      {L"FUNCTION F(A,`) 1; END_FUNCTION", L"参数为非法变量", 1},
      {L"FUNCTION F(ARRAY `12) 1; END_FUNCTION", L"参数名错误", 2},
      {L"X:C; FUNCTION F(`X) 1; END_FUNCTION", L"\"X\"已被声明为变量或参数，不能用作参数名", 1},
      {L"FUNCTION F() X`:C; END_FUNCTION", L"语法错误，非法输出结果", 1},
      {L"FUNCTION F(A) RETURN A; END_FUNCTION X:`F(1,2);", L"语法错误，函数参数个数不符", 1},
      {L"FUNCTION F() RETURN; END_FUNCTION X`:F();", L"变量类型与参数类型不符", 1},
      {L"FUNCTION F() RETURN C; END_FUNCTION IF `F() THEN X:1;", L"IF语句条件只能为常量或常变量",
       1},
  });
}

TEST_F(CompilerTest, ReportsErrorsOfStatements) {
  CheckErrors({
      {L"IF `CLOSE>0 THEN X:1;", L"IF语句条件只能为常量或常变量", 5},
      {L"X:=5; IF `X THEN Y:1;", L"IF语句条件只能为常量或常变量", 1},
      {L"IF `THEN X:1;", L"IF语句条件只能为常量或常变量", 4},
      {L"IF 1 `THEN", L"IF条件语句缺少执行体", 4},
      {L"IF 1 THEN X:1; `ELSE", L"ELSE语句缺少执行体", 4},
      {L"IF 1 THEN X:=1 `ELSE Y;", L"语法错误，关键字使用不正确", 4},
      {L"FOR I:=1 TO `10; DO X:1;", L"FOR循环语句语法错误", 2},
      {L"FOR `I:=C TO 2 DO X:1;", L"FOR语句计数器只能为常量或常变量", 1},
      {L"FOR I:=1 TO `C DO X:1;", L"FOR语句计数界限只能为常量或常变量", 1},
      {L"FOR I:=1 TO 2 STEP `C DO X:1;", L"FOR语句计数步长只能为常量或常变量", 1},
      {L"FOR I:=1 TO `2", L"FOR循环语句缺少执行体", 1},
      {L"FOR I:=1 TO 2 `DO", L"FOR循环语句缺少执行体", 2},
      {L"`FOR", L"FOR循环语句缺少执行体", 3},
      {L"FOR `I=1 TO 2 DO X:1;", L"FOR初始化语法错误", 1},
      {L"WHILE `1; DO X:1;", L"WHILE循环语句语法错误", 1},
      {L"WHILE `C DO X:1;", L"WHILE语句条件只能为常量或常变量", 1},
      {L"WHILE 1 `DO", L"WHILE循环语句缺少执行体", 2},
      {L"`WHILE", L"WHILE循环语句缺少执行体", 5},
      {L"`BEGIN BEGIN X:1; END", L"BEGIN 缺少 END 匹配", 5},
      {L"`BEGIN END", L"BEGIN:END缺少过程执行体", 5},
      {L"X:C; `VARIABLE", L"语法错误，缺少\":\"", 8},
      {L"X:C; `GLOBAL", L"语法错误，缺少\":\"", 6},
      {L"`REFLINE 20;", L"语法错误，缺少\":\"", 7},
      {L"VARIABLE:A:=1,`B;", L"变量声明语法错误", 1},
      {L"VARIABLE:A:=1,`A:=2;", L"语法错误，声明或输出变量名重复", 1},
      {L"VARIABLE:A:=1; GLOBAL:G:=`A;", L"语法错误，声明或输出变量名重复", 1},
      {L"GLOBAL:G:=MA(C,2`);", L"全局变量只能为常变量", 1},
      {L"X:C; REFLINE`:", L"水平坐标线设置语法错误", 1},
      {L"REFLINE:1,`'A';", L"水平坐标线设置语法错误", 3},
      {L"REFLINE:1 `2;", L"水平坐标线设置语法错误", 1},
      {L"REFLINE:1,2,3,4,5,6,7,`-8;", L"水平坐标线最多7条", 2},
      {L"WHILE 1 DO BREAK `1 2;", L"跳转语句语法错误", 1},
      {L"WHILE 0 DO; CONTINUE `1;", L"跳转语句只能存在于FOR循环体内", 1},
      {L"RETURN `C+1;", L"RETURN语法错误", 1},
      {L"AUTOFILTER `1+1;", L"AUTOFILTER语法错误", 1},
  });
}

TEST_F(CompilerTest, ReportsErrorsOfExpressions) {
  CheckErrors({
      {L"X:(C+`1;", L"语法错误，括号缺少匹配符", 1},
      {L"X:(C`];", L"语法错误，括号缺少匹配符", 1},
      {L"X:C[`1>2];", L"语法错误，括号缺少匹配符", 1},
      {L"X:(`Y:=1);", L"语法错误，括号缺少匹配符", 1},
      {L"IF X`:=1 THEN Y:1;", L"语法错误，非法赋值:=操作", 2},
      {L"X:=1,Y`:=2;", L"语法错误，非法赋值:=操作", 2},
      {L"C,STICK,X`:1;", L"语法错误，非法输出结果", 1},
      {L"X:C`+;", L"语法错误，缺少运算参数", 1},
      {L"X:`*C;", L"语法错误，缺少运算参数", 1},
      {L"X:(`);", L"语法错误，缺少运算参数", 1},
      {L"X:MA(C,`);", L"语法错误，缺少运算参数", 1},
      {L"X:C `OPEN;", L"语法错误，缺少运算符", 4},
      {L"X:2`(3);", L"语法错误，缺少运算符", 1},
      {L"X:N`(5)+1;", L"语法错误，缺少运算符", 1},
      {L"X:MA(C,5)`[1];", L"语法错误，非法操作符\"[]\"", 1},
      {L"X:DATACOUNT`[1];", L"语法错误，非法操作符\"[]\"", 1},
      {L"`:C;", L"语法错误，缺少输出名称", 1},
      {L"CLOSE`:=1;", L"语法错误，缺少输出名称", 2},
      {L"N`:=5;", L"语法错误，指标参数禁止赋值操作", 2},
      {L"X:=Y`:=1;", L"语法错误，非法输出或赋值操作", 2},
      {L"C[1]`:=1;", L"语法错误，非法输出或赋值操作", 2},
      {L"一二三四五六七A:C; `一二三四五六七八:C;", L"变量名过长，最多15个英文字符", 16},
      {L"X:C+`YY;", L"语法错误，变量未定义", 2},
      {L"M:C; `M:O;", L"语法错误，声明或输出变量名重复", 1},
      {L"X:`MA(C);", L"语法错误，函数参数个数不符", 2},
      {L"X:`IF(1,(2,3));", L"语法错误，函数参数个数不符", 2},
      {L"X:`DRAWTEXT(C,C,'A');", L"绘图函数不可支持变量赋值", 8},
      {L"X:`MESSAGEBOX(1,'A','B');", L"系统函数不可支持结果输出", 10},
      {L"X:C`+STICK;", L"变量类型与参数类型不符", 1},
      {L"X:(1`,2);", L"变量类型与参数类型不符", 1},
      {L"X:`ENTERLONG;", L"变量类型与参数类型不符", 9},
      {L"`MA(DRAWTEXT(C,C,'A'),2);", L"变量类型与参数类型不符", 2},
      {L"X:=C,`Y;", L"逗号修饰符语法错误", 1},
      {L"X:C,`MA(C,2);", L"逗号修饰符语法错误", 2},
      {L"X:C,STICK `DASH;", L"逗号修饰符语法错误", 4},
      {L"IF 1`,STICK THEN X:1;", L"逗号修饰符语法错误", 1},
      {L"X:C,`LINETHICK(N);", L"参数错误", 9},
      {L"X:C,`LINETHICK(1,2);", L"参数个数不符", 9},
      {L"X:C,`COLORRGB(1,2);", L"参数个数不符", 8},
      {L"X:C,`LINETHICK(1+2);", L"函数语法错误", 9},
  });
}

// No text leads here, since only a declared name is made a call.
TEST_F(CompilerTest, RefusesACallTokenWithoutItsFunction) {
  CFormular formula(nullptr, "X:F;");
  ASSERT_TRUE(formula.Lex());
  formula.m_tokens[2].kind = TokenKind::kUserFunction;
  EXPECT_FALSE(StatementParser(formula, ParseMode::kChecking).ParseMain());
  EXPECT_EQ(GbkToWide(formula.m_error.text), L"非法变量");
  EXPECT_EQ(formula.m_error.pos, 3);
}

TEST_F(CompilerTest, WarnsOfTheFirstUnnamedPlainLine) {
  CFormular formula(nullptr, "C,STICK; DRAWTEXT(C,C,'A'); IF(C,1,2); O;");
  ASSERT_TRUE(formula.Compile());
  EXPECT_EQ(GbkToWide(formula.m_warning.text), L"有未命名的输出，是否赋值号书写错误？");
  EXPECT_EQ(formula.m_warning.pos, 29);
  EXPECT_EQ(formula.m_warning.length, 0);

  formula.SetIndex(nullptr, "X:C;");
  ASSERT_TRUE(formula.Compile());
  EXPECT_EQ(formula.m_warning.pos, 0);
}

TEST_F(CompilerTest, StylesTheLine) {
  // Draw type, colour, thickness, ALIGN, VALIGN, FONTSIZE, PRECISION.
  using Style = std::array<int, 7>;
  const std::pair<const char*, Style> kCases[] = {
      {"X:C;", {0, -1, 1, 0, 1, 255, 255}},
      {"X:C,COLORRED,LINETHICK2,STICK;", {6, 0xFF, 2, 0, 1, 255, 255}},
      {"C,color00a5ff,ALIGN2,VALIGN0,FONTSIZE12,PRECIS3", {0, 0xA5FF, 1, 2, 0, 12, 3}},
      {"X:C,ALIGN5,VALIGN7,PRECISION9,DASH;", {30, -1, 1, 0, 1, 255, 9}},
      {"X:C,ALIGN(5),VALIGN(-1),FONTSIZE(-3),PRECISION(11),LINETHICK(12);",
       {0, -1, 9, 2, 0, 0, 10}},
      {"X:C,COLORRGB(257,2.5,3),NODRAW();", {1, 0x030201, 1, 0, 1, 255, 255}},
      {"X:C,COLOR('FF0000');", {0, 0xFF0000, 1, 0, 1, 255, 255}},
      {"X:C,SYSCOLOR(5);", {0, 0x100005, 1, 0, 1, 255, 255}},
      {"EXITSHORT:C;", {11, -1, 1, 0, 1, 255, 255}},
      {"ENTERLONG:C; EXITLONG:C; ENTERLONG:O,COLORGRAY;", {8, 0x808080, 1, 0, 1, 255, 255}},
      // What belongs to no line leaves the one before it alone.
      {"X:C; Y:=C,COLORRED; MESSAGEBOX(1,'A','B'),STICK;", {0, -1, 1, 0, 1, 255, 255}},
      {"X:C; FUNCTION F() DRAWTEXT(C,C,'A'),COLORRED; END_FUNCTION", {0, -1, 1, 0, 1, 255, 255}},
  };
  FakeHost host;
  Chart chart;
  chart.host = &host;
  for (const auto& [text, style] : kCases) {
    ASSERT_TRUE(chart.Calc(text)) << text;
    const _outputdata& line = chart.out[0];
    EXPECT_EQ((Style{line.drawType, line.color, line.lineThick, line.align, line.valign,
                     line.fontSize, line.precision}),
              style)
        << text;
  }
}

TEST_F(CompilerTest, WritesItsFindingsIntoTheRecord) {
  const auto record = MakeRecord("REFLINE:-20,50.5; A:VISBARCOUNT; C;");
  tag_INDEXINFO& rec = record->Info();
  rec.flags = kFlagCompileError | kFlagHidden;
  rec.refLines[2] = 9;
  rec.referenceCount = 3;
  ASSERT_TRUE(Chart().Calc(rec));

  EXPECT_EQ(+rec.flags, kFlagHidden);
  EXPECT_EQ(rec.outputCount, 2);
  EXPECT_STREQ(rec.firstOutputNames[0], "A");
  EXPECT_STREQ(rec.outputNames[1], "#2");
  EXPECT_EQ(rec.refLineCount, 2);
  EXPECT_EQ((Values{rec.refLines[0], rec.refLines[1], rec.refLines[2]}), (Values{-20, 50.5, 0}));
  EXPECT_EQ(+rec.visibleRange, kUsesVisibleRange);
  EXPECT_EQ(rec.referenceCount, 0);

  EXPECT_TRUE(Chart().Calc(MakeRecord("X:=C;", kTypeTradingSystem)->Info()));
}

}  // namespace
}  // namespace tovmir
