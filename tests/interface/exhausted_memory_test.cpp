#include <cstdlib>
#include <new>

#include "engine/buffer_pool.h"
#include "interface/application.h"
#include "store/owned_record.h"
#include "support/chart.h"
#include "support/fake_host.h"
#include "support/store_fixture.h"
#include "support/stored_bytes.h"
#include "ui/editor_store.h"

namespace {

// The allocations that are still to succeed; negative: all.
long g_allowance = -1;
bool g_refused = false;
// Blocks given and not yet taken back. Every pool of the library takes its memory from here.
long g_live = 0;

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
  if (g_allowance == 0) {
    g_refused = true;
    throw std::bad_alloc();
  }
  if (g_allowance > 0) --g_allowance;
  void* const block = std::malloc(size);
  if (!block) throw std::bad_alloc();
  ++g_live;
  return block;
}

void* operator new[](size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* block) noexcept {
  if (block) --g_live;
  std::free(block);
}
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete(block); }

namespace tovmir {
namespace {

using ExhaustedMemoryTest = LibraryTest;

// Lets memory run out at each allocation of a calculation in turn, both of a first one and of an
// update on more bars.
TEST_F(ExhaustedMemoryTest, GivesZeroOrTheRightValuesAndRecovers) {
  const std::string text =
      "FUNCTION F(ARRAY A) S:=MA(A,2); RETURN S; END_FUNCTION T:='A'+'B'; R:F(C)+(T='AB');";
  const Values closes(200, 4);
  Values expected(200, 5);
  expected[0] = kEmpty;

  for (const bool isFirst : {true, false}) {
    int failures = 0;
    for (long allowance = 0; allowance == 0 || g_refused; ++allowance) {
      Chart chart;
      ASSERT_TRUE(isFirst || chart.Update(text));
      chart.bars = MakeBars(closes);

      g_refused = false;
      g_allowance = allowance;
      const bool done = chart.Update(text);
      g_allowance = -1;

      // This would wait for ever if the calculation still held the lock.
      { const WriteGuard lock(theApp.store.Lock()); }
      if (!done) {
        ++failures;
        ASSERT_TRUE(chart.Update(text));
      }
      ASSERT_THAT(chart.Line(), AreValues(expected)) << "after " << allowance << " allocations";
    }
    EXPECT_GT(failures, 10);
  }
}

// A formula of each family of the engine, and a stored one by number.
struct FamilyCase {
  const char* formula;  // null: the stored indicator REF by number
};

class ExhaustedFamiliesTest : public ExhaustedMemoryTest {
 protected:
  ExhaustedFamiliesTest() {
    host.bars["600000"] = MakeBars(kCloses);
    auto record = MakeRecord("A:C*N;");
    SetField(record->Info().name, "REF");
    CFormular test(&record->Info());
    EXPECT_TRUE(test.Compile());
    record->Info() = test.m_indexInfo;
    {
      const WriteGuard lock(theApp.store.Lock());
      number = theApp.store.InsertIndexSorted(std::move(record))->number;
      theApp.store.SetParaSet(NewParaSet(*theApp.store.GetIndexInfo(number)));
      EXPECT_TRUE(theApp.store.AddCustFunction(OneArrayFunction("TWICE"), "R:=AX*2; RETURN R;"));
    }
  }

  // The text is made before memory runs out.
  bool Run(Chart& chart, const std::string& text, bool update) {
    chart.host = &host;
    if (!text.empty()) return update ? chart.Update(text) : chart.Calc(text);
    chart.lineCount = 1;
    return update ? chart.Input().UpdateCalc(number, chart.out)
                  : chart.Input().Calc(number, chart.out);
  }

  // The pools' idle blocks are kept for the next calculation; only UnInit would free them. The host
  // notes what it was asked.
  long LiveWithoutIdleBlocks() {
    host.calls = {};
    host.requests = {};
    FreeBufferPools();
    SetDataCapacity(kTestCapacity);
    return g_live;
  }

