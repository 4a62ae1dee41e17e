// The formula editor's rules that need no window.
#include "ui/editor_rules.h"

#include <cstring>

#include "engine/text.h"
#include "platform/platform.h"
#include "support/chart.h"

namespace tovmir::ui {
namespace {

using testing::ElementsAre;

// The rules that look up the words of the language need the library started.
using EditorRulesTest = LibraryTest;

// Compares the raw bytes of the whole record, slots beyond the parameter count included, so it
// also notices a change that no count or name would show. The refused merge further down relies on
// that.
bool SameBytes(const tag_INDEXINFO& a, const tag_INDEXINFO& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Appends at the slot that the count names and raises the count. It does not check for room, so a
// caller may add at most kMaxParams. Only name, type and range are written; the range is given as
// default, minimum, maximum, step.
void AddNumber(tag_INDEXINFO& rec, const char* name, tag_PARAMRANGE range) {
  tag_INDEXPARAM& param = rec.params[rec.paramCount++];
  SetField(param.name, name);
  param.type = kParamNumber;
  param.number = range;
}

// As AddNumber, for a text parameter. The strings are taken as the record's own GBK bytes, so a
// caller with Chinese text converts it first.
void AddText(tag_INDEXINFO& rec, const char* name, const char* text) {
  tag_INDEXPARAM& param = rec.params[rec.paramCount++];
  SetField(param.name, name);
  param.type = kParamText;
  SetField(param.defaultText, text);
}

// With only a name, this is a number row with every value cell empty, which CheckParams accepts
// and reads as zeros.
ParamRow Row(std::wstring name, std::wstring type = kNumberTypeText, std::wstring def = L"",
             std::wstring min = L"", std::wstring max = L"", std::wstring step = L"") {
  // The order of the cells is that of the table's columns. The first stays empty because the rules
  // under test do not fill it, as the "old" cells of a later test show.
  return {L"", name, type, def, min, max, step};
}

// The number of decimals is counted on the truncated value, and printing then rounds to it.
// 0.00005 at four decimals truncates to 0.0000, so no decimals are left and it shows "0", not
// "0.0001"; 12.34567 keeps four and is rounded to 12.3457.
TEST(EditorRulesNumbers, FormattingShowsTheDecimalsThatTheValueHas) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } kCases[] = {
      {1.5, 4, "1.5"},
      {-1.25, 4, "-1.25"},
      {2.0, 4, "2"},
      {0.3333, 4, "0.3333"},
      {3.0, 2, "3"},
      {0.1, 0, "0"},
      {1.05, 2, "1.05"},
      {-0.5, 2, "-0.5"},
      {100, 4, "100"},
      {0.00005, 4, "0"},
      {12.34567, 4, "12.3457"},
      {0.99999, 4, "1"},  // printing rounds up what the count truncated: no "1.0000"
  };
  for (const auto& [value, decimals, text] : kCases) {
    EXPECT_EQ(FormatNumber(value, decimals), text) << value << ' ' << decimals;
  }
}

// Reading stops at the first character that cannot continue the number, and gives 0 when nothing
// was read. An exponent counts only with digits, so "1e" is 1. Hexadecimal and "inf" are not taken
// ("0x10" stops at the x), and a value too large for a double gives 0, not infinity.
TEST(EditorRulesNumbers, ReadingTakesTheLeadingDecimalNumber) {
  const std::pair<const wchar_t*, double> kCases[] = {
      {L"12.5abc", 12.5}, {L"", 0},   {L"abc", 0},  {L" -3", -3}, {L"+4.", 4},   {L".5", 0.5},
      {L"1e2", 100},      {L"1e", 1}, {L"0x10", 0}, {L"inf", 0},  {L"1e999", 0}, {L"-", 0},
  };
  for (const auto& [text, value] : kCases) EXPECT_EQ(ReadNumber(text), value) << text;
}

// -1 means that the name is good; any other result is an index in wide characters. The first
// character has the stricter rule: "-" and "%" pass inside "A-B%&" but are refused at position 0,
// as a digit is.
TEST(EditorRulesNames, TheRuleGivesThePositionOfTheFirstBadCharacter) {
  const std::pair<const wchar_t*, int> kCases[] = {
      {L"MA5", -1}, {L"_X", -1}, {L"量比", -1}, {L"A-B%&", -1}, {L"x量1", -1},
      {L"5MA", 0},  {L"-A", 0},  {L"A B", 1},   {L"AB.C", 2},   {L"%A", 0},
  };
  for (const auto& [name, pos] : kCases) EXPECT_EQ(CheckFormulaName(name), pos) << name;
}

// A Chinese character takes two bytes, and the limit itself still fits: eight of them make 16 and
// pass, one more letter makes 17 and fails. In the cut to 50 bytes, "A" and 24 characters make 49;
// a 25th would need 51, so the result is one byte short of the limit.
TEST(EditorRulesNames, LengthsCountGbkBytes) {
  EXPECT_EQ(CheckFieldLength(L"公式名称", std::wstring(8, L'量'), 16), L"");
  EXPECT_EQ(CheckFieldLength(L"公式名称", std::wstring(8, L'量') + L"A", 16),
            L"公式名称过长，请重新输入！");
  EXPECT_EQ(CheckFieldLength(L"快捷码", L"ABCDEFGH", 8), L"");

  // A description is cut before the character that does not fit whole.
  EXPECT_EQ(CutGbk(L"A" + std::wstring(25, L'量'), 50), WideToGbk(L"A" + std::wstring(24, L'量')));
  EXPECT_EQ(CutGbk(L"abc", 50), "abc");
}

// An empty message means accepted. Which message a bad first character gets depends on the
// character: a digit, "." or "#" is told that a letter must come first, but a leading blank counts
// as an illegal character. The empty name is refused here, though CheckParams skips rows without a
// name before it comes to this rule.
TEST(EditorRulesParamNames, AcceptsLettersAndDigitsAfterALetter) {
  const std::wstring kFirst = L"参数名必须以字母开头!";
  const std::wstring kIllegal = L"参数含有非法字符";
  const std::pair<std::wstring, std::wstring> kCases[] = {
      {L"N", L""},        {L"_A1", L""},      {L"量比", L""},     {L"A%?^\\", L""},
      {L"A\u8B84", L""},  // its second byte is "|" in GBK
      {L"1N", kFirst},    {L".N", kFirst},    {L"#N", kFirst},    {L"", kFirst},
      {L"N.1", kIllegal}, {L"N-1", kIllegal}, {L"N 1", kIllegal}, {L" N", kIllegal},
      {L"N\t", kIllegal}, {L"N\"", kIllegal}, {L"N'", kIllegal},  {L"N{", kIllegal},
      {L"N#", kIllegal},  {L"N@", kIllegal},  {L"N;", kIllegal},  {L"N(", kIllegal},
  };
  for (const auto& [name, message] : kCases) EXPECT_EQ(CheckParamName(name), message) << name;
}

// The number in a message is the row's place in the table, from 1, not its place among the filled
// rows: with rows 0, 2 and 3 filled, the bad row 2 is reported as parameter 3. Messages that come
// from CheckParamName carry no number. "n" and "N" collide because names are compared in upper
// case.
TEST_F(EditorRulesTest, CheckParamsStopsAtTheFirstBadRowCountingBlankRows) {
  const struct {
    // Pairs of table position and row, so that a case can leave blank rows between filled ones.
    std::vector<std::pair<int, ParamRow>> rows;
    const wchar_t* message;
    // A failed check does not roll the record back. The rows before the bad one are already in it
    // and counted, so callers that need the old record must check into a copy.
    int stored;  // rows stored before the bad one
  } kCases[] = {
      {{{0, Row(L"n", kNumberTypeText, L"1", L"0", L"5")},
        {1, Row(L"N", kNumberTypeText, L"1", L"0", L"5")}},
       L"参数2: 参数命名重复",
       1},
      {{{0, Row(L"A")}, {2, Row(L"B", kNumberTypeText, L"7", L"10", L"5")}, {3, Row(L"C")}},
       L"参数3: 最大最小值设置错误",
       1},
      {{{0, Row(L"N", kNumberTypeText, L"0", L"1", L"5")}}, L"参数1: 最大最小值设置错误", 0},
      {{{0, Row(L"N", kNumberTypeText, L"6", L"1", L"5")}}, L"参数1: 最大最小值设置错误", 0},
      {{{0, Row(L"CLOSE")}}, L"参数1: 参数名不可使用系统关键字", 0},
      {{{1, Row(L"ma")}}, L"参数2: 参数名不可使用系统关键字", 0},
      {{{0, Row(L"IF")}}, L"参数1: 参数名不可使用系统关键字", 0},
      {{{0, Row(L"1N")}}, L"参数名必须以字母开头!", 0},
      {{{0, Row(L"A")}, {5, Row(L"N-1")}}, L"参数含有非法字符", 1},
      {{{0, Row(L"ABCDEFGHIJKLMNOP")}}, L"参数1: 参数名过长", 0},
      {{{0, Row(std::wstring(8, L'量'))}}, L"参数1: 参数名过长", 0},
      {{{0, Row(L"S", kTextTypeText, std::wstring(32, L'x'))}}, L"参数1: 缺省值过长", 0},
      {{{0, Row(L"S", L"", std::wstring(16, L'量'))}}, L"参数1: 缺省值过长", 0},
      // These fit exactly.
      {{{0, Row(L"ABCDEFGHIJKLMNO")}, {15, Row(L"S", kTextTypeText, std::wstring(31, L'x'))}},
       L"",
       2},
  };
  for (const auto& [rows, message, stored] : kCases) {
    ParamTable table = {};
    for (const auto& [at, row] : rows) table[at] = row;
    auto record = MakeRecord("");
    // Starts with a text that no case expects, so the last case proves that success empties the
    // message and does not merely leave it alone.
    std::wstring shown = L"?";
    EXPECT_EQ(CheckParams(table, record->Info(), shown), *message == 0) << message;
    EXPECT_EQ(shown, message);
    // The unary plus makes a temporary of the field, so EXPECT_EQ binds its reference to a copy
    // and not to the field inside the record. The same form is used for record fields throughout
    // these tests.
    EXPECT_EQ(+record->Info().paramCount, stored) << message;
  }
}

// The record serves both as what the table showed and as the target. A cell that still shows what
// its parameter's value formats to keeps the exact value; any other cell is read as text. Without
// this, opening and confirming the editor would turn 0.00005 into 0.
TEST_F(EditorRulesTest, CheckParamsStoresTheRowsInOrderAndKeepsWhatTheUserLeft) {
  tag_INDEXINFO rec = {};
  AddNumber(rec, "N", {0.00005, 0, 1, 0.00001});
  AddNumber(rec, "M", {5, 1, 10, 2});
  AddText(rec, "S", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  AddNumber(rec, "W", {1, 0, 2, 3});

  ParamTable table = {};
  FillParamTable(rec, table);
  EXPECT_EQ(table[0][kColDefault], L"0");  // as shown, 0.00005 is 0

  table[1][kColStep] = L"";                                 // M: keeps its slot's step
  table[2] = Row(L"t", kNumberTypeText, L"2", L"1", L"3");  // S becomes a number: no step to keep
  table[3][kColStep] = L"0";                                // W: keeps its slot's step too
  table[5] = Row(L"x");                                     // a new one in a new record's slot
  table[6] = Row(L"y", L"", L"abc");                        // no type: a text

  std::wstring message;
  ASSERT_TRUE(CheckParams(table, rec, message)) << message;
  EXPECT_EQ(message, L"");
  // Rows 0 to 3, 5 and 6 are filled. The blank row 4 takes no slot, so "x" from row 5 lands in
  // slot 4 and "y" from row 6 in slot 5.
  ASSERT_EQ(+rec.paramCount, 6);
  // Captures the record by reference, so each call reads what the latest CheckParams left there.
  const auto numberOf = [&](int i) {
    const tag_PARAMRANGE& r = rec.params[i].number;
    return std::vector<double>{r.defaultValue, r.minimum, r.maximum, r.step};
  };
  EXPECT_THAT(numberOf(0), ElementsAre(0.00005, 0, 1, 0.00001));  // untouched cells: exact values
  EXPECT_THAT(numberOf(1), ElementsAre(5, 1, 10, 2));
  // The step is 0 because the row was a text before; a number parameter with an empty step cell,
  // like M, keeps the 2 it had.
  EXPECT_THAT(numberOf(2), ElementsAre(2, 1, 3, 0));
  EXPECT_THAT(numberOf(3), ElementsAre(1, 0, 2, 3));
  EXPECT_THAT(numberOf(4), ElementsAre(0, 0, 0, 0));
  EXPECT_STREQ(rec.params[2].name, "T");
  EXPECT_STREQ(rec.params[4].name, "X");
  EXPECT_EQ(+rec.params[5].type, kParamText);
  EXPECT_STREQ(rec.params[5].name, "Y");
  EXPECT_STREQ(rec.params[5].defaultText, "abc");

  // An edited cell counts as typed, also when it shows the same as another parameter's value.
  table = {};
  FillParamTable(rec, table);
  // Only this cell of N is changed. Its step cell still shows "0" for 0.00001, so the exact step
  // must survive next to the newly typed default.
  table[0][kColDefault] = L"0.5";
  table[1][kColName] = L"Q";  // a new name: its cells are read as typed
  ASSERT_TRUE(CheckParams(table, rec, message)) << message;
  EXPECT_THAT(numberOf(0), ElementsAre(0.5, 0, 1, 0.00001));
  EXPECT_THAT(numberOf(1), ElementsAre(5, 1, 10, 2));
  // Typed text is read in full, beyond the four decimals that the table would show: the cell held
  // "2" before, so it differs from what was shown and 0.00001 is stored.
  table[1][kColStep] = L"0.00001";
  ASSERT_TRUE(CheckParams(table, rec, message)) << message;
  EXPECT_EQ(+rec.params[1].number.step, 0.00001);
}

// While the user types, the names are collected into the slots as they close up; the values that a
// cell still shows belong to the parameter of that name as the table showed it, not to the slot.
TEST_F(EditorRulesTest, CheckParamsKeepsNoValueOfAParameterThatWasRemoved) {
  tag_INDEXINFO rec = {};
  AddNumber(rec, "N", {0.00005, 0, 1, 0});
  AddNumber(rec, "M", {0, 0, 1, 0});
  ParamTable table = {};
  FillParamTable(rec, table);
  // The snapshot has to be taken before CollectParamNames moves the names, because afterwards the
  // record no longer tells which values belonged to which name.
  const tag_INDEXINFO shown = rec;
  ASSERT_EQ(table[0][kColDefault], table[1][kColDefault]);  // both show "0"

  table[0][kColName] = L"";
  CollectParamNames(table, rec);
  ASSERT_STREQ(rec.params[0].name, "M");  // in N's slot, with N's values still there
  std::wstring message;
  // This form takes the record as the table showed it apart from the target. M's cell "0" is
  // matched with the snapshot's M, whose default is 0. Matched with slot 0 of the target, which
  // still holds N's 0.00005 and also shows as "0", it would give M the value of the removed N.
  ASSERT_TRUE(CheckParams(table, shown, rec, message)) << message;
  ASSERT_EQ(+rec.paramCount, 1);
  EXPECT_STREQ(rec.params[0].name, "M");
  const double defaultValue = rec.params[0].number.defaultValue;
  EXPECT_EQ(defaultValue, 0);
}

// The record holds GBK and the table wide text, so filling converts. Rows beyond the count are
// emptied too, or a parameter of the record shown before would stay visible.
TEST(EditorRulesTable, ShowsTheParametersAndEmptiesTheOtherRows) {
  tag_INDEXINFO rec = {};
  AddNumber(rec, "N", {1.5, -1.25, 10, 0.5});
  AddText(rec, WideToGbk(L"名").c_str(), WideToGbk(L"上证").c_str());
  AddNumber(rec, "X", {});
  // A type that is neither number nor text: the name still shows, but the type and all value cells
  // stay empty.
  rec.params[2].type = 7;

  ParamTable table;
  // Old text in every cell shows which ones the call writes: all but the first column, down to the
  // last row.
  for (ParamRow& row : table) row.fill(L"old");
  FillParamTable(rec, table);
  EXPECT_THAT(table[0], ElementsAre(L"old", L"N", L"数值型", L"1.5", L"-1.25", L"10", L"0.5"));
  EXPECT_THAT(table[1], ElementsAre(L"old", L"名", L"字符串型", L"上证", L"", L"", L""));
  EXPECT_THAT(table[2], ElementsAre(L"old", L"X", L"", L"", L"", L"", L""));
  EXPECT_THAT(table[15], ElementsAre(L"old", L"", L"", L"", L"", L"", L""));
}

// Names are put in upper case, blank rows are skipped and a repeated name is dropped without an
// error: "ma", "MA" and "n" in rows 0, 2 and 4 give MA and N in slots 0 and 1.
TEST(EditorRulesTable, NamesFollowTheTableWhileTheUserTypes) {
  tag_INDEXINFO rec = {};
  AddNumber(rec, "A", {1, 0, 9, 1});
  AddText(rec, "B", "b");
  ParamTable table = {};
  table[0][kColName] = L"ma";
  table[2][kColName] = L"MA";
  table[4][kColName] = L"n";
  CollectParamNames(table, rec);
  ASSERT_EQ(+rec.paramCount, 2);
  EXPECT_STREQ(rec.params[0].name, "MA");
  EXPECT_STREQ(rec.params[1].name, "N");
  // Only names and count change while typing. Slot 0 keeps A's maximum and slot 1 keeps B's text,
  // although other parameters now have these slots.
  EXPECT_EQ(+rec.params[0].number.maximum, 9);
  EXPECT_STREQ(rec.params[1].defaultText, "b");
}

// The text is changed in place: blanks are removed even when the check then fails. Up to seven
// values pass, and a closing ";" adds none, while an eighth value is too many. A line end is
// accepted only as the pair "\r\n", and an exponent is refused although ReadNumber would take it.
TEST(EditorRulesRefLines, AreCheckedAfterTheBlanksAreGone) {
  const wchar_t* const kBad = L"指标水平位置设置错误";
  const wchar_t* const kMany = L"指标水平位置线太多";
  const struct {
    std::wstring text;
    std::wstring left;
    const wchar_t* message;
  } kCases[] = {
      {L"10; 20;30", L"10;20;30", L""},
      {L"10,20", L"10,20", kBad},
      {L"1;2;3;4;5;6;7;8", L"1;2;3;4;5;6;7;8", kMany},
      {L"1;2;3;4;5;6;7;80;", L"1;2;3;4;5;6;7;80;", kMany},
      {L"1;2;3;4;5;6;7;", L"1;2;3;4;5;6;7;", L""},
      {L"1;2;3;4;5;6;7;.;+;;", L"1;2;3;4;5;6;7;.;+;;", L""},  // pieces without digits are no value
      {L"-1.5;+2", L"-1.5;+2", L""},
      {L"10\r\n20", L"10\r\n20", L""},
      {L"10\r20", L"10\r20", kBad},
      {L"10\n20", L"10\n20", kBad},
      {L"1e2", L"1e2", kBad},
      {L" 自 动 ", L"自动", L""},
      {L"   ", L"", L""},
  };
  // The text is a copy on purpose, since the call edits it and the table of cases is const.
  for (auto [text, left, message] : kCases) {
    EXPECT_EQ(CheckRefLines(text), message) << left;
    EXPECT_EQ(text, left);
  }
}

// A record without lines shows the word for automatic. With lines, each value is followed by ";",
// the last one too, a form that CheckRefLines accepts again. Once the formula has a REFLINE of its
// own, the three values still in the record are no longer shown.
TEST(EditorRulesRefLines, ShowAutoWhenTheFormulaDrawsThem) {
  auto record = MakeRecord("X:C;");
  tag_INDEXINFO& rec = record->Info();
  EXPECT_EQ(RefLinesText(rec), L"自动");
  rec.refLineCount = 3;
  rec.refLines[0] = 20;
  rec.refLines[1] = 80;
  rec.refLines[2] = -2.5;
  EXPECT_EQ(RefLinesText(rec), L"20;80;-2.5;");
  ASSERT_TRUE(record->SetTexts("X:C;REFLINE:5;", "", ""));
  EXPECT_EQ(RefLinesText(rec), L"自动");
}

// Comments in braces, comments from "//" to the line end and texts in single quotes keep their
// case; double quotes protect nothing, so "ma.x" is changed. After the line end the walk goes on
// in upper case, and a single "/" is only a division.
TEST(EditorRulesUpperCase, LeavesCommentsAndTextsAlone) {
  const std::pair<std::wstring, std::wstring> kCases[] = {
      {L"a:=ma(c,5);", L"A:=MA(C,5);"},
      {L"x{note a}y", L"X{note a}Y"},
      {L"a//b c\nd", L"A//b c\nD"},
      {L"a:='text';b", L"A:='text';B"},
      {L"a:=\"ma.x\";", L"A:=\"MA.X\";"},
      {L"量a", L"量A"},
      {L"a/b", L"A/B"},
      {L"a{open b", L"A{open b"},  // an unclosed comment or text ends the walk
      {L"a'open b", L"A'open b"},
      {L"a//b", L"A//b"},
  };
  for (auto [text, upper] : kCases) {
    UpperCaseFormula(text);
    EXPECT_EQ(text, upper);
  }
}

TEST(EditorRulesFilling, TakesBoundsAndRefLinesWhereTheFormulaHasAnAxis) {
  EditorFields fields;
  // Empty bounds are skipped and the rest close up, so these four cells give two dividers, 10 and
  // 30.
  fields.bounds = {L"10", L"", L"30", L""};
  fields.refLines = L"20;80;";
  fields.formula = L"X:C;";

  tag_INDEXINFO rec = {};
  rec.type = kTypeIndicator;
  rec.drawStyle = kStyleOwnPane;
  FillBoundsAndRefLines(rec, fields);
  ASSERT_EQ(+rec.dividerCount, 2);
  EXPECT_EQ(+rec.dividers[0], 10);
  EXPECT_EQ(+rec.dividers[1], 30);
  ASSERT_EQ(+rec.refLineCount, 2);
  EXPECT_EQ(+rec.refLines[0], 20);
  EXPECT_EQ(+rec.refLines[1], 80);

  // CheckRefLines would refuse eight values with a message. Filling has no message to give, so it
  // takes the first seven and drops the rest.
  fields.refLines = L"1;2;3;4;5;6;7;8";  // seven fit
  FillBoundsAndRefLines(rec, fields);
  EXPECT_EQ(+rec.refLineCount, 7);
  EXPECT_EQ(+rec.refLines[6], 7);

  fields.refLines = L"自动";
  FillBoundsAndRefLines(rec, fields);
  EXPECT_EQ(+rec.refLineCount, 0);
  // The values are cleared along with the count, so no old line stays behind in the slots.
  EXPECT_EQ(+rec.refLines[0], 0);

  // Lines that the formula draws itself stay as they were.
  rec.refLineCount = 1;
  rec.refLines[0] = 50;
  fields.formula = L"X:C;REFLINE:50;";
  fields.refLines = L"1;2";
  FillBoundsAndRefLines(rec, fields);
  EXPECT_EQ(+rec.refLineCount, 1);
  EXPECT_EQ(+rec.refLines[0], 50);

  // Without an axis of its own, nothing changes.
  const struct {
    uint16_t type, options, drawStyle;
    bool hasAxis;
  } kKinds[] = {
      {kTypeIndicator, 0, kStyleMainChart, true},
      {kTypeIndicator, 0, kStyleOverlay, false},
      {kTypeCondition, 0, kStyleOwnPane, false},
      {kTypeCondition, kOptionDrawLines, 1, true},
      {kTypeTradingSystem, 0, kStyleOwnPane, false},
      {kTypeIndicator, 0, kStyleScaledOverlay, false},
  };
  fields.formula = L"";
  // An indicator has an axis in its own pane or on the main chart, but not as either kind of
  // overlay. A condition has one only with the option to draw lines, and a trading system has
  // none. Each record starts zeroed, so a divider count of 0 shows that filling left it alone.
  for (const auto& [type, options, drawStyle, hasAxis] : kKinds) {
    tag_INDEXINFO other = {};
    other.type = type;
    other.options = options;
    other.drawStyle = drawStyle;
    EXPECT_EQ(HasAxisControls(other), hasAxis) << type << ' ' << drawStyle;
    FillBoundsAndRefLines(other, fields);
    EXPECT_EQ(+other.dividerCount, hasAxis ? 2 : 0);
  }
}

TEST(EditorRulesFilling, TakesPasswordNamesAndGroup) {
  EditorFields fields;
  fields.encrypt = true;
  fields.password = L"abc";
  fields.name = L"MA5";
  fields.shortcut = L"M5";
  // 26 characters are 52 bytes, two more than a description holds; 25 of them fill the 50 bytes
  // exactly.
  fields.description = std::wstring(26, L'量');
  fields.groupIndex = 2;
  fields.groupCount = 9;

  tag_INDEXINFO rec = {};
  FillPassword(rec, fields);
  FillNames(rec, fields);
  EXPECT_EQ(+rec.flags, kFlagPassword);
  // The length is given because the digest is compared as exactly 32 characters, without counting
  // on a null after them.
  EXPECT_EQ(std::string(rec.passwordDigest, 32), "9098b617171e5464c43a69093fed6963");
  EXPECT_STREQ(rec.name, "MA5");
  EXPECT_STREQ(rec.shortcut, "M5");
  EXPECT_EQ(rec.description, WideToGbk(std::wstring(25, L'量')));
  EXPECT_EQ(+rec.groupId, 2);

  fields.encrypt = false;
  // The last entry of the group list, index 8 of 9, stands for the group of all others and gets
  // its fixed id; index 2 above is used as the id itself.
  fields.groupIndex = 8;
  FillPassword(rec, fields);
  FillNames(rec, fields);
  EXPECT_EQ(+rec.flags, 0);
  // Switching encryption off clears the flag but leaves the digest, so the flag alone tells
  // whether the record has a password.
  EXPECT_EQ(std::string(rec.passwordDigest, 32), "9098b617171e5464c43a69093fed6963");
  EXPECT_EQ(+rec.groupId, kOtherGroupId);
}

// Param#2 is already in the text, so lines are added for 1, 3 and 4 only. A number's line ends
// with its minimum and maximum; a text has no range to show.
TEST(EditorRulesWizard, GetsALineForEachParameterItDoesNotMark) {
  tag_INDEXINFO rec = {};
  AddNumber(rec, "N", {5, 1, 100, 1});
  AddText(rec, "S", "abc");
  AddNumber(rec, "M", {1, 0, 5.5, 1});
  AddText(rec, "T", "t");
  std::string wizard = WideToGbk(L"周期 Param#2");
  AppendWizardLines(wizard, rec);
  EXPECT_EQ(GbkToWide(wizard),
            L"周期 Param#2\n参数1: Param#1 (1 -- 100)\n参数3: Param#3 (0 -- 5.5)"
            L"\n参数4: Param#4");
  // The added lines contain the marks themselves, so a second call finds all four and adds
  // nothing. Storing a formula again therefore does not make the text grow.
  const std::string again = wizard;
  AppendWizardLines(wizard, rec);
  EXPECT_EQ(wizard, again);
}

TEST(EditorRulesParaSet, ValuesFollowTheirParameterByNameAndType) {
  tag_INDEXINFO stored = {};
  AddNumber(stored, "N", {});
  AddNumber(stored, "M", {});
  AddText(stored, "S", "");
  tag_ParaSet old = {};
  for (int param = 0; param < 3; ++param) {
    for (int period = 0; period < kPeriodSlots; ++period) {
      // Every value tells where it came from: parameter 1 in period 3 holds 13. The leading 0
      // marks it as a value of its own and not the default.
      old.slots[param][period] = {0, {10.0 * param + period}};
    }
  }

  tag_INDEXINFO edited = {};
  SetField(edited.name, "NEW");
  edited.flags = kFlagPassword;
  AddNumber(edited, "M", {});  // moved up
  AddNumber(edited, "S", {});  // now a number
  AddNumber(edited, "X", {});  // new; N is gone
  // The second pass has no old set, which must give defaults everywhere. The cast is needed
  // because the list's element type cannot be deduced from a pointer and a bare nullptr.
  for (const tag_ParaSet* from : {&old, static_cast<tag_ParaSet*>(nullptr)}) {
    const auto set = CarryParaSet(edited, from, &stored);
    EXPECT_STREQ(set->name, "NEW");
    EXPECT_EQ(+set->flags, kFlagPassword);
    EXPECT_EQ(+set->paramCount, 3);
    for (int param = 0; param < kMaxParams; ++param) {
      for (int period = 0; period < kPeriodSlots; ++period) {
        const tag_PARAVALUE& slot = set->slots[param][period];
        // M moved from slot 1 to slot 0 and brings 10 + period along. S has kept its name but not
        // its type, and X is new, so both start from the default, as do the slots beyond the
        // count.
        if (param == 0 && from) {
          EXPECT_EQ(+slot.useDefault, 0u);
          EXPECT_EQ(+slot.number, 10 + period);
        } else {
          EXPECT_EQ(+slot.useDefault, 1u) << param << ' ' << period;
        }
      }
    }
  }
}

TEST(EditorRulesReference, MergesParametersByName) {
  tag_INDEXINFO rec = {};
  AddNumber(rec, "N", {1, 0, 9, 1});
  AddNumber(rec, "M", {7, 0, 9, 1});  // left behind beyond the count: an empty slot
  // Lowers the count but leaves M's bytes in slot 1. A merge that looked beyond the count would
  // ask about M too.
  rec.paramCount = 1;
  tag_INDEXINFO referenced = {};
  AddNumber(referenced, "N", {3, 0, 5, 1});
  AddText(referenced, "M", "m");

  std::vector<std::string> asked;
  tag_INDEXINFO merged = rec;
  // The callback is asked once for each name that both records have, and true lets the referenced
  // parameter replace the record's own. N's default thus goes from 1 to 3, while M is appended
  // without a question.
  ASSERT_TRUE(MergeReferencedParams(merged, referenced, [&](const std::string& name) {
    asked.push_back(name);
    return true;
  }));
  EXPECT_THAT(asked, ElementsAre("N"));
  ASSERT_EQ(+merged.paramCount, 2);
  EXPECT_EQ(+merged.params[0].number.defaultValue, 3);
  EXPECT_EQ(+merged.params[1].type, kParamText);
  EXPECT_STREQ(merged.params[1].defaultText, "m");

  merged = rec;
  EXPECT_FALSE(MergeReferencedParams(merged, referenced, [](const std::string&) { return false; }));
  // One refusal drops the whole merge, M included, although M alone had no conflict.
  EXPECT_TRUE(SameBytes(merged, rec));

  // Without a free slot a new parameter is dropped.
  tag_INDEXINFO full = {};
  for (int i = 0; i < kMaxParams; ++i) AddNumber(full, ("P" + std::to_string(i)).c_str(), {});
  // No name is shared, so the callback, which would refuse, is not asked; the call succeeds even
  // though both parameters are dropped.
  ASSERT_TRUE(MergeReferencedParams(full, referenced, [](const std::string&) { return false; }));
  EXPECT_EQ(+full.paramCount, kMaxParams);
  EXPECT_STREQ(full.params[15].name, "P15");
}

// The blank line only separates two texts; with nothing in front, the second is returned
// unchanged.
TEST(EditorRulesReference, JoinsTextsWithABlankLine) {
  EXPECT_EQ(JoinTexts(L"A:=1;", L"B:=2;"), L"A:=1;\n\nB:=2;");
  EXPECT_EQ(JoinTexts(L"", L"B:=2;"), L"B:=2;");
}

}  // namespace
}  // namespace tovmir::ui
