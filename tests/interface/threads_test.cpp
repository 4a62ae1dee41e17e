// Charts that calculate on threads of their own while a dialog's thread changes the store under its
// write lock and saves its files after it. Run under the thread sanitizer as well.
#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "engine/index_record.h"
#include "engine/text.h"
#include "interface/application.h"
#include "support/chart.h"
#include "support/fake_host.h"
#include "support/store_fixture.h"
#include "ui/editor_store.h"

namespace tovmir {
namespace {

constexpr int kCalculators = 8;
constexpr int kBars = 40;
// Two digits each, so that a new version of a record's text keeps its length.
constexpr int kFirstVersion = 10;
constexpr int kLastVersion = 99;
// What the parameter dialog types; the definition's default is 2.
constexpr int kSmallestN = 2;
constexpr int kLargestN = 9;

std::string RecordName(int thread) { return "R" + std::to_string(thread); }

// A's value is the record's version, and B is A times the record's parameter N.
std::string RecordText(int version) { return "A:C*0+" + std::to_string(version) + ";B:A*N;"; }

constexpr const char* kCalledFunction = "\"CUSTOMED@UF\"";

// A record as the formula editor hands it to the store: compiled by its test.
struct Edited {
  Edited(const std::string& name, int version) : formula(RecordText(version)) {
    SetField(info.name, name);
    info.type = kTypeIndicator;
    info.drawStyle = kStyleOwnPane;
    info.groupId = kOtherGroupId;
    info.paramCount = 1;
    SetField(info.params[0].name, "N");
    info.params[0].type = kParamNumber;
    info.params[0].number = {kSmallestN, 0, 100, 1};
    info.formula = formula.c_str();
    info.formulaLength = static_cast<uint16_t>(formula.size());
    info.outputNames = names;
    CFormular test(&info);
    EXPECT_TRUE(test.Compile());
    info = test.m_indexInfo;
  }

  tag_INDEXINFO info = {};
  std::string formula;
  OutputName names[kMaxOutputs] = {};
};

// The writer's side: what each dialog does, and the last state of the store it left.
class Writer {
 public:
  explicit Writer(QXGlobalManage& store) : m_store(store) {}

  void Run() {
    for (int next = kFirstVersion; next <= kLastVersion; ++next) {
      for (int thread = 0; thread < kCalculators; ++thread) {
        const int turn = next * kCalculators + thread;
        if (turn % 7 == 3) Delete(thread);
        Save(thread, next);
        if (turn % 3 == 0)
          ChangeParameter(thread, kSmallestN + turn % (kLargestN - kSmallestN + 1), turn % 2 == 0);
      }
      ChangeFunction(next);
    }
  }

  int version = 0;
  int functionVersion = 0;       // 0: no function
  std::map<std::string, int> n;  // the stored N of each record

 private:
  // The editor's OK: a new record when the name is not there.
  void Save(int thread, int newVersion) {
    const std::string name = RecordName(thread);
    const Edited edited(name, newVersion);
    const ui::StoreResult stored =
        ui::StoreIndex(m_store, edited.info, std::max(0, m_store.GetIndexNo(name)));
    ASSERT_TRUE(stored.record && stored.saved) << name;
    version = newVersion;
    if (!n.contains(name)) n[name] = kSmallestN;
  }

  // The formula manager's delete, saved as it closes.
  void Delete(int thread) {
    const std::string name = RecordName(thread);
    {
      const WriteGuard guard(m_store.Lock());
      m_store.DeleteIndex(m_store.GetIndexNo(name));
    }
    n.erase(name);
    ASSERT_TRUE(m_store.SaveAll());
  }

