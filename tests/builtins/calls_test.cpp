// User functions of the store, plug-in functions and the message box.
#include <cstring>
#include <functional>

#include "engine/formula_box.h"
#include "interface/application.h"
#include "support/series_cases.h"
#include "support/small_stack.h"
#include "support/store_fixture.h"
#include "tovmir/plugin.h"

namespace tovmir {

// GoogleTest finds this function by argument-dependent lookup, so it has to stand outside the
// unnamed namespace below. With it a failed match in the message box tests prints title, text and
// button number.
void PrintTo(const Question& question, std::ostream* out) {
  *out << testing::PrintToString(question.title + L": " + question.text) << " buttons "
       << static_cast<int>(question.buttons);
}

namespace {

using testing::ElementsAre;

// A text of a plug-in's own, which has no block of ours before it.
char g_ownText[] = "own";
// Where pointers have four bytes, PutRaw stores the address of this count in the cell behind the
// text pointer. It starts at 1 and must still be 1 at the end of the test: our code may neither
// count nor release a text that belongs to the plug-in.
uint32_t g_ownCount = 1;

// Writes a cell as a plug-in may, without our code.
void PutRaw(_qxvalue& cell, uint8_t tag, const void* pointer) {
  // The image of a cell is the tag in byte 0 and the pointer from byte 1 on. With pointers of four
  // bytes, bytes 5 to 8 take the address of the count. The pointers lie at odd offsets, hence
  // memcpy rather than an assignment through a cast.
  unsigned char raw[sizeof(_qxvalue)] = {tag};
  std::memcpy(raw + 1, &pointer, sizeof pointer);
  if (sizeof pointer == 4) {
    const uint32_t* count = &g_ownCount;
    std::memcpy(raw + 5, &count, sizeof count);
  }
  // This overwrites the cell without running its assignment, so what it held before is not
  // released. Use it only on cells that own nothing, such as the fresh result cells of a call.
  std::memcpy(static_cast<void*>(&cell), raw, sizeof raw);
}

// The helpers put functions into theApp.store, where formulas find them as "CUSTOMED@NAME" or
// "MyLib@Name". They return void because ASSERT_TRUE needs that, and a failed assertion in them
// ends only the helper, not the calling test.
class CallsTest : public LibraryTest {
 protected:
  // With number parameters, except those whose names begin with A, which take a series.
  static void AddCustFunction(const std::string& name, const std::vector<std::string>& params,
                              const std::string& body) {
    qxcustfuncinfo info = {};
    SetField(info.name, name);
    info.paramCount = static_cast<uint32_t>(params.size());
    // The list must fit the arrays of the record, as nothing here checks its length. {"K", "AX"}
    // gives the types kNumber and kArray.
    for (size_t i = 0; i < params.size(); ++i) {
      SetField(info.paramNames[i], params[i]);
      info.paramTypes[i] = params[i].starts_with('A') ? ArgType::kArray : ArgType::kNumber;
    }
    info.resultType = ResultType::kSeries;
    // Adding a name that the store already has must succeed too and replace the old function: one
    // test below adds F and G again for each row of its table.
    ASSERT_TRUE(theApp.store.AddCustFunction(info, body));
  }

