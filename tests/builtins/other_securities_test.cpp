// Other securities, periods and formulas. The own bars are days 1 to 3 of 2024; the other security
// has days 2 and 3, so that the host lines its two bars up with the last two own bars.
#include <functional>

#include "builtins/bond_math.h"
#include "engine/text.h"
#include "interface/application.h"
#include "support/chart.h"
#include "support/fake_host.h"
#include "support/small_stack.h"

namespace tovmir {
namespace {

// Expected lines write E for a bar without a value. With the fixture's data that is the first own
// bar, day 1, on which OTHER has no bar.
constexpr double E = kEmpty;

// A host numbers each security's bars; the fake one keeps what it is given through the alignment.
std::vector<tag_HISDAT> Numbered(std::vector<tag_HISDAT> bars) {
  // The position in the vector becomes the index, so BARPOS on OTHER reads 0 and 1, the other
  // security's own numbering, and not 1 and 2, the places among the chart's bars.
  for (size_t i = 0; i < bars.size(); ++i) bars[i].index = static_cast<uint32_t>(i);
  return bars;
}

// Tests put bars into host and indicators into theApp.store, run a formula through chart, then
// read both the resulting line and the log of what the host was asked.
class OtherSecuritiesTest : public LibraryTest {
 protected:
  OtherSecuritiesTest() {
    chart.host = &host;
    // The closes 10 and 20 fall on days 2 and 3. The own bars close at 1, 2 and 3, so C of OTHER
    // lines up as E, 10, 20.
    host.bars["OTHER"] = Numbered(MakeBars({10, 20}, 2));
  }

  // A stored indicator. Its parameter N has the default 2.
  tag_INDEXINFO& Insert(const std::string& name, const std::string& formula,
                        IndexType type = kTypeIndicator) {
    auto record = MakeRecord(formula, type);
    SetField(record->Info().name, name);
    // The store takes over the record. The reference is to the stored record itself, so a later
    // change through it is what the next run of a formula meets.
    return *theApp.store.InsertIndexSorted(std::move(record));
  }

  // As the editor leaves a record: compiled, with its lines' names.
  static void Compile(tag_INDEXINFO& rec) {
    // A chart of its own, without the fixture's host, keeps this compilation out of the test's
    // chart and out of the host's log.
    Chart editor;
    EXPECT_TRUE(editor.Calc(rec)) << FieldText(rec.name);
  }

  tag_INDEXINFO& AddIndicator(const std::string& name, const std::string& formula,
                              IndexType type = kTypeIndicator) {
    // Stored first and compiled second, so a formula that names itself, as SELF does below, is
    // already in the store when it is compiled.
    tag_INDEXINFO& rec = Insert(name, formula, type);
    Compile(rec);
    return rec;
  }

  // Counts over the whole log, which grows from run to run: a test that calculates twice sees a
  // running total unless it clears host.requests.
  int BarRequests(const std::string& code) const {
    return static_cast<int>(std::ranges::count_if(
        host.requests, [&code](const FakeHost::BarRequest& r) { return r.code == code; }));
  }

  // The line failed: its variable got no value at all.
  bool HasNoValue(int line) const { return chart.out[line].drawType == kDrawFailed; }

  Values LineOf(const std::string& text) {
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(chart.Calc(text)) << text;
    return chart.Line();
  }

