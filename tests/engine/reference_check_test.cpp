/*
 * Compiles formulas against a store that holds one indicator, MACD, and checks the references and
 * data needs found in them, or the text, position and length of the error. The fixture inserts
 * MACD before each test, so a formula that names it finds a record with references and needs to
 * take over. Compile leaves its findings in the formula's own m_indexInfo, while Chart::Calc
 * leaves them in the record it was given, so the tests read one or the other. ParseQuiet is
 * expected to leave both findings and error empty.
 */
#include <ostream>

#include "engine/text.h"
#include "interface/application.h"
#include "support/chart.h"

namespace tovmir {
namespace {

constexpr uint16_t kNone = 0xFFFF;  // no market, or the formula's own period

struct Ref {
  uint16_t market;
  std::string code;
  uint16_t period;

  bool operator==(const Ref&) const = default;
  // GoogleTest finds this operator through the argument's type, so a failed comparison prints a
  // row such as {65535 600036 65535} instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const Ref& ref) {
    return out << '{' << ref.market << ' ' << ref.code << ' ' << ref.period << '}';
  }
};

// Takes just the first referenceCount entries, in stored order, so that one vector comparison
// checks count, order and content together. The codes are copied, so the result outlives a later
// compilation of rec.
std::vector<Ref> RefsOf(const tag_INDEXINFO& rec) {
  std::vector<Ref> refs;
  for (int i = 0; i < rec.referenceCount; ++i) {
    const tag_INDEXREF& entry = rec.references[i];
    refs.push_back({entry.market, std::string(FieldText(entry.code)), entry.period});
  }
  return refs;
}

// The store holds MACD, with the lines DIF and DEA, which reads finance and quote data and two
// other securities.
class ReferenceCheckTest : public LibraryTest {
 protected:
  static constexpr uint32_t kMacdNeeds = kNeedsFinance | kNeedsQuote;
  const std::vector<Ref> kMacdRefs = {{1, "000300", kPeriodDay}, {kNone, "600036", kNone}};