  // A function of the sample plug-in.
  static void AddDllFunction(const std::string& function, ResultType result,
                             const std::vector<ArgType>& args) {
    tag_DllFuncInfo info = {};
    SetField(info.module, "MyLib");
    SetField(info.function, function);
    info.resultType = result;
    info.argCount = static_cast<uint8_t>(args.size());
    std::ranges::copy(args, info.argTypes);
    // The module name in the record and the library opened here belong together: the name is what
    // formulas write before the @, the library is where the function is looked up.
    ASSERT_TRUE(theApp.store.AddDllFunction(info, OpenModule(UserPath("Dll\\MyLib.dll"))));
  }
};

TEST_F(CallsTest, AUserFunctionComputesEveryBar) {
  AddCustFunction("SCALE", {"K", "AX"}, "R:=K*AX; RETURN R;");
  AddCustFunction("TOTAL", {"AX"}, "S:=SUM(AX,0); RETURN S;");
  const Values x = {1, kEmpty, 3, 4};
  // In these rows an empty bar stays empty in a product but adds nothing to a sum, so TOTAL of 1,
  // empty, 3, 4 is 1, 1, 4, 8. In the last row REF(R,1) refers to the line itself. Only bar 3 has
  // a value above 3 before it, the 4 of bar 2, and so becomes 8 + 1 = 9.
  const SeriesCase kCases[] = {
      {"\"CUSTOMED@SCALE\"(2,X)", x, {2, kEmpty, 6, 8}},
      {"\"CUSTOMED@TOTAL\"(X)", x, {1, 1, 4, 8}},
      {"\"CUSTOMED@SCALE\"(1,\"CUSTOMED@TOTAL\"(X))", x, {1, 1, 4, 8}},
      // Called for each bar in turn, it still computes all of them.
      {"\"CUSTOMED@TOTAL\"(X)+(REF(R,1)>3 OR 0)", x, {1, 1, 4, 9}},
  };
  CheckSeriesCases(kCases);

  // A number parameter takes the last value of a series.
  EXPECT_THAT(Calculate("R:\"CUSTOMED@SCALE\"(C,C);", {1, 2, 3}), AreValues({3, 6, 9}));
}

// An update of a formula compiles it anew once the functions have changed. G's own program,
// compiled when G was added, still calls F's slot.
TEST_F(CallsTest, AUserFunctionThatCannotRunGivesNoValue) {
  // The second line, B, depends on no user function. It shows that a call without a value leaves
  // the rest of the formula working.
  const std::string callsF = "A:\"CUSTOMED@F\"(2,C); B:C;";
  const std::string callsG = "A:\"CUSTOMED@G\"(2,C); B:C;";
  const struct {
    std::function<void()> change;
    bool fCompiles;
  } kChanges[] = {
      {[] {
         // A third parameter: the call in callsF still passes two arguments, so that formula no
         // longer compiles.
         AddCustFunction("F", {"K", "L", "M"}, "RETURN K;");
       },
       false},
      {[] {
         // The parameters still match, so the calling formula compiles. The body however names Y,
         // which is neither a parameter nor assigned, and the call gives no value when it runs.
         AddCustFunction("F", {"K", "L"}, "RETURN Y;");
       },
       true},
      {[] { ASSERT_TRUE(theApp.store.DeleteCustFunction("F")); }, false},
  };
  for (const auto& row : kChanges) {
    SCOPED_TRACE(&row - kChanges);
    // Every row needs both functions fresh, since the row before has changed or deleted F.
    AddCustFunction("F", {"K", "L"}, "RETURN K;");
    AddCustFunction("G", {"K", "L"}, "R:=\"CUSTOMED@F\"(K,L); RETURN R;");
    Chart chartF;
    // Both charts calculate before the change, so that each holds a working program when F is
    // replaced under it.
    ASSERT_TRUE(chartF.Calc(callsF));
    Chart chartG;
    ASSERT_TRUE(chartG.Calc(callsG));
    // The 2 passes as K through G into F and back, on each of the three bars.
    EXPECT_THAT(chartG.Line(0), AreValues({2, 2, 2}));

    row.change();
    EXPECT_EQ(chartF.Update(callsF), row.fCompiles);
    if (row.fCompiles) {
      EXPECT_THAT(chartF.Line(0), AreValues(Values(3, kEmpty)));
    }
    // Unlike callsF, this text compiles in all three rows, because G itself is unchanged. Only the
    // call inside G fails, and its lack of a value reaches line A.
    ASSERT_TRUE(chartG.Update(callsG));
    EXPECT_THAT(chartG.Line(0), AreValues(Values(3, kEmpty)));
    EXPECT_THAT(chartG.Line(1), AreValues({1, 2, 3}));
  }
}

TEST_F(CallsTest, AUserFunctionThatCallsItselfEndsWithoutAValue) {
  // ENDLESS calls only itself. BOTH also goes through the formula's own function F, which calls
  // BOTH again, so the recursion crosses between the two kinds of function. TRIANGLE does end:
  // from K = 200 down to 0 it needs 201 nested calls, which a limit on the depth must still allow.
  AddCustFunction("ENDLESS", {"K"}, "S:=\"CUSTOMED@ENDLESS\"(K+1); RETURN S;");
  AddCustFunction("BOTH", {"K"}, "S:=\"CUSTOMED@BOTH\"(K)+F(K); RETURN S;");
  AddCustFunction("TRIANGLE", {"K"},
                  "IF K=0 THEN RETURN 0; S:=K+\"CUSTOMED@TRIANGLE\"(K-1); RETURN S;");
  const std::string text =
      "FUNCTION F(K) S:=\"CUSTOMED@BOTH\"(K); RETURN S; END_FUNCTION "
      "A:\"CUSTOMED@ENDLESS\"(1); B:F(1); D:\"CUSTOMED@TRIANGLE\"(200); E:C;";
  // A recursion without a limit would bring down the whole test process here instead of failing a
  // check. An ASSERT inside the lambda leaves only the lambda.
  OnSmallStack([&] {
    Chart chart;
    ASSERT_TRUE(chart.Calc(text));
    EXPECT_THAT(chart.Line(0), AreValues(Values(3, kEmpty)));
    EXPECT_THAT(chart.Line(1), AreValues(Values(3, kEmpty)));
    EXPECT_THAT(chart.Line(2), AreValues(Values(3, 200 * 201 / 2)));
    EXPECT_THAT(chart.Line(3), AreValues({1, 2, 3}));
    // The second run shows that the abandoned recursion left no depth behind: TRIANGLE must again
    // get through all its levels and give 20100.
    ASSERT_TRUE(chart.Update(text));
    EXPECT_THAT(chart.Line(0), AreValues(Values(3, kEmpty)));
    EXPECT_THAT(chart.Line(2), AreValues(Values(3, 200 * 201 / 2)));
  });
}

TEST_F(CallsTest, APlugInFunctionGetsItsArgumentsInTheirShape) {
  AddDllFunction("Twice", ResultType::kSeries, {ArgType::kAny});
  AddDllFunction("Half", ResultType::kScalar, {ArgType::kNumber});
  const Values x = {1, kEmpty, 3};
  // Half(3) is 1.5, a single value that is added to each bar of X: 2.5, empty, 4.5. In the last
  // row Twice(X) + Half(1) is 2.5, empty, 6.5 before the outer call doubles it.
  const SeriesCase kCases[] = {
      {"\"MyLib@Twice\"(X)", x, {2, kEmpty, 6}},
      // A constant, for a series parameter, on every bar.
      {"\"MyLib@Twice\"(3)", x, {6, 6, 6}},
      {"\"MyLib@Half\"(3)+X", x, {2.5, kEmpty, 4.5}},
      // A series, for a constant parameter, is passed as its own scalar, which has no value.
      {"\"MyLib@Half\"(X)", x, Values(3, kEmpty)},
      {"\"MyLib@Twice\"(\"MyLib@Twice\"(X)+\"MyLib@Half\"(1))", x, {5, kEmpty, 13}},
  };
  CheckSeriesCases(kCases);
}

// A plug-in function of the test itself, behind a store of its own.
class CallsTestProbe : public CallsTest {
 protected:
  // m_storeLink has already saved the previous link when this body runs, as members are
  // initialised first. The destructor puts that link back before m_link is destroyed, so no
  // dangling link remains.
  CallsTestProbe() { SetStoreLink(&m_link); }
  ~CallsTestProbe() override { SetStoreLink(m_storeLink); }

