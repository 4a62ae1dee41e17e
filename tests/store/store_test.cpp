#include "support/store_fixture.h"
#include "support/temp_folder.h"

namespace tovmir {
namespace {

using testing::ElementsAre;

TEST_F(StoreTest, LoadsOnceUntilReleased) {
  EXPECT_FALSE(store.Init("sys", nullptr, false, 0));
  ASSERT_TRUE(store.Init("C:\\sys\\", "", true, kFeatureTrading));
  EXPECT_FALSE(store.Init("other", "other", false, 0));
  EXPECT_EQ(store.GetSysDir(), "C:\\sys");
  EXPECT_EQ(store.GetUserDir(), "");
  EXPECT_TRUE(store.HostDir().ends_with("bin"));
  EXPECT_TRUE(store.SysEditMode());
  EXPECT_EQ(FindFunction("BUY"), Id::kBuy);

  store.Release();
  const std::string endsInABackslashByte = WideToGbk(L"D:\\誠");
  ASSERT_TRUE(store.Init(endsInABackslashByte.c_str(), std::string(300, 'u').c_str(), false, 0));
  EXPECT_EQ(store.GetSysDir(), endsInABackslashByte);
  EXPECT_EQ(store.GetUserDir().size(), 259u);
  EXPECT_EQ(FindFunction("BUY"), Id::kNone);
}

// Each as its id and its name.
std::vector<std::wstring> Groups(const QXGlobalManage& store, uint16_t type) {
  std::vector<std::wstring> groups;
  for (int i = 0; i < store.GetGroupNum(type); ++i) {
    groups.push_back(std::to_wstring(store.GetGroupID(type, i)) +
                     GbkToWide(store.GetGroupName(type, i)));
  }
  for (const int outside : {-1, store.GetGroupNum(type)}) {
    EXPECT_EQ(store.GetGroupID(type, outside), -1);
    EXPECT_EQ(store.GetGroupName(type, outside), nullptr);
  }
  return groups;
}

TEST(Groups, ComeFromTheIniFileOrTheDefaults) {
  const MessageLog messages;
  const TempFolder folder;
  QXGlobalManage store;
  ASSERT_TRUE(store.Init(folder.Path().c_str(), folder.Path().c_str(), false, 0));
  EXPECT_THAT(Groups(store, 1),
              ElementsAre(L"0大势型", L"1超买超卖型", L"2趋势型", L"3成交量型", L"4均线型",
                          L"5通道型", L"6特色型", L"7秋弦推荐", L"99其他类型"));
  EXPECT_EQ(Groups(store, 2).size(), 7u);
  EXPECT_THAT(Groups(store, 8), ElementsAre(L"99其他类型"));
  EXPECT_THAT(Groups(store, 3), ElementsAre());

  folder.Write("QxIndex.ini", WideToGbk(L"[Other]\r\njiaoyi=X\r\n[Config]\r\njishu=均线, B ,,C,\r\n"
                                        L"tiaojian=\r\nkline=" +
                                        std::wstring(200, L'线')));
  store.Release();
  ASSERT_TRUE(store.Init(folder.Path().c_str(), folder.Path().c_str(), false, 0));
  EXPECT_THAT(Groups(store, 1), ElementsAre(L"0均线", L"1B ", L"2", L"3C", L"99其他类型"));
  EXPECT_THAT(Groups(store, 2), ElementsAre(L"99其他类型"));
  EXPECT_THAT(Groups(store, 4), ElementsAre(L"99其他类型"));
  EXPECT_THAT(Groups(store, 8), ElementsAre(L'0' + std::wstring(127, L'线'), L"99其他类型"));
}

TEST(OwnedRecord, RefusesATextWhoseLengthItCannotHold) {
  OwnedRecord record;
  ASSERT_TRUE(record.SetTexts("X:C;", "", std::string(65535, 'c')));
  EXPECT_FALSE(record.SetTexts("Y:O;", std::string(65536, 'w'), ""));
  EXPECT_STREQ(record.Info().formula, "X:C;");
  EXPECT_EQ(+record.Info().formulaLength, 4);
  EXPECT_EQ(+record.Info().commentLength, 65535);
}

}  // namespace
}  // namespace tovmir