  // The fields are filled by hand and not by a compilation. The text reads only C and O, so
  // finance and quote needs, or a reference to 000300, can reach a test's result only through
  // these fields.
  ReferenceCheckTest() {
    auto record = MakeRecord("DIF:C; DEA:O;");
    tag_INDEXINFO& rec = record->Info();
    SetField(rec.name, "MACD");
    // Two outputs make #1 the highest line number that the tests accept; #2 is refused.
    rec.outputCount = 2;
    SetField(rec.firstOutputNames[0], "DIF");
    SetField(rec.firstOutputNames[1], "DEA");
    rec.dataNeeds = kMacdNeeds;
    rec.referenceCount = static_cast<uint8_t>(kMacdRefs.size());
    for (size_t i = 0; i < kMacdRefs.size(); ++i) {
      rec.references[i].market = kMacdRefs[i].market;
      SetField(rec.references[i].code, kMacdRefs[i].code);
      rec.references[i].period = kMacdRefs[i].period;
    }
    // The move gives the record away and leaves the pointer empty, so all fields are set before
    // it.
    theApp.store.InsertIndexSorted(std::move(record));
  }
};

// Calls on as many securities, C0, C1 and so on.
std::wstring DistinctCodes(int count) {
  std::wstring text;
  // Each call brings its own plus, so runs can be joined end to end. A count of 2 gives
  // +STKDATA('C0',0,'C')+STKDATA('C1',0,'C'), whose first plus is a sign when it follows "A:".
  for (int i = 0; i < count; ++i) text += L"+STKDATA('C" + std::to_wstring(i) + L"',0,'C')";
  return text;
}

// What DistinctCodes(count) must leave behind, in the order of the calls. The period 0 in those
// calls is recorded as kNone.
std::vector<Ref> DistinctRefs(int count) {
  std::vector<Ref> refs;
  for (int i = 0; i < count; ++i) refs.push_back({kNone, 'C' + std::to_string(i), kNone});
  return refs;
}

TEST_F(ReferenceCheckTest, RecordsWhatTheFormulaReadsBeyondItsBars) {
  const Ref macdOwn = kMacdRefs[0];
  const Ref macdOther = kMacdRefs[1];
  struct Case {
    std::string text;
    std::vector<Ref> refs;
    // Rows without a third value expect no needs. MACD called on 'sh600000', or with the period N,
    // hands over its references but not its needs.
    uint32_t needs = 0;
  };
  // Codes are compared in upper case and cut to 16 characters, so the two alphabet codes of 18
  // letters become one entry. Repeats take no new place: 32 calls on 16 codes fill 16 entries and
  // still compile. A call's own reference comes before those of the indicator it names.
  const Case kCases[] = {
      {"A:STKINDI('',0,'macd.dif');", kMacdRefs, kMacdNeeds},
      {"A:STKINDI('sh600000',6,'MACD');", {{kNone, "SH600000", kPeriodDay}, macdOwn, macdOther}},
      // Only a code and a period that are both constants name another security.
      {"A:STKINDI('',N,'MACD.#1')+STKINDI('600000',N,'MACD');", kMacdRefs},
      // A line number is read from its leading digits, after white space and a sign.
      {"A:STKINDI('',0,'MACD.#1X')+STKINDI('',0,'MACD.# +1')+STKINDI('',0,'MACD.#-0.5');",
       kMacdRefs, kMacdNeeds},
      {"A:STKDATA('600000',0,'CLOSE')+\"600000$C\"+STKDATA('600000',21,'VOL');",
       {{kNone, "600000", kNone}}},
      {"A:STKDATA('600000',17,'C')+STKDATA('600000',2+4,'C')+STKDATA('600000',N,'C');",
       {{kNone, "600000", kPeriod1Minute},
        {kNone, "600000", kPeriod5Minutes},
        {kNone, "600000", kNone}}},
      {"A:STKDATA('ABCDEFGHIJKLMNOPQR',0,'C')+STKDATA('abcdefghijklmnopqr',0,'C');",
       {{kNone, "ABCDEFGHIJKLMNOP", kNone}}},
      {"X:=1; A:DYNAINFO2(3,X)+DYNAINFO2(3,'')+DYNAINFO2(3,'sz000001')+ZLJZ2('a')+"
       "VOLATILITY(C,'b')+VOLATILITY(C);",
       {{kNone, "SZ000001", kNone}, {kNone, "A", kNone}, {kNone, "B", kNone}}},
      // A script's own references are not the formula's.
      {"A:STKCALC('600000',6,'X:C+N; \"600001$C\";');", {{kNone, "600000", kPeriodDay}}},
      {"A:FINANCE2(1,'600000')+BONDSINFO2(1,'X')+OPTIONINFO2(1,'X')+FXTOFX('USD','EUR');", {}},
      {"A:FLZJ(1,0,0)+INDEXC+INDEXV+FINANCE(1)+CAPITAL+DYNAINFO(3)+DYNAINFO2(3,'');",
       {},
       kNeedsFundFlow | kNeedsIndexBars | kNeedsFinance | kNeedsQuote},
      {"FUNCTION F(X) RETURN INDEXA; END_FUNCTION A:F(1);", {}, kNeedsIndexBars},
      {"A:" + WideToGbk(DistinctCodes(16) + DistinctCodes(16)) + ";", DistinctRefs(16)},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.text.substr(0, 80));
    const auto record = MakeRecord(row.text);
    CFormular formula(&record->Info());
    // A failed compilation ends the whole test here, since the references of a broken formula
    // would only add misleading failures.
    ASSERT_TRUE(formula.Compile()) << formula.m_error.pos << ' ' << GbkToWide(formula.m_error.text);
    EXPECT_EQ(RefsOf(formula.m_indexInfo), row.refs);
    // The braces hand EXPECT_EQ a temporary of the exact type, and would not compile if dataNeeds
    // became wider than 32 bits.
    EXPECT_EQ(uint32_t{formula.m_indexInfo.dataNeeds}, row.needs);
  }
}

TEST_F(ReferenceCheckTest, ACalculationWritesThemIntoTheRecordAnew) {
  const auto record = MakeRecord("A:STKINDI('',0,'MACD')+STKDATA('600000',7,'C')+INDEXC;");
  tag_INDEXINFO& rec = record->Info();
  Chart chart;
  ASSERT_TRUE(chart.Calc(rec));
  // MACD is called first, so its two references come first and the weekly one, from period 7,
  // follows. INDEXC adds a need but no reference.
  std::vector<Ref> refs = kMacdRefs;
  refs.push_back({kNone, "600000", kPeriodWeek});
  EXPECT_EQ(RefsOf(rec), refs);
  EXPECT_EQ(uint32_t{rec.dataNeeds}, kMacdNeeds | kNeedsIndexBars);

  // The same record gets a text that reads only its own bars. The three references and the needs
  // of the first run must go, which shows that a calculation replaces the old findings and does
  // not add to them.
  ASSERT_TRUE(record->SetTexts("A:C;", "", ""));
  ASSERT_TRUE(chart.Calc(rec));
  EXPECT_EQ(rec.referenceCount, 0);
  EXPECT_EQ(uint32_t{rec.dataNeeds}, 0u);
}