  // A store with a single plug-in function, in slot 0, and neither indexes nor user functions. The
  // lookup reads the members afresh each time, so a test may change types, result or address
  // between two calls.
  struct Link : StoreLink {
    const tag_INDEXINFO* FindIndex(std::string_view) const override { return nullptr; }
    const qxfunction* FindCustFunction(size_t, int&) const override { return nullptr; }
    bool FindDllFunction(size_t slot, PluginFunction& function) const override {
      if (slot != 0) return false;
      function = {resultType, argTypes, address};
      return true;
    }
    RemoteClientLibrary RemoteClient() const override { return {}; }
    const std::string& HostDir() const override { return dir; }

    ResultType resultType = ResultType::kSeries;
    std::vector<ArgType> argTypes;
    void* address = reinterpret_cast<void*>(&Probe);
    std::string dir;
  };

  // Keeps the block and a copy of each argument's cells, and writes what `write` says.
  static void TOVMIR_CDECL Probe(tag_DllCallInfo info) {
    // The copy keeps the addresses of the arguments and the result but not their cells. The values
    // go into s_args during the call, so that later checks don't depend on how long the cells
    // live.
    s_info = info;
    s_args.clear();
    for (int i = 0; i < info.argCount; ++i) {
      // A number parameter has one cell, and every other one a cell for each bar. Reading barCount
      // cells from a number would run past its scalar.
      const int count = s_link->argTypes[i] == ArgType::kNumber ? 1 : info.barCount;
      s_args.push_back(ValuesOf({info.args[i], static_cast<size_t>(count)}));
    }
    if (s_write) s_write(info);
  }

