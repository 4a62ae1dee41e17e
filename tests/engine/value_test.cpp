#include "engine/value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "engine/cell_runs.h"
#include "engine/result.h"

namespace tovmir {
namespace {

using V = _qxvalue;

uint32_t Holders(const V& text) {
  return (reinterpret_cast<const SharedText*>(text.ToString()) - 1)->count;
}

TEST(Value, Compares) {
  struct Case {
    V a, b;
    const char* holds;
  };
  const Case kCases[] = {
      {V(1), V(1.000000001), "== <= >= "},
      {V(1), V(1.0000001), "!= < <= "},
      {V(INT32_MAX), V(INT32_MAX - 1), "!= > >= "},
      {V("AB"), V("ABC"), "!= < <= "},
      {V("\xD6\xD0"), V("Z"), "!= > >= "},
      {V("A"), V("A"), "== <= >= "},
      {V("A"), V(65), "!= "},
      {V(), V(), "== "},
      {V(), V(0), "!= "},
      {V(NAN), V(1), ""},
  };
  for (const auto& [a, b, holds] : kCases) {
    const std::string found = std::string(a == b ? "== " : "") + (a != b ? "!= " : "") +
                              (a < b ? "< " : "") + (a <= b ? "<= " : "") + (a > b ? "> " : "") +
                              (a >= b ? ">= " : "");
    EXPECT_EQ(found, holds) << a.ToDouble() << a.ToString() << " " << b.ToDouble() << b.ToString();
  }
}

TEST(Value, ReadsAsAnIntegerAndAsTruth) {
  struct Case {
    V value;
    int integer;
    bool truth;
  };
  const Case kCases[] = {
      {V(2.9999999999), 3, true}, {V(-2.9999999999), -3, true}, {V(-0.5), 0, true},
      {V(1e-9), 0, false},        {V(1e10), INT32_MAX, true},   {V(-1e300), INT32_MIN, true},
      {V(NAN), 0, false},         {V("7"), 0, false},           {V(), 0, false},
  };
  for (const Case& row : kCases) {
    EXPECT_EQ(row.value.ToInt(), row.integer) << row.value.ToDouble();
    EXPECT_EQ(row.value.ToBool(), row.truth) << row.value.ToDouble();
  }
}

TEST(Value, SharesItsText) {
  V text("shared");
  V& same = text;
  text = same;
  text.SetString(text.ToString());
  {
    std::vector<V> copies(3, text);
    EXPECT_EQ(copies[0].ToString(), text.ToString());
    copies[1].SetDouble(1);
    EXPECT_EQ(Holders(text), 3u);
  }
  EXPECT_EQ(Holders(text), 1u);
  EXPECT_STREQ(text.ToString(), "shared");
  EXPECT_TRUE(V(static_cast<const char*>(nullptr)).IsEmpty());
}

TEST(Result, CountsTheTextsInANumberSeries) {
  ValuePool pool;
  const V text("inside");
  _qxresult series;
  series.SetKind(ResultKind::kSeries, Subtype::kNumber);
  series.Resize(10, pool);
  series.cells[9] = text;

  _qxresult copy = series;
  EXPECT_EQ(Holders(text), 3u);
  copy.Resize(5, pool);
  EXPECT_EQ(copy.Count(), 10);
  EXPECT_TRUE(copy.GetAt(-1).IsText() && copy.GetAt(10).IsText() && copy.GetAt(8).IsEmpty());

  const V* cells = series.cells.data();
  copy.SetNull();
  series.SetNull();
  EXPECT_EQ(Holders(text), 1u);

  // The run comes back for a slightly longer series, and empty.
  const Series recycled(12, pool);
  EXPECT_EQ(recycled.data(), cells);
  EXPECT_TRUE(recycled[9].IsEmpty());
}

// Runs are copied and emptied sixteen cells at a time where no text is in the way: texts at the
// edges of those blocks and in the cells left over must still be shared and released one by one.
TEST(CellRuns, ShareAndReleaseTextsWhereverTheyLie) {
  const V text("held");
  constexpr int kCount = 53;  // three blocks and five cells
  for (const int at : {0, 15, 16, 31, 47, 48, 52}) {
    std::vector<V> from(kCount, V(1.5));
    std::vector<V> to(kCount, V(int32_t{7}));
    from[at] = text;
    to[(at + 17) % kCount] = text;
    from[3].Clear();

    CopyCells(from, to.data());
    EXPECT_EQ(Holders(text), 3u) << at;
    for (int i = 0; i < kCount; ++i) {
      EXPECT_TRUE(IsIdentical(to[i], from[i])) << at << " " << i;
    }

    ClearCells(to);
    EXPECT_EQ(Holders(text), 2u) << at;
    EXPECT_TRUE(std::ranges::all_of(to, &V::IsEmpty)) << at;
  }
  EXPECT_EQ(Holders(text), 1u);
}

// The tags are looked at 16 or 32 cells at a time, and the cells left over one by one: a cell of
// another kind must be seen wherever it lies.
TEST(CellRuns, SeeEveryCellThatIsNoDouble) {
  constexpr int kCount = 100;  // three blocks of 32 and four cells
  const std::vector<V> doubles(kCount, V(2.5));
  EXPECT_TRUE(AllDoubles(doubles));
  EXPECT_FALSE(HoldsAnyText(doubles));
  for (const int at : {0, 15, 16, 31, 32, 63, 64, 95, 96, 99}) {
    std::vector<V> cells = doubles;
    cells[at] = V(int32_t{3});
    EXPECT_FALSE(AllDoubles(cells)) << at;
    EXPECT_FALSE(HoldsAnyText(cells)) << at;
    cells[at].Clear();
    EXPECT_FALSE(AllDoubles(cells)) << at;
    cells[at] = V("A");
    EXPECT_FALSE(AllDoubles(cells)) << at;
    EXPECT_TRUE(HoldsAnyText(cells)) << at;
    // A shorter run that leaves the odd cell out.
    EXPECT_TRUE(AllDoubles(std::span(cells).first(at))) << at;
  }
}

}  // namespace
}  // namespace tovmir