TEST_F(ReferenceCheckTest, ReportsEachMessageAtTheArgument) {
  struct Case {
    std::wstring text;  // with a "`" before the byte that the message points to
    std::wstring message;
    // Counted in bytes with the quotes: 'NoSuch' is 6 + 2 = 8. For X+1 only the first word is
    // marked, which gives 1.
    int length;
  };
  const std::wstring kFull = L"跨品种引用超过最大数16限制";
  const Case kCases[] = {
      {L"A:STKINDI('',0,`N);", L"引用指标名称必须为常量！", 1},
      {L"X:=1; A:STKINDI('',0,`X+1);", L"引用指标名称必须为常量！", 1},
      {L"A:STKINDI('',0,`'NoSuch');", L"被引用的指标 NOSUCH 不存在！", 8},
      {L"A:STKINDI('',0,`'macd.xyz');", L"指标 MACD 无输出线 XYZ！", 10},
      {L"A:STKINDI('',0,`'MACD.#2');", L"指标 MACD 无输出线 #2！", 9},
      {L"A:STKINDI('',0,`'MACD.#-1');", L"指标 MACD 无输出线 #-1！", 10},
      {L"A:STKINDI('',0,`'MACD.#X1');", L"指标 MACD 无输出线 #X1！", 10},
      {L"A:STKINDI('',0,`'MACD.#+-1');", L"指标 MACD 无输出线 #+-1！", 11},
      {L"A:STKINDI('',0,`'MACD.#4294967297');", L"指标 MACD 无输出线 #4294967297！", 18},
      {L"A:STKINDI('',0,`'MACD.');", L"指标 MACD 无输出线 ！", 7},
      {L"A:STKINDI(`600000,0,'MACD');", L"引用品种代码请填入字符串！", 6},
      {L"A:STKDATA('600000',0,`N);", L"引用数据名称必须为常量！", 1},
      {L"A:STKDATA('600000',0,`'ma');", L"不存在 MA 数据引用", 4},
      {L"A:STKDATA('600000',0,`'DATACOUNT');", L"不存在 DATACOUNT 数据引用", 11},
      {L"A:C+`\"600000$MA\";", L"不存在 MA 数据引用", 11},
      {L"A:STKDATA(`DRAWNULL,0,'C');", L"引用品种代码请填入字符串！", 8},
      {L"A:STKDATA('600000',`,'C');", L"语法错误，缺少运算参数", 1},
      {L"A:STKCALC('',0,`N);", L"跨合约周期计算脚本必须为常量！", 1},
      {L"A:STKCALC('',0,'X:`Y;');", L"语法错误，变量未定义", 1},
      {L"A:STKCALC('',0,'X:`\"600000$MA\";');", L"不存在 MA 数据引用", 11},
      {L"A:STKCALC(`1,0,'X:C;');", L"引用品种代码请填入字符串！", 1},
      {L"A:DYNAINFO2(3,`600000);", L"引用品种代码请填入字符串！", 6},
      {L"A:ZLJZ2(`5);", L"引用品种代码请填入字符串！", 1},
      {L"A:VOLATILITY(C,`5);", L"引用品种代码请填入字符串！", 1},
      {L"A:FXTORMB(`C);", L"汇率转换函数参数必须为常量！", 1},
      {L"A:FXTOFX('USD',`N);", L"汇率转换函数参数必须为常量！", 1},
      {L"A:1" + DistinctCodes(16) + L"+STKDATA`('X',0,'C');", kFull, 0},
      {L"A:1" + DistinctCodes(15) + L"+STKINDI`('',0,'MACD');", kFull, 0},
  };
  for (const Case& row : kCases) {
    std::string text = WideToGbk(row.text);
    SCOPED_TRACE(text.substr(0, 80));
    // Positions count from 1. In the first row the mark has index 15, so pos is 16, which is where
    // N stands once the mark is gone. Every row needs a mark: without one pos would be 0 and the
    // erase below would throw.
    const int pos = static_cast<int>(text.find('`')) + 1;
    const auto record = MakeRecord(text.erase(pos - 1, 1));
    CFormular formula(&record->Info());
    EXPECT_FALSE(formula.Compile());
    EXPECT_EQ(GbkToWide(formula.m_error.text), row.message);
    EXPECT_EQ(formula.m_error.pos, pos);
    EXPECT_EQ(formula.m_error.length, row.length);
    // Holds for the rows that overflow too: the reference that does not fit must not be counted.
    EXPECT_LE(formula.m_indexInfo.referenceCount, kMaxReferences);
  }
}

TEST_F(ReferenceCheckTest, TheEditorsParseChecksNothing) {
  const auto record = MakeRecord("");
  // Each call here would leave a trace in a checking compilation: an unknown indicator, an unknown
  // data name, a finance need and an argument that is not constant.
  CFormular formula(&record->Info(),
                    "A:STKINDI('600000',6,'NOSUCH')+STKDATA('600000',0,'MA')+FINANCE(1)+"
                    "FXTORMB(C);");
  formula.ParseQuiet();
  // Real positions start at 1, so 0 means that no error was set.
  EXPECT_EQ(formula.m_error.pos, 0);
  EXPECT_EQ(formula.m_indexInfo.referenceCount, 0);
  EXPECT_EQ(uint32_t{formula.m_indexInfo.dataNeeds}, 0u);
}

}  // namespace
}  // namespace tovmir