  // The parameter dialog: points the record to a working copy of its set, changes one slot in a
  // write section of its own at each typed character, and copies the set back on OK, or puts the
  // record back on Cancel.
  void ChangeParameter(int thread, int value, bool ok) {
    const std::string name = RecordName(thread);
    tag_INDEXINFO* const rec = m_store.FindIndexByName(name);
    ASSERT_TRUE(rec && rec->paraSet);
    tag_INDEXINFO saved;
    tag_ParaSet working;
    {
      const WriteGuard guard(m_store.Lock());
      saved = *rec;
      working = *rec->paraSet;
      rec->paraSet = &working;
    }
    for (const double typed : {static_cast<double>(kLargestN), static_cast<double>(value)}) {
      const WriteGuard guard(m_store.Lock());
      working.slots[0][kPeriodDay] = {0, {typed}};
    }
    if (!ok) {
      const WriteGuard guard(m_store.Lock());
      m_store.RestoreIndex(*rec, saved);
      return;
    }
    {
      const WriteGuard guard(m_store.Lock());
      *saved.paraSet = working;
      rec->paraSet = saved.paraSet;
    }
    n[name] = value;
    ASSERT_TRUE(m_store.SaveUserParams());
  }

  // The function manager: a new body now and then, and a delete and add again.
  void ChangeFunction(int newVersion) {
    if (newVersion % 5 == 3) {
      {
        const WriteGuard guard(m_store.Lock());
        ASSERT_TRUE(m_store.DeleteCustFunction("UF"));
      }
      functionVersion = 0;
      return;
    }
    {
      const WriteGuard guard(m_store.Lock());
      ASSERT_TRUE(m_store.AddCustFunction(OneArrayFunction("UF"),
                                          "R:=AX*" + std::to_string(newVersion) + "; RETURN R;"));
    }
    functionVersion = newVersion;
    ASSERT_TRUE(m_store.SaveCustFunctions());
  }

  QXGlobalManage& m_store;
};

// One value on every bar, or nothing.
std::optional<double> Constant(const Chart& chart, int line) {
  const Values values = chart.Line(line);
  if (values.size() != kBars || values[0] == kEmpty) return std::nullopt;
  for (const double value : values) {
    if (value != values[0]) return std::nullopt;
  }
  return values[0];
}

// A calculating thread's charts, each with an output array of its own.
class Calculator {
 public:
  explicit Calculator(int thread)
      : m_own(RecordName(thread)), m_other(RecordName((thread + 1) % kCalculators)) {
    m_host.bars["600000"] = MakeBars(Values(kBars, 5));
    for (Chart* chart : {&m_byNumber, &m_byNumberUpdate, &m_byRecord, &m_reference,
                         &m_referenceUpdate, &m_function, &m_functionUpdate, &m_plain}) {
      chart->bars = MakeBars(Values(kBars, 5));
      chart->host = &m_host;
    }
  }

  // Each road once. The values must be those of one state of the store, and no older than what
  // this thread saw before.
  void Round() {
    const int number = CalcInterface::GetIndexNo(const_cast<char*>(m_own.c_str()));
    if (number > 0) {
      CheckRecord(m_byNumber, m_byNumber.Input().Calc(number, m_byNumber.out), m_own);
      CheckRecord(m_byNumberUpdate,
                  m_byNumberUpdate.Input().UpdateCalc(number, m_byNumberUpdate.out), m_own);
      tag_INDEXINFO* const rec = CalcInterface::GetIndexInfo(number);
      CheckRecord(m_byRecord, rec && m_byRecord.Calc(*rec), m_own);
    }
    const std::string reference =
        "A:STKINDI('',0,'" + m_other + ".A');B:STKINDI('',0,'" + m_other + ".B');";
    CheckRecord(m_reference, m_reference.Calc(reference), m_other);
    CheckRecord(m_referenceUpdate, m_referenceUpdate.Update(reference), m_other);

    const std::string called = std::string("A:") + kCalledFunction + "(C*0+1);";
    CheckFunction(m_function, m_function.Calc(called));
    CheckFunction(m_functionUpdate, m_functionUpdate.Update(called));

    ASSERT_TRUE(m_plain.Update("A:MA(C,3);"));
    Values expected(kBars, 5);
    expected[0] = expected[1] = kEmpty;
    ASSERT_THAT(m_plain.Line(), AreValues(expected));
  }