  // Calls the function of slot 0 on a formula object with `bars` bars.
  void Call(_qxresult& result, const std::vector<_qxresult*>& args, int bars = 4) {
    // The formula gets a pointer to these bars, so they are kept in a member that outlives the
    // call.
    m_bars = MakeBars(Values(bars, 1));
    m_formula.SetData({.market = 7,
                       .code = std::string(40, 'c'),
                       .codeExtra = 99,
                       .period = 5,
                       .bars = m_bars.data(),
                       .barCount = bars,
                       .window = reinterpret_cast<HWND__*>(0x1234)});
    // The first plug-in id stands for slot 0, the one slot that Link answers for. The block refers
    // to the caller's results without copying them, so one result may be passed for several
    // arguments.
    FuncArgs block(Id::kFirstDllFunction);
    for (_qxresult* arg : args) block.Add(*arg);
    m_formula.CallDllFunc(result, block);
  }

  // The cells come from the pool of m_formula, so the series must not outlive the fixture. An
  // empty value in the list gives an empty cell.
  _qxresult MakeSeries(const Values& values) {
    _qxresult series;
    series.SetKind(ResultKind::kSeries, Subtype::kNumber);
    series.Resize(static_cast<int>(values.size()), m_formula.m_valuePool);
    for (size_t i = 0; i < values.size(); ++i) series.cells[i] = _qxvalue(values[i]);
    return series;
  }

  // The block is packed, so that its fields are aligned only where the block is.
  alignas(16) static inline tag_DllCallInfo s_info;
  static inline std::vector<Values> s_args;
  // A plain function pointer, so a test can set only a lambda without captures. Probe is called
  // like a C function and has no object, which is why all that it uses is static.
  static inline void (*s_write)(const tag_DllCallInfo&) = nullptr;
  static inline Link* s_link = nullptr;

  // It must be initialised before the constructor's body calls SetStoreLink, or the fixture would
  // save its own link and restore that.
  const StoreLink* const m_storeLink = GetStoreLink();
  Link m_link;
  CFormular m_formula;
  std::vector<tag_HISDAT> m_bars;

