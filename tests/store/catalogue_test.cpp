#include "store/catalogue.h"

#include <atomic>
#include <thread>

#include "engine/text.h"
#include "support/chart.h"

namespace tovmir {
namespace {

using testing::ElementsAre;

tag_INDEXINFO* Insert(Catalogue& catalogue, const std::string& name) {
  auto record = MakeRecord("C");
  SetField(record->Info().name, name);
  record->Info().paraSet = catalogue.SetParaSet(NewParaSet(record->Info()));
  return catalogue.InsertIndexSorted(std::move(record));
}

std::vector<int> NumbersByName(const Catalogue& catalogue) {
  std::vector<int> numbers;
  for (const tag_INDEXINFO* rec : catalogue.SortedIndexes()) numbers.push_back(rec->number);
  return numbers;
}

TEST(Catalogue, SortsByUnsignedBytesAndKeepsItsNumbers) {
  Catalogue catalogue;
  const std::string chinese = WideToGbk(L"量");
  for (const std::string& name : {chinese, {"MA"}, {"BOLL"}, {"M"}}) Insert(catalogue, name);
  EXPECT_EQ(catalogue.InsertIndexSorted(nullptr), nullptr);
  EXPECT_THAT(NumbersByName(catalogue), ElementsAre(3, 4, 2, 1));
  EXPECT_EQ(catalogue.GetIndexNo(chinese), 1);
  EXPECT_EQ(catalogue.GetIndexNo("ma"), -1);
  EXPECT_STREQ(catalogue.GetIndexCode(4), "M");
  for (const int number : {-1, 0, 5, 65537}) {
    EXPECT_EQ(catalogue.GetIndexCode(number), nullptr);
    catalogue.DeleteIndex(number);
    catalogue.RepositionIndex(number);
  }

  SetField(catalogue.GetIndexInfo(3)->name, "WR");
  catalogue.RepositionIndex(3);
  EXPECT_THAT(NumbersByName(catalogue), ElementsAre(4, 2, 3, 1));
  EXPECT_EQ(catalogue.GetIndexNo("WR"), 3);

  catalogue.DeleteIndex(2);
  const tag_INDEXINFO& deleted = *catalogue.GetIndexInfo(2);
  EXPECT_EQ(+deleted.flags, kFlagDeleted);
  EXPECT_STREQ(deleted.name, "");
  EXPECT_FALSE(deleted.paraSet);
  EXPECT_EQ(catalogue.FindParaSet("MA"), nullptr);
  EXPECT_EQ(catalogue.GetIndexNo("MA"), -1);
  EXPECT_EQ(+Insert(catalogue, "MA")->number, 5);
  EXPECT_THAT(NumbersByName(catalogue), ElementsAre(2, 4, 5, 3, 1));
  EXPECT_EQ(catalogue.GetIndexCount(), 5);
}

TEST(Catalogue, NoRecordPointsToASetThatIsGone) {
  Catalogue catalogue;
  const tag_INDEXINFO& a = *Insert(catalogue, "A");
  const tag_INDEXINFO& b = *Insert(catalogue, "B");
  const tag_ParaSet* replacement = catalogue.SetParaSet(NewParaSet(a));
  EXPECT_TRUE(a.paraSet == replacement);
  EXPECT_EQ(catalogue.TakeParaSet("A").get(), replacement);
  EXPECT_FALSE(a.paraSet);
  catalogue.ClearParaSets();
  EXPECT_FALSE(b.paraSet);
}

TEST(Catalogue, LookupsOnAnotherThreadNeitherFailNorDisturbAChange) {
  Catalogue catalogue;
  const tag_INDEXINFO* const kept = Insert(catalogue, "KEPT");
  std::atomic<int> lookups = 0;
  std::jthread host([&](const std::stop_token& stop) {
    for (; !stop.stop_requested(); ++lookups) {
      EXPECT_EQ(catalogue.GetIndexInfo(1), kept);
      EXPECT_EQ(catalogue.FindIndexByName("KEPT"), kept);
    }
  });
  while (lookups == 0) std::this_thread::yield();
  for (int i = 0; i < 1000; ++i) catalogue.DeleteIndex(Insert(catalogue, "GONE")->number);
  EXPECT_EQ(catalogue.SortedIndexes().size(), 1001u);
  EXPECT_EQ(catalogue.SortedIndexes().back(), kept);
}

}  // namespace
}  // namespace tovmir
