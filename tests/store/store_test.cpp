#include "store/global_manage.h"
#include "support/chart.h"

namespace tovmir {
namespace {

TEST(Store, LoadsOnceUntilReleased) {
  QXGlobalManage store;
  EXPECT_FALSE(store.Init("sys", nullptr, false, 0));
  ASSERT_TRUE(store.Init("C:\\sys\\", "", true, kFeatureTrading));
  EXPECT_FALSE(store.Init("other", "other", false, 0));
  EXPECT_EQ(store.SysDir(), "C:\\sys");
  EXPECT_EQ(store.UserDir(), "");
  EXPECT_TRUE(store.HostDir().ends_with("bin"));
  EXPECT_TRUE(store.SysEditMode());
  EXPECT_EQ(FindFunction("BUY"), Id::kBuy);

  store.Release();
  const std::string endsInABackslashByte = WideToGbk(L"D:\\誠");
  ASSERT_TRUE(store.Init(endsInABackslashByte.c_str(), std::string(300, 'u').c_str(), false, 0));
  EXPECT_EQ(store.SysDir(), endsInABackslashByte);
  EXPECT_EQ(store.UserDir().size(), 259u);
  EXPECT_EQ(FindFunction("BUY"), Id::kNone);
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