 private:
  // Statics outlive a test, so each fixture clears what the one before left in them. The zeroed
  // s_info also lets a test see that Probe has not run.
  struct Setup {
    explicit Setup(Link& link) {
      s_link = &link;
      s_write = nullptr;
      s_info = {};
    }
  } m_setup{m_link};
};

TEST_F(CallsTestProbe, TheBlockCarriesTheCalculationAndCellsForEveryBar) {
  // The five arguments pair the parameter types with constants and series: a constant for a
  // number, a series for a number, a constant for a series, a series that is too short, and one of
  // full length.
  m_link.argTypes = {ArgType::kNumber, ArgType::kNumber, ArgType::kAny, ArgType::kAny,
                     ArgType::kAny};
  // More bars than the shorter series has room for.
  constexpr int kBars = 20;
  Values values(kBars);
  for (int bar = 0; bar < kBars; ++bar) values[bar] = bar + 1;
  Values padded(kBars, kEmpty);
  padded[0] = 1, padded[1] = 2;
  _qxresult constant;
  constant.SetScalar(_qxvalue(5));
  _qxresult full = MakeSeries(values);
  _qxresult shorter = MakeSeries({1, 2});
  _qxresult result;
  Call(result, {&constant, &full, &constant, &shorter, &full}, kBars);

  const tag_DllCallInfo& info = s_info;
  EXPECT_EQ(info.size, sizeof(tag_DllCallInfo));
  EXPECT_EQ(info.version, 201u);
  EXPECT_EQ(info.market, 7);
  // The code has 40 characters. The field takes the first 33 and a terminating zero, so a plug-in
  // can read it as a C string.
  EXPECT_EQ(std::string(info.code, sizeof info.code), std::string(33, 'c') + '\0');
  EXPECT_EQ(info.codeExtra, 99u);
  EXPECT_EQ(info.period, 5);
  EXPECT_THAT(info.unused50, ElementsAre(0, 0));
  // Copied first, because EXPECT_EQ binds a reference to its arguments and this field of the
  // packed block may be unaligned.
  HWND__* const window = info.window;
  EXPECT_EQ(window, reinterpret_cast<HWND__*>(0x1234));
  EXPECT_EQ(info.barCount, kBars);
  EXPECT_EQ(info.bars, m_formula.Bars().data());
  EXPECT_THAT(info.reserved64, ElementsAre(0, 0, 0));
  EXPECT_EQ(info.argCount, 5);
  // A constant for a number parameter and a series of full length are passed in place: the plug-in
  // gets the address of the caller's own cells.
  EXPECT_EQ(info.args[0], &constant.scalar);
  EXPECT_EQ(info.args[4], full.cells.data());
  for (int i = 5; i < TOVMIR_PLUGIN_MAX_ARGS; ++i) EXPECT_EQ(info.args[i], nullptr) << i;
  EXPECT_EQ(info.result, result.cells.data());

  // The second argument is a series for a number parameter, so the plug-in sees the series' own
  // scalar, which is empty. The constant 5 is spread over all 20 bars, and the short series is
  // filled up with empty cells from bar 2 on.
  EXPECT_THAT(s_args, ElementsAre(Values{5}, Values{kEmpty}, Values(kBars, 5), padded, values));
  EXPECT_EQ(result.kind, ResultKind::kSeries);
  // s_write is not set, so Probe wrote nothing. The result cells must have been empty before the
  // call and not hold leftovers.
  EXPECT_THAT(ValuesOf(result.cells.Cells()), AreValues(Values(kBars, kEmpty)));
}

TEST_F(CallsTestProbe, WhatAPlugInWritesIsTakenOnlyWhereItIsSafe) {
  // Each of the seven bars gets another kind of content. Tag 5 is read as a text, as cell 2 shows,
  // while tags 6 and 9 and a text with a null pointer must all end up empty.
  s_write = [](const tag_DllCallInfo& info) {
    info.result[0].SetInt(7);
    info.result[1].SetDouble(2.5);
    PutRaw(info.result[2], 5, g_ownText);
    PutRaw(info.result[3], 6, &info);
    PutRaw(info.result[4], 9, &info);
    // One of ours, copied without being counted.
    std::memcpy(static_cast<void*>(&info.result[5]), info.args[0], sizeof(_qxvalue));
    PutRaw(info.result[6], 5, nullptr);
  };
  m_link.argTypes = {ArgType::kNumber};
  _qxresult text;
  text.SetScalar(_qxvalue("ours"));
  _qxresult result;
  Call(result, {&text}, 7);

  const _qxvalue* cells = result.cells.data();
  EXPECT_TRUE(cells[0].IsInt());
  EXPECT_EQ(cells[0].ToInt(), 7);
  EXPECT_EQ(cells[1].ToDouble(), 2.5);
  EXPECT_STREQ(cells[2].ToString(), "own");
  // The text is the same but its address is not: the result holds a copy, and the plug-in may
  // change or free its own text afterwards.
  EXPECT_NE(cells[2].ToString(), g_ownText);
  for (const int i : {3, 4, 6}) EXPECT_TRUE(cells[i].IsEmpty()) << i;
  EXPECT_STREQ(cells[5].ToString(), "ours");
  // A copy is needed here too. The plug-in duplicated the bytes without raising the count, so
  // sharing the text would release it once too often.
  EXPECT_NE(cells[5].ToString(), text.scalar.ToString());

  // A constant result is one cell, and taken in the same way.
  s_write = [](const tag_DllCallInfo& info) { PutRaw(*info.result, 5, g_ownText); };
  m_link.resultType = ResultType::kScalar;
  Call(result, {&text});
  EXPECT_EQ(result.kind, ResultKind::kScalar);
  // The same result object held seven cells from the call before. A constant result must drop them
  // and leave only the scalar.
  EXPECT_EQ(result.Count(), 0);
  EXPECT_STREQ(result.scalar.ToString(), "own");
  EXPECT_EQ(g_ownCount, 1u);
}

TEST_F(CallsTestProbe, APlugInFunctionThatCannotBeCalledLeavesTheResult) {
  const struct {
    std::vector<ArgType> params;
    bool exported;
    size_t args;
  } kCases[] = {
      {{ArgType::kNumber, ArgType::kNumber}, true, 1},
      {{ArgType::kNumber}, false, 1},
      {std::vector(TOVMIR_PLUGIN_MAX_ARGS + 1, ArgType::kNumber), true, TOVMIR_PLUGIN_MAX_ARGS + 1},
  };
  _qxresult arg;
  arg.SetScalar(_qxvalue(1));
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    m_link.argTypes = c.params;
    if (!c.exported) m_link.address = nullptr;
    _qxresult result;
    Call(result, std::vector(c.args, &arg));
    EXPECT_EQ(result.kind, ResultKind::kNone);
    EXPECT_EQ(result.Count(), 0);
  }
  // This brings back the address of Probe, so that in the last call only the missing store link
  // stands in the way.
  m_link = Link();
  m_link.argTypes = {ArgType::kNumber};
  SetStoreLink(nullptr);
  _qxresult result;
  Call(result, {&arg});
  EXPECT_EQ(result.kind, ResultKind::kNone);
  // Probe stores its block whenever it runs, and the fixture cleared s_info. A size of zero
  // therefore shows that none of the calls above reached it.
  EXPECT_EQ(s_info.size, 0u);
}

class CallsTestBox : public CallsTest {
 protected:
  CallsTestBox() {
    s_questions.clear();
    s_answer = kAnswerOk;
    s_whileOpen = nullptr;
    // The lambda replaces the real dialog, notes each question and answers at once. s_whileOpen
    // runs before the answer is returned, so it sees the state in which the formula is still
    // waiting.
    g_askMessage = [](const Question& question) {
      s_questions.push_back(question);
      if (s_whileOpen) s_whileOpen();
      return s_answer;
    };
  }
  // The hook is global, so later tests would otherwise get the lambda instead of the real dialog.
  ~CallsTestBox() override { g_askMessage = AskMessageBox; }