  const Values kCloses = {1, 2, 3, 4, 5, 6};
  FakeHost host;
  int number = 0;
};

TEST_F(ExhaustedFamiliesTest, EachFamilyGivesZeroOrTheRightValuesAndLeaksNothing) {
  const FamilyCase kCases[] = {
      {"A:STKINDI('',0,'REF.A');"},
      {"A:\"CUSTOMED@TWICE\"(C);"},
      {"T:='A'+'B'; A:C+(T='AB');"},
      {"DRAWTEXT(C>2,C,'X'); STICKLINE(C>3,C,O,1,0); A:C;"},
      {"ENTERLONG:CROSS(C,3); EXITLONG:CROSS(4,C); A:C;"},
      {"A:FILTER(C>2,2);"},
      {nullptr},
  };
  for (const FamilyCase& row : kCases) {
    const std::string what = row.formula ? row.formula : "REF by number";
    const std::string text = row.formula ? row.formula : "";
    Values expected;
    {
      Chart chart(kCloses);
      ASSERT_TRUE(Run(chart, text, false)) << what;
      expected = chart.LastLine();
      ASSERT_NE(expected.back(), kEmpty) << what;
    }
    for (const bool isFirst : {true, false}) {
      int failures = 0;
      for (long allowance = 0; allowance == 0 || g_refused; ++allowance) {
        const long live = LiveWithoutIdleBlocks();
        {
          Chart chart(Values(kCloses.begin(), kCloses.end() - 1));
          ASSERT_TRUE(isFirst || Run(chart, text, true)) << what;
          chart.bars = MakeBars(kCloses);

          g_refused = false;
          g_allowance = allowance;
          const bool done = Run(chart, text, true);
          g_allowance = -1;

          { const WriteGuard lock(theApp.store.Lock()); }
          if (!done) {
            ++failures;
            ASSERT_TRUE(Run(chart, text, true)) << what << " after " << allowance;
          }
          ASSERT_THAT(chart.LastLine(), AreValues(expected)) << what << " after " << allowance;
        }
        ASSERT_EQ(LiveWithoutIdleBlocks(), live) << what << " after " << allowance;
      }
      EXPECT_GT(failures, 0) << what;
    }
  }
}

// With records, their parameter values, a user function and a plug-in function in its files.
TEST_F(ExhaustedMemoryTest, InitAndUnInitLeakNothing) {
  CalcInterface::UnInit();
  // Without them each start would add its messages to the log.
  for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
    m_disk.files[SysPath(name)] = Aes(StoredFile("QXINXSYS02", {}));
  }
  const auto start = [] {
    return CalcInterface::Init(kTestCapacity, SysPath("").c_str(), UserPath("").c_str(), 0, 0);
  };
  ASSERT_TRUE(start());
  for (const char* name : {"ONE", "TWO"}) {
    auto record = MakeRecord("A:C*N;");
    SetField(record->Info().name, name);
    CFormular test(&record->Info());
    ASSERT_TRUE(test.Compile());
    record->Info() = test.m_indexInfo;
    ASSERT_TRUE(ui::StoreIndex(theApp.store, record->Info(), 0).saved);
  }
  {
    const WriteGuard lock(theApp.store.Lock());
    theApp.store.FindParaSet("ONE")->slots[0][kPeriodDay] = {0, {5}};
    ASSERT_TRUE(theApp.store.AddCustFunction(OneArrayFunction("TWICE"), "R:=AX*2; RETURN R;"));
    ASSERT_TRUE(theApp.store.AddDllFunction(OneArrayPlugIn("MyLib", "Twice"),
                                            OpenModule(UserPath("Dll\\MyLib.dll"))));
  }
  ASSERT_TRUE(theApp.store.SaveAll() && theApp.store.SaveUserParams() &&
              theApp.store.SaveCustFunctions() && theApp.store.SaveDllFuncDescs());
  CalcInterface::UnInit();

  long live = -1;
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(start());
    ASSERT_EQ(CalcInterface::GetIndexCount(), 2);
    {
      Chart chart({1, 2, 3});
      ASSERT_TRUE(chart.Calc("A:\"CUSTOMED@TWICE\"(C)+\"MYLIB@TWICE\"(C)+STKINDI('',0,'ONE');"));
    }
    CalcInterface::UnInit();
    // The first round may leave what lasts until the library is unloaded: the function table.
    if (round == 1) live = g_live;
    if (round > 1) {
      ASSERT_EQ(g_live, live) << "round " << round;
    }
  }
  ASSERT_TRUE(start());  // for the fixture
}

TEST_F(ExhaustedMemoryTest, ASaveAfterALoadThatBrokeOffLosesNothing) {
  const std::string file = Aes(StoredFile("QXINXUSR02", {StoredIndex{"A"}.Bytes()}));
  int partialLoads = 0;
  for (long allowance = 0; allowance == 0 || g_refused; ++allowance) {
    m_disk.files = {{".\\UsrIndex2.ids", file}};
    CalcInterface::UnInit();
    g_refused = false;
    g_allowance = allowance;
    const bool loaded = CalcInterface::Init(0, ".", ".", 0, 0);
    g_allowance = -1;

    ASSERT_EQ(theApp.store.SaveAll(), loaded);
    if (loaded && CalcInterface::GetIndexCount() == 0) {
      ++partialLoads;
      ASSERT_EQ(m_disk.files[".\\UsrIndex2.ids.bak1"], file) << allowance;
    }
  }
  EXPECT_GT(partialLoads, 0);
}

TEST_F(ExhaustedMemoryTest, GivesNoOutputArray) {
  for (const long allowance : {0, 1}) {
    g_allowance = allowance;
    const _outputdata* out = CalcInterface::CreateOutObject();
    g_allowance = -1;
    EXPECT_EQ(out, nullptr);
  }
}

}  // namespace
}  // namespace tovmir