  // Declared before chart and so destroyed after it, since chart holds a bare pointer to it.
  FakeHost host;
  Chart chart;
};

TEST_F(OtherSecuritiesTest, StkdataReadsTheAlignedBarsOfTheOtherSecurity) {
  // DATE counts years from 1900: (2024 - 1900) * 10000 + 102 = 1240102. VISBARPOS takes the first
  // shown bar from the other security's index, 0 - 1 = -1 and 1 - 1 = 0. The day after Monday, 1
  // January 2024, gives WEEKDAY 2. An unknown field, security or bar yields E and not a failed
  // calculation.
  const std::pair<const char*, Values> kCases[] = {
      {"STKDATA('other',0,'C')", {E, 10, 20}},
      {"STKDATA('OTHER',0,'CLOSE')", {E, 10, 20}},
      {"\"OTHER$H\"", {E, 11, 21}},
      {"STKDATA('OTHER',0,'ISUP')", {E, 1, 1}},
      {"STKDATA('OTHER',0,'DATE')", {E, 1240102, 1240103}},
      {"STKDATA('OTHER',0,'WEEKDAY')", {E, 2, 3}},
      {"STKDATA('OTHER',0,'BARPOS')", {E, 0, 1}},
      {"STKDATA('OTHER',0,'BARSTATUS')", {E, 1, 2}},
      {"STKDATA('OTHER',0,'ISLASTBAR')", {E, 0, 1}},
      // The chart shows the bars from 1 on, 2 of them.
      {"STKDATA('OTHER',0,'VISBARSTATUS')+ISLASTVISBAR*0", {E, 3, 1}},
      {"STKDATA('OTHER',0,'VISBARPOS')+ISLASTVISBAR*0", {E, -1, 0}},
      {"STKDATA('OTHER',0,'INDEXC')", {E, E, E}},
      {"STKDATA('NONE',0,'C')", {E, E, E}},
      {"STKDATA('',0,'C')", {E, E, E}},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_THAT(LineOf(text), AreValues(expected)) << text;
  }
  // The last case has an empty code, which asks for the chart's own market and code. The host
  // holds no bars under that code yet, hence its three E.
  EXPECT_EQ(host.requests.back().market, chart.market);
  EXPECT_EQ(host.requests.back().code, chart.code);
  ASSERT_TRUE(chart.Calc("STKDATA('OTHER',0,'BARPOS')"));
  EXPECT_TRUE(chart.out[0].values[1].IsInt());

  // With bars under the own code all three days line up, so no E leads the line. The named
  // security asked for next must still get its own bars.
  host.bars[chart.code] = Numbered(chart.bars);
  EXPECT_THAT(LineOf("STKDATA('',0,'C')"), AreValues({1, 2, 3}));
  EXPECT_THAT(LineOf("STKDATA('other',0,'C')"), AreValues({E, 10, 20}));
  // A security named by its code alone is looked for in any market, under the upper-cased code.
  EXPECT_EQ(host.requests.back().market, kAnyMarket);
  EXPECT_EQ(host.requests.back().code, "OTHER");
}

TEST_F(OtherSecuritiesTest, ThePeriodIsTheLanguagesNumberOrTheOwn) {
  AddIndicator("TWO", "C*N; B:C+N;");
  // The own period differs from the day, week and minute periods in the table, so falling back to
  // it can be told from a number that was understood.
  chart.period = kPeriod60Minutes;
  // 0, 21, a text and -1 fall back to the own period. 6.99999999999 counts as 7, the week; cutting
  // off its fraction would give 6, the day.
  const std::pair<const char*, uint16_t> kCases[] = {
      {"0", kPeriod60Minutes},   {"21", kPeriod60Minutes},
      {"'A'", kPeriod60Minutes}, {"-1", kPeriod60Minutes},
      {"17", kPeriod1Minute},    {"1", kPeriod1Minute},
      {"6", kPeriodDay},         {"7", kPeriodWeek},
      {"13", kPeriod3Minutes},   {"6.99999999999", kPeriodWeek},
  };
  for (const auto& [period, code] : kCases) {
    for (const std::string text :
         {"STKDATA('OTHER',%,'C')", "STKINDI('OTHER',%,'TWO')", "STKCALC('OTHER',%,'C')"}) {
      const std::string call = std::string(text).replace(text.find('%'), 1, period);
      // The log is cleared for each call, so that the size of 1 and entry 0 belong to this call
      // alone.
      host.requests.clear();
      ASSERT_TRUE(chart.Calc(call)) << call;
      ASSERT_EQ(host.requests.size(), 1u) << call;
      EXPECT_EQ(host.requests[0].period, code) << call;
      EXPECT_EQ(host.requests[0].codeExtra, chart.codeExtra);
    }
  }
}

// Arguments that the compiler refuses, and formulas that it would have refused, reach the routines
// directly.
TEST_F(OtherSecuritiesTest, WhatTheRoutinesCannotUseGivesNoValue) {
  AddIndicator("TWO", "C*N; B:C+N;");
  const auto record = MakeRecord("C");
  // Built by hand around a record and fed through SetData, so the routines can be called without
  // the compiler checking their arguments first. The record and the bars are declared before it or
  // outlive the calls, as it is given pointers to them.
  CFormular formula(&record->Info());
  const std::vector<tag_HISDAT> bars = MakeBars({1, 2, 3});
  formula.SetData({1, "600000", 0, kPeriodDay, &host, nullptr, nullptr, bars.data(), 3});
  const auto call = [&formula](Routine routine, std::vector<_qxvalue> values) {
    // Sized in full before the loop, so no argument moves once args has been given it.
    std::vector<_qxresult> arguments(values.size());
    FuncArgs args(Id::kNone);
    for (size_t i = 0; i < values.size(); ++i) {
      arguments[i].SetScalar(values[i]);
      args.Add(arguments[i]);
    }
    _qxresult result;
    (formula.*routine)(result, args);
    return result;
  };
  const _qxvalue other("OTHER");
  // Period 0 stands for the formula's own period, here the day.
  const _qxvalue own(0);

  // The other bars' count, as a scalar.
  const _qxresult count = call(&CFormular::Func_STKDATA, {other, own, _qxvalue("DATACOUNT")});
  EXPECT_EQ(count.kind, ResultKind::kScalar);
  EXPECT_TRUE(count.scalar.IsInt());
  // The count is that of OTHER, 2, and not that of the 3 own bars.
  EXPECT_EQ(count.scalar.ToInt(), 2);

  // Cleared so that the check for an empty log covers exactly the two loops below: a bad field or
  // line name has to be refused before the host is called.
  host.calls.clear();
  for (const char* field : {"NOSUCHWORD", ""}) {
    EXPECT_EQ(call(&CFormular::Func_STKDATA, {other, own, _qxvalue(field)}).kind,
              ResultKind::kNone);
  }
  for (const char* name : {"NONE", "TWO.#2", "TWO.#-1", "TWO.#", "TWO.#X", "TWO.#+-1", "TWO.#- 1",
                           "TWO.#99999999999", "TWO.X", "TWO.", ".B", ""}) {
    EXPECT_EQ(call(&CFormular::Func_STKINDI, {other, own, _qxvalue(name)}).kind, ResultKind::kNone)
        << name;
  }
  EXPECT_THAT(host.calls, testing::IsEmpty());
  // The first does not compile, the second is no formula, and the third assigns a variable without
  // drawing a line that could be returned.
  for (const char* text : {"C*", "", "X:=C;"}) {
    EXPECT_EQ(call(&CFormular::Func_STKCALC, {other, own, _qxvalue(text)}).kind, ResultKind::kNone)
        << text;
  }
  // After all the refusals the same formula still works. N comes from its own record, and the
  // result has one value for each of the 3 own bars, not for the 2 others.
  EXPECT_EQ(call(&CFormular::Func_STKCALC, {other, own, _qxvalue("C*N")}).Count(), 3);
}

TEST_F(OtherSecuritiesTest, StkdataAsksTheHostForExpiryOnTheAlignedBars) {
  // The fake host answers 100 x item + the day of each bar it is given; the first own bar has
  // none, and the host left the other's first bar in its place.
  EXPECT_THAT(LineOf("STKDATA('OTHER',0,'HISEXPDAYS')"), AreValues({302, 302, 303}));
  // HISEXPDAYS is item 3 and HISEXPDATE item 4, so day 2 gives 100 * 4 + 2 = 402. The first bar
  // repeats that value instead of E, because the host is asked about the aligned bars as they
  // stand.
  EXPECT_THAT(LineOf("STKDATA('OTHER',0,'HISEXPDATE')"), AreValues({402, 402, 403}));
  const FakeHost::Query& query = host.queries.back();
  EXPECT_EQ(query.category, QUERY_EXPIRY);
  EXPECT_EQ(query.args[0], -1);
  // The host gets the number of own bars, 3, although the other security has 2.
  EXPECT_EQ(query.args[3], 3);
}

TEST_F(OtherSecuritiesTest, StkdataGivesTheYieldOfTheOtherBond) {
  host.bars["BOND"] = Numbered(MakeBars({100, 95}, 2));
  // The bars are there but the host has no bond record yet, and without one there is no yield.
  EXPECT_THAT(LineOf("STKDATA('BOND',0,'BONDYIELD')"), AreValues({E, E, E}));

  tag_BONDINFO& bond = host.bonds["BOND"];
  bond.yieldMode = 1;
  const Values fixed = LineOf("STKDATA('BOND',0,'BONDYIELD')");
  ASSERT_EQ(fixed.size(), 3u);
  EXPECT_EQ(fixed[0], E);
  EXPECT_NEAR(fixed[1], 0.03, 1e-9);  // at par
  // Checked backwards: the yield found for the close of 95 is put into the price function, which
  // has to return to 95.
  EXPECT_NEAR(FixedBondPV(100, 3, fixed[2]), 95, 1e-3);

  // Clearing the record also takes yieldMode back from 1 to 0, so the dates and the coupon set
  // below come into play. bond refers to the host's own entry, so the host answers with these
  // changes.
  bond = {};
  bond.valueDate = 20200115;
  bond.maturityDate = 20300115;
  bond.faceValue = 100;
  bond.couponRate = 3;
  bond.interestType = 2;
  bond.paymentsPerYear = 1;
  // Each bar is priced by its own close and date. The date has the full year here, 20240102,
  // unlike the 1240102 that the DATE field gives.
  EXPECT_THAT(LineOf("STKDATA('BOND',0,'BONDYIELD')"),
              AreValues({E, BondYield(&bond, 100, 20240102), BondYield(&bond, 95, 20240103)}));
  EXPECT_EQ(host.calls.back(), "GetBondInfo 65535 BOND");
}

TEST_F(OtherSecuritiesTest, StkindiChoosesTheLineByNameOrNumber) {
  AddIndicator("TWO", "C*N; B:C+N;");
  // With N at its default 2, the first line is C*2 = 20, 40 and B is C+2 = 12, 22. Values after
  // the name replace parameters in order; TWO has one, so 4 and 5 change nothing. A variable
  // serves as well as a number, even one with a value per bar: C*0+5 gives B = 15, 25.
  const std::pair<const char*, Values> kCases[] = {
      {"STKINDI('OTHER',0,'TWO')", {E, 20, 40}},
      {"STKINDI('OTHER',0,'two.b')", {E, 12, 22}},
      {"STKINDI('OTHER',0,'TWO.#1')", {E, 20, 40}},  // the unnamed first line, by its name
      {"STKINDI('OTHER',0,'TWO.#0')", {E, 20, 40}},
      // A number is its leading digits, after white space and a sign; the rest is not read.
      {"STKINDI('OTHER',0,'TWO.#1X')", {E, 12, 22}},
      {"STKINDI('OTHER',0,'TWO.# 1')", {E, 12, 22}},
      {"STKINDI('OTHER',0,'TWO.#+1.5')", {E, 12, 22}},
      {"STKINDI('OTHER',0,'TWO',3)", {E, 30, 60}},
      {"STKINDI('OTHER',0,'TWO',3,4,5)", {E, 30, 60}},
      {"M:=20; STKINDI('OTHER',0,'TWO.B',M);", {E, 30, 40}},
      {"M:=C*0+5; STKINDI('OTHER',0,'TWO.B',M);", {E, 15, 25}},
      {"STKINDI('NONE',0,'TWO')", {E, E, E}},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_THAT(LineOf(text), AreValues(expected)) << text;
  }
}

// Neither the chart nor the formula it asked keeps a block of the capacity after the run: each
// block comes back holding bars, none is new.
TEST_F(OtherSecuritiesTest, StkindiGivesItsBarsBackAfterTheRun) {
  AddIndicator("TWO", "C*N;");
  EXPECT_THAT(LineOf("STKINDI('OTHER',0,'TWO')"), AreValues({E, 20, 40}));
  // All three are held at once, since a block given back before the next Alloc could be handed out
  // again and counted twice.
  const WorkBuffer blocks[] = {g_barBufferPool.Alloc(), g_barBufferPool.Alloc(),
                               g_barBufferPool.Alloc()};
  // The unary plus makes a temporary of the field, so that the macro's reference binds to this and
  // not to the member.
  for (const WorkBuffer& block : blocks) EXPECT_NE(+block.As<tag_HISDAT>()[0].close, 0);
}

TEST_F(OtherSecuritiesTest, MissingParametersComeFromTheSetOfTheRequestedPeriod) {
  // Inserted without compiling: the formula uses P and Q, which exist only after the parameters
  // below have been named.
  tag_INDEXINFO& rec = Insert("PQ", "C*P+Q;");
  rec.paramCount = 2;
  SetField(rec.params[0].name, "P");
  rec.params[0].number.defaultValue = 1;
  SetField(rec.params[1].name, "Q");
  rec.params[1].number.defaultValue = 100;
  auto set = NewParaSet(rec);
  // Only Q, parameter 1, gets numbers of its own: 5 for the day and 50 for the week. useDefault
  // has to be 0 for a slot's number to count.
  for (const auto& [period, value] : {std::pair{kPeriodDay, 5.0}, {kPeriodWeek, 50.0}}) {
    set->slots[1][period].useDefault = 0;
    set->slots[1][period].number = value;
  }
  theApp.store.SetParaSet(std::move(set));
  Compile(rec);

  // An argument goes before the set, and the set before the default. By the day, P=2 gives 10*2+5
  // = 25; by the week 10*2+50 = 70. Period 17 has no number in the set, so Q is 100 and the result
  // 120. Without arguments P is 1: 10+50 = 60.
  const std::pair<const char*, Values> kCases[] = {
      {"STKINDI('OTHER',6,'PQ',2)", {E, 25, 45}},    {"STKINDI('OTHER',7,'PQ',2)", {E, 70, 90}},
      {"STKINDI('OTHER',17,'PQ',2)", {E, 120, 140}}, {"STKINDI('OTHER',7,'PQ',2,3)", {E, 23, 43}},
      {"STKINDI('OTHER',7,'PQ')", {E, 60, 70}},
  };
  for (const auto& [text, expected] : kCases) {
    EXPECT_THAT(LineOf(text), AreValues(expected)) << text;
  }
  // A period beyond the slots takes the defaults.
  chart.period = kPeriodSlots + 5;
  EXPECT_THAT(LineOf("STKINDI('OTHER',0,'PQ',2)"), AreValues({E, 120, 140}));
}

// Each entry keeps what its request gave, whatever the indicator computes afterwards.
TEST_F(OtherSecuritiesTest, StkindiAsksTheHostOnceARunForEachRequest) {
  AddIndicator("TWO", "C*N; B:C+N;");
  const std::string text =
      "A:STKINDI('OTHER',0,'TWO'); B:STKINDI('OTHER',0,'TWO.B'); D:STKINDI('OTHER',0,'TWO',2); "
      "F:STKINDI('OTHER',0,'TWO',3); G:STKINDI('OTHER',0,'TWO',2.000000001)+A;";
  ASSERT_TRUE(chart.Calc(text));
  // Five calls cost three requests. A request may be shared, yet the lines must stay apart, which
  // the values below check: the last is 20+20 = 40 and 40+40 = 80.
  EXPECT_EQ(BarRequests("OTHER"), 3);
  EXPECT_THAT(chart.Line(0), AreValues({E, 20, 40}));
  EXPECT_THAT(chart.Line(1), AreValues({E, 12, 22}));
  EXPECT_THAT(chart.Line(2), AreValues({E, 20, 40}));
  EXPECT_THAT(chart.Line(3), AreValues({E, 30, 60}));
  EXPECT_THAT(chart.Line(4), AreValues({E, 40, 80}));
  ASSERT_TRUE(chart.Update(text));
  // The total goes from 3 to 6: a new run asks again, as the host's bars may have changed since.
  EXPECT_EQ(BarRequests("OTHER"), 6);
  EXPECT_THAT(chart.Line(4), AreValues({E, 40, 80}));
}

// Also when nothing else has compiled it, and so written its lines' names into the store's record.
TEST_F(OtherSecuritiesTest, AnIndicatorIsCompiledOnceWhileItsRecordStaysAsItWas) {
  tag_INDEXINFO& rec = Insert("TWO", "C*N;");
  // The runs of the one sub-formula: a new one has had one.
  const auto runsOfSubFormula = [this]() -> uint64_t {
    const auto& subs = chart.Formula().m_subFormulas;
    // Anything but exactly one sub-formula reads as 0, so a second one left beside the first fails
    // the checks too.
    return subs.size() == 1 ? subs[0].formula->m_runNumber : 0;
  };
  ASSERT_TRUE(chart.Calc("STKINDI('OTHER',0,'TWO')"));
  EXPECT_EQ(runsOfSubFormula(), 1u);
  ASSERT_TRUE(chart.Update("STKINDI('OTHER',0,'TWO')"));
  // 2 means that the same sub-formula ran again; one compiled anew would stand at 1.
  EXPECT_EQ(runsOfSubFormula(), 2u);
  EXPECT_THAT(chart.Line(), AreValues({E, 20, 40}));

  // Changing the stored record in place must be noticed at the next run. The sub-formula is then
  // replaced, its count starts at 1 again, and the line becomes 10*3 = 30.
  rec.params[0].number.defaultValue = 3;
  ASSERT_TRUE(chart.Update("STKINDI('OTHER',0,'TWO')"));
  EXPECT_EQ(runsOfSubFormula(), 1u);
  EXPECT_THAT(chart.Line(), AreValues({E, 30, 60}));
}

TEST_F(OtherSecuritiesTest, TheHostsCodeNamesTheMarket) {
  AddIndicator("TWO", "C*N; B:C+N;");
  host.bars["000001"] = host.bars["OTHER"];
  // The key is the upper-cased text of the formula. Market and code of the answer replace it in
  // the request, so the bars have to be stored under 000001.
  host.parsedCodes["SZ000001"] = {2, "000001"};
  host.parsedCodes["LONG"] = {3, std::string(40, 'Z')};
  for (const char* text : {"STKINDI('sz000001',0,'TWO')", "STKCALC('sz000001',0,'C*2')"}) {
    EXPECT_THAT(LineOf(text), AreValues({E, 20, 40}));
    EXPECT_EQ(host.requests.back().market, 2);
    EXPECT_EQ(host.requests.back().code, "000001");
  }
  // The host has no parsed entry for this code, so the request must not keep market 2 from the run
  // before.
  EXPECT_THAT(LineOf("STKINDI('OTHER',0,'TWO')"), AreValues({E, 20, 40}));
  EXPECT_EQ(host.requests.back().market, kAnyMarket);
  // The host's code is ended within its 32 bytes.
  ASSERT_TRUE(chart.Calc("STKINDI('LONG',0,'TWO')"));
  // 40 characters are cut to 31, which leaves the last byte for the terminating zero.
  EXPECT_EQ(host.requests.back().code, std::string(31, 'Z'));
}

TEST_F(OtherSecuritiesTest, AnIndicatorThatLostItsLineGivesNoValue) {
  // X is assigned and never drawn, so the indicator has no line to give.
  AddIndicator("QUIET", "X:=C;", kTypeTradingSystem);
  ASSERT_TRUE(chart.Calc("STKINDI('OTHER',0,'QUIET')"));
  EXPECT_TRUE(HasNoValue(0));

  // The chart's formula stays compiled while the indicator is deleted, and comes back without B.
  const tag_INDEXINFO& two = AddIndicator("TWO", "C*N; B:C+N;");
  const std::string text = "A:STKINDI('OTHER',0,'TWO.B'); D:STKINDI('OTHER',0,'TWO.#0');";
  ASSERT_TRUE(chart.Calc(text));
  EXPECT_THAT(chart.Line(0), AreValues({E, 12, 22}));
  // The store owned the record, so two must not be used after this call.
  theApp.store.DeleteIndex(two.number);
  ASSERT_TRUE(chart.Update(text));
  EXPECT_TRUE(HasNoValue(0));
  EXPECT_TRUE(HasNoValue(1));
  AddIndicator("TWO", "A:C*10;");
  ASSERT_TRUE(chart.Update(text));
  EXPECT_TRUE(HasNoValue(0));
  // #0 takes whichever line comes first, here the new A with C*10 = 100, 200. TWO.B goes by name
  // and finds nothing.
  EXPECT_THAT(chart.Line(1), AreValues({E, 100, 200}));
}

TEST_F(OtherSecuritiesTest, StkcalcTakesTheParametersOfTheCallingFormula) {
  const auto record = MakeRecord("X:STKCALC('OTHER',0,'C*N');");
  tag_INDEXINFO& rec = record->Info();
  ASSERT_TRUE(chart.Calc(rec));
  EXPECT_THAT(chart.Line(), AreValues({E, 20, 40}));

  auto set = NewParaSet(rec);
  // An emptied slot has useDefault 0, which makes its number 3 replace the default 2 for the day
  // period.
  set->slots[0][kPeriodDay] = {};
  set->slots[0][kPeriodDay].number = 3;
  // The record gets a bare pointer, so set has to stay alive through the calculation below.
  rec.paraSet = set.get();
  ASSERT_TRUE(chart.Calc(rec));
  EXPECT_THAT(chart.Line(), AreValues({E, 30, 60}));
  // The text is worked out on the other security's own bars before they are lined up. Its first
  // bar has no predecessor, and its second gives 10 + 1 = 11.
  EXPECT_THAT(LineOf("STKCALC('OTHER',0,'REF(C,1)+BARPOS')"), AreValues({E, E, 11}));
}

TEST_F(OtherSecuritiesTest, AnUpdateGivesWhatAFullCalculationGives) {
  AddIndicator("SUMS", "S:SUM(C,0)*N;");
  // The lines lean on earlier bars in different ways: a running sum, a moving average and a
  // reference to the line's own previous value. An update that carried the wrong state forward
  // would part from the full run.
  const std::string text =
      "A:STKINDI('OTHER',0,'SUMS'); B:STKDATA('OTHER',0,'C')+C; D:STKCALC('OTHER',0,'MA(C,2)'); "
      "F:REF(F,1)+STKINDI('OTHER',0,'SUMS',1);";
  host.bars["OTHER"] = Numbered(MakeBars({10, 20, 30}, 2));
  chart.bars = MakeBars({1, 2, 3, 4});
  ASSERT_TRUE(chart.Calc(text));
  // Two updates of the same last bar in a row: adding the second close to a sum that still held
  // the first would show here.
  for (const double close : {7.0, 40.0}) {
    chart.bars.back().close = close;
    host.bars["OTHER"].back().close = close * 10;
    ASSERT_TRUE(chart.Update(text));
    Chart full;
    full.bars = chart.bars;
    full.host = &host;
    ASSERT_TRUE(full.Calc(text));
    for (int line = 0; line < 4; ++line) {
      EXPECT_THAT(chart.Line(line), AreValues(full.Line(line))) << line << " " << close;
    }
  }
  // The running sum of OTHER is 10, 30, then 30 + 400 with the final close of 40 * 10, all times
  // the default N of 2.
  EXPECT_THAT(chart.Line(0), AreValues({E, 20, 60, 2 * (30 + 400)}));
}

TEST_F(OtherSecuritiesTest, TheHostsAnswersAreHeldToTheBuffers) {
  AddIndicator("TWO", "C*N; B:C+N;");
  const std::pair<const char*, Values> kCases[] = {
      {"STKDATA('OTHER',0,'C')", {E, 10, 20}},
      {"STKINDI('OTHER',0,'TWO')", {E, 20, 40}},
      {"STKCALC('OTHER',0,'C*2')", {E, 20, 40}},
  };
  // A buffer that goes back to the pool keeps the other bars, which must not count for a host that
  // writes fewer bars than it claims.
  host.bars["LESS"] = {};
  host.claimedCount = 2;
  for (const auto& [text, expected] : kCases) {
    EXPECT_THAT(LineOf(text), AreValues(expected)) << text;
    std::string less = text;
    // OTHER runs first to leave its bars in the pool. replace changes less in place, so a failure
    // prints the text that was run.
    EXPECT_THAT(LineOf(less.replace(less.find("OTHER"), 5, "LESS")), AreValues({E, E, E})) << less;
  }

  // Overrides nothing, so it answers with the base class's defaults.
  class Silent final : public CDataHost {
  } silent;
  for (CDataHost* other : std::initializer_list<CDataHost*>{&silent, &host, nullptr}) {
    chart.host = other;
    for (const int claimed : {1 << 30, -5}) {
      host.claimedCount = claimed;
      // A claim of 2^30 bars is cut down and the two real ones still line up as usual. A negative
      // claim counts as no bars, and so does a host that is silent or null.
      const bool delivers = other == &host && claimed > 0;
      for (const auto& [text, expected] : kCases) {
        EXPECT_THAT(LineOf(text), AreValues(delivers ? expected : Values{E, E, E})) << text;
      }
    }
  }
}

TEST_F(OtherSecuritiesTest, FormulasThatReferToThemselvesEndWithoutAValue) {
  // The formulas name the security '', the chart's own, so the host needs bars under its code.
  // Otherwise the lines would be empty for that reason and not for the circle.
  host.bars[chart.code] = Numbered(chart.bars);
  AddIndicator("SELF", "X:STKINDI('',0,'SELF'); Y:C;");
  // A and B name one another, so A is stored uncompiled, then B is added, and only then is A
  // compiled.
  tag_INDEXINFO& a = Insert("A", "X:STKINDI('',0,'B'); Y:C+1;");
  AddIndicator("B", "X:STKINDI('',0,'A')+1;");
  Compile(a);
  OnSmallStack([&] {
    for (const auto& [name, y] : {std::pair{"SELF", 0}, {"A", 1}}) {
      ASSERT_TRUE(chart.Calc(*theApp.store.FindIndexByName(name)));
      EXPECT_TRUE(HasNoValue(0)) << name;
      EXPECT_THAT(chart.Line(1), AreValues({1.0 + y, 2.0 + y, 3.0 + y})) << name;
      ASSERT_TRUE(chart.Update(*theApp.store.FindIndexByName(name)));
      EXPECT_TRUE(HasNoValue(0)) << name;
    }
  });
}

}  // namespace
}  // namespace tovmir