  static inline std::vector<Question> s_questions;
  static inline int s_answer = kAnswerOk;
  static inline std::function<void()> s_whileOpen;
};

TEST_F(CallsTestBox, ShowsItsTextWithTheButtonsThatItsTypeNames) {
  const std::string title = WideToGbk(L"标题");
  // Only the integers 1 to 3 choose other buttons. 0, the double 2.0 and the text '1' all give a
  // plain OK box, and a title or text that is not a string is shown as empty.
  const struct {
    std::string args;
    Question question;
  } kCases[] = {
      {"1,'" + title + "','text'", {L"text", L"标题", MessageButtons::kYesNo}},
      {"2,'t','x'", {L"x", L"t", MessageButtons::kOkCancel}},
      {"3,'t','x'", {L"x", L"t", MessageButtons::kYesNoCancel}},
      {"0,'t','x'", {L"x", L"t", MessageButtons::kOk}},
      {"2.0,'t','x'", {L"x", L"t", MessageButtons::kOk}},
      {"'1',5,C", {L"", L"", MessageButtons::kOk}},
  };
  // The answer does not depend on the buttons shown. Windows numbers No as 7, and that number is
  // the value of the call on every bar.
  s_answer = kAnswerNo;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    s_questions.clear();
    EXPECT_THAT(Calculate("X:=MESSAGEBOX(" + c.args + "); A:X;"), AreValues({7, 7, 7}));
    EXPECT_THAT(s_questions, ElementsAre(c.question));
  }
}