  // After the writer: every road gives the store's last state.
  void CheckLast(const Writer& writer) {
    m_last = {};
    m_lastFunction = 0;
    Round();
    for (const auto& [name, seen] : m_last) {
      EXPECT_EQ(seen.first, writer.version) << name;
      EXPECT_EQ(seen.second, writer.n.at(name)) << name;
    }
    EXPECT_TRUE(m_last.contains(m_own) && m_last.contains(m_other));
    EXPECT_EQ(m_lastFunction, writer.functionVersion);
  }

  int calculated = 0;

 private:
  // A record deleted meanwhile is not calculated, and a reference to it has no values.
  void CheckRecord(const Chart& chart, bool done, const std::string& name) {
    if (!done) return;
    if (name == m_other && chart.Line(0) == Values(kBars, kEmpty)) return;
    const std::optional<double> a = Constant(chart, 0);
    const std::optional<double> b = Constant(chart, 1);
    ASSERT_TRUE(a && b) << name << " " << testing::PrintToString(chart.Line(0))
                        << testing::PrintToString(chart.Line(1)) << chart.lineCount;
    const int version = static_cast<int>(*a);
    const int n = static_cast<int>(*b / *a);
    ASSERT_EQ(*b, *a * n) << name;
    ASSERT_TRUE(version >= kFirstVersion && version <= kLastVersion) << name << " " << *a;
    ASSERT_TRUE(n >= kSmallestN && n <= kLargestN) << name << " " << n;
    const auto last = m_last.find(name);
    ASSERT_TRUE(last == m_last.end() || version >= last->second.first) << name << " " << version;
    m_last[name] = {version, n};
    ++calculated;
  }

  // Without the function the text does not compile; an update keeps a program that calls one
  // since deleted, which gives nothing.
  void CheckFunction(const Chart& chart, bool done) {
    if (!done) return;
    const Values values = chart.Line();
    if (values.size() == kBars && values.back() == kEmpty) return;
    const std::optional<double> a = Constant(chart, 0);
    ASSERT_TRUE(a) << testing::PrintToString(values);
    ASSERT_GE(*a, m_lastFunction);
    m_lastFunction = static_cast<int>(*a);
    ++calculated;
  }

  const std::string m_own;
  const std::string m_other;
  FakeHost m_host;
  Chart m_byNumber, m_byNumberUpdate, m_byRecord, m_reference, m_referenceUpdate, m_function,
      m_functionUpdate, m_plain;
  std::map<std::string, std::pair<int, int>> m_last;  // version and N, by record
  int m_lastFunction = 0;
};

using ThreadsTest = LibraryTest;

TEST_F(ThreadsTest, CalculationsSeeOneStateOfTheStoreWhileDialogsChangeIt) {
  Writer writer(theApp.store);
  for (int thread = 0; thread < kCalculators; ++thread) {
    const Edited edited(RecordName(thread), kFirstVersion);
    ASSERT_TRUE(ui::StoreIndex(theApp.store, edited.info, 0).saved);
  }

  std::atomic<bool> writing = true;
  std::vector<std::unique_ptr<Calculator>> calculators;
  for (int thread = 0; thread < kCalculators; ++thread) {
    calculators.push_back(std::make_unique<Calculator>(thread));
  }
  std::vector<std::thread> threads;
  for (const auto& calculator : calculators) {
    threads.emplace_back([&writing, &calculator = *calculator] {
      while (writing && !testing::Test::HasFatalFailure()) calculator.Round();
    });
  }
  writer.Run();
  writing = false;
  for (std::thread& thread : threads) thread.join();
  ASSERT_FALSE(HasFatalFailure());

  for (const auto& calculator : calculators) {
    EXPECT_GT(calculator->calculated, 0);
    calculator->CheckLast(writer);
  }

  // What was saved is what the store held.
  CalcInterface::UnInit();
  ASSERT_TRUE(CalcInterface::Init(kTestCapacity, ".", ".", 0, 0));
  Calculator after(0);
  after.CheckLast(writer);
}

}  // namespace
}  // namespace tovmir
