#include <cstdlib>
#include <new>

#include "interface/application.h"
#include "support/chart.h"
#include "support/stored_bytes.h"

namespace {

// The allocations that are still to succeed; negative: all.
long g_allowance = -1;
bool g_refused = false;

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
  if (g_allowance == 0) {
    g_refused = true;
    throw std::bad_alloc();
  }
  if (g_allowance > 0) --g_allowance;
  return std::malloc(size);
}

void* operator new[](size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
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