TEST_F(CallsTestBox, ShowsOncePerExecutionOfItsStatement) {
  // Each statement counts by itself, even one whose value is not used, and a loop counts once for
  // each round: three rounds, three boxes.
  const struct {
    const char* text;
    size_t boxes;
  } kCases[] = {
      {"MESSAGEBOX(1,'t','x'); X:=MESSAGEBOX(2,'t','x'); A:X;", 2},
      {"FOR I:=1 TO 3 DO X:=MESSAGEBOX(2,'t','x'); A:X;", 3},
      // Evaluated over all bars and then bar by bar: only the last evaluation shows it.
      {"X:=MESSAGEBOX(2,'t','x')+(REF(X,1)>0 OR 0); A:X;", 1},
      {"X:=IF(BARSCOUNT(C)>1,MESSAGEBOX(2,'t','x'),REF(X,1)); A:X;", 1},
  };
  s_answer = kAnswerCancel;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Chart chart({1, 2, 3, 4});
    s_questions.clear();
    ASSERT_TRUE(chart.Calc(c.text));
    EXPECT_EQ(s_questions.size(), c.boxes);
    // Cancel is 2. In the third row this also shows that the bar before the last has no value
    // above 0, as otherwise 1 would be added and the last bar would be 3.
    EXPECT_EQ(chart.Line().back(), 2);
    s_questions.clear();
    ASSERT_TRUE(chart.Update(c.text));
    EXPECT_EQ(s_questions.size(), c.boxes);
    EXPECT_EQ(chart.Line().back(), 2);
  }
}

TEST_F(CallsTestBox, NoCalculationRunsOnItsThreadWhileItIsOpen) {
  const std::string text = "X:=MESSAGEBOX(1,'t','x'); A:X+C;";
  Chart chart;
  Chart other;
  auto record = MakeRecord("A:C;");
  // These calls come from within the waiting calculation, on its own thread. Each must be refused
  // at once, be it for the same chart, for another one or for a stored record.
  s_whileOpen = [&] {
    EXPECT_TRUE(IsFormulaBoxOpen());
    EXPECT_FALSE(chart.Update(text));
    EXPECT_FALSE(chart.Calc(text));
    EXPECT_FALSE(other.Calc("A:C;"));
    EXPECT_FALSE(other.Calc(record->Info()));
    // Nor may the host free what the waiting formula runs on.
    _outputdata* out = chart.out;
    // The function takes the address of the pointer, so it works on a local copy. The comparison
    // then shows that the pointer was not cleared either.
    EXPECT_EQ(CalcInterface::DestroyOutObject(&out), 0);
    EXPECT_EQ(out, chart.out);
    // Shutting down must have no effect while the box is open, and the store link stays in place
    // for the formula that goes on afterwards.
    CalcInterface::UnInit();
    EXPECT_EQ(GetStoreLink(), &theApp.store);
  };
  s_answer = kAnswerYes;
  ASSERT_TRUE(chart.Calc(text));
  // Yes is 6, added to the closes 1, 2, 3. The waiting calculation was not disturbed by the calls
  // made meanwhile.
  EXPECT_THAT(chart.Line(), AreValues({7, 8, 9}));
  EXPECT_EQ(s_questions.size(), 1u);

  EXPECT_FALSE(IsFormulaBoxOpen());
  s_whileOpen = nullptr;
  // The same record was refused while the box was open, so the refusal ends with the box and
  // leaves nothing locked.
  EXPECT_TRUE(other.Calc(record->Info()));
  EXPECT_THAT(other.Line(), AreValues({1, 2, 3}));
}

}  // namespace
}  // namespace tovmir
