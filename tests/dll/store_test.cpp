// The real DLL on real files.
#include <functional>

#include "dll/dll_fixture.h"
#include "store/global_manage.h"
#include "support/chart.h"
#include "support/fake_host.h"
#include "tovmir/tovmir.h"

namespace tovmir {
namespace {

using testing::ElementsAre;

// Starts the library on files written to temporary system and user folders and checks what it
// loads, what it reports, and what it still holds after UnInit. The tests write or remove files
// first, call Init, and then look through the exports at records, values, message boxes and loaded
// modules. Calculation and output objects can outlive a store: some tests keep them across UnInit
// and a new Init to see that nothing stale is used and that modules are freed with their last
// user.
std::string PlugIn() { return ContentOf(HostDirectory() + "\\..\\tests\\user\\Dll\\MyLib.dll"); }

// Only the dialogs save, so this program's own copy of the store does it between the two loadings.
TEST_F(DllTest, LoadsEveryKindOfFileBeforeAndAfterASave) {
  const std::string name = WideToGbk(L"均线");
  m_sys.Write("QxIndex.ini", WideToGbk(L"[Config]\r\njiaoyi=日内,波段\r\n"));
  m_sys.Write("QxJsIndex2.ids", Aes(StoredFile("QXINXSYS02", {StoredIndex{"JS", "C", 1}.Bytes()})));
  m_sys.Write("QxTjIndex.ids",
              Des(StoredFile("QXINXSYS01", {StoredIndex{"TJ", "C", 1, 2}.Bytes(1)})));
  // Leaves QxTjIndex.ids as the only source of TJ for the first start.
  g_files->Remove(m_sys.Path("QxTjIndex2.ids"));
  m_sys.Write("CalcFunc.des", Des(StoredFile("FUNCDESC01", {StoredDescription("MA", 8, "text")})));
  m_user.Write("UsrIndex.ids", StoredFile("", {StoredIndex{name}.Bytes(0)}));
  m_user.Write("UsrParam.prm", StoredSet(name, 0, 5));
  m_user.Write("CustFunction.qxf",
               Des(StoredFile("CUSTFUNC01",
                              {StoredCustFunction("F", "RETURN X;"),
                               StoredCustFunction("G", "R:=K*STKINDI('',0,'JS'); RETURN R;")})));
  ASSERT_TRUE(g_files->MakeFolder(m_user.Path("Dll")));
  m_user.Write("Dll\\" + name + ".dll", PlugIn());
  m_user.Write("Dll\\" + name + "@Half.des", Des(StoredDllFunction(name, "Half", false)));

  const BoxCloser closer;
  // The first pass reads the files written above, the second what the store saved at the end of
  // the first, so the same expectations cover both.
  for (int start = 0; start < 2; ++start) {
    ASSERT_EQ(Init(10), 1);
    EXPECT_EQ(Call("GetIndexCount"), 3);
    // Numbers start at 1 and the system's indicators come before the user's: TJ is 2, the user's
    // record 3.
    EXPECT_EQ(Call("GetIndexNo", name.c_str()), 3);
    EXPECT_EQ(Call("GetIndexNo", nullptr), -1);
    EXPECT_STREQ(Call<char*>("GetIndexCode", 2), "TJ");
    const void* rec = Call<void*>("GetIndexByNo", 3);
    ASSERT_EQ(Call<void*>("GetIndexByName", name.c_str()), rec);
    EXPECT_EQ(Call<void*>("GetIndexByName", nullptr), nullptr);
    EXPECT_STREQ(At<char*>(rec, 1305), "R:C*N;");
    // The ini file names two groups; the third, at position 2, has the ID 99.
    EXPECT_EQ(Call("GetGroupCount", 4), 3);
    EXPECT_EQ(Call("GetGroupID", 4, 2), 99);
    EXPECT_EQ(GbkToWide(Call<char*>("GetGroupName", 4, 1)), L"波段");
    Call<void>("SetCallbackFunc", nullptr);

    void* calc = Call<void*>("NewCalcObject");
    auto* out = Call<_outputdata*>("CreateOutObject");
    std::vector<tag_HISDAT> bars = MakeBars({3});
    FakeHost host;
    Call("InputData", calc, 1, "600000", 0, 7, &host, nullptr, nullptr, bars.data(), 1, nullptr);
    ASSERT_EQ(Call("Calc1", calc, 3, out), 1);
    // The close of 3 times the stored parameter value 5; the update below gives 4*5=20 from the
    // bar changed in place.
    EXPECT_EQ(out->values[0].ToDouble(), 15);
    bars[0].close = 4;
    ASSERT_EQ(Call("UpdateCalc1", calc, 3, out), 1);
    EXPECT_EQ(out->values[0].ToDouble(), 20);
    const std::string callsBoth = "\"CUSTOMED@F\"(1,C)+\"" + name + "@Half\"(1,C)";
    EXPECT_EQ(Call("Calc2", calc, callsBoth.c_str(), out, nullptr), 1);
    // The user function finds the indicator, which is loaded before it compiles.
    host.bars["600000"] = bars;
    EXPECT_EQ(Call("Calc2", calc, "\"CUSTOMED@G\"(10,C)", out, nullptr), 1);
    // K is 10 and JS gives the close, now 4, so 10*4=40.
    EXPECT_EQ(out->values[0].ToDouble(), 40);
    Call("DestroyOutObject", &out);
    Call<void>("DeleteCalcObject", calc);
    EXPECT_NE(GetModuleHandleW(L"均线.dll"), nullptr);
    Call<void>("UnInit");
    EXPECT_EQ(GetModuleHandleW(L"均线.dll"), nullptr);

    // Opened only after UnInit, and destroyed at the end of the pass, before the next Init reads
    // the folders.
    QXGlobalManage store;
    ASSERT_TRUE(store.Init(m_sys.Path().c_str(), m_user.Path().c_str(), true, 0));
    EXPECT_TRUE(store.SaveAll() && store.SaveCustFunctions() && store.SaveDllFuncDescs() &&
                store.SaveFuncDesc());
  }
  EXPECT_THAT(closer.Boxes(), ElementsAre());
  // The test never wrote UsrIndex2.ids; the save made it.
  EXPECT_THAT(g_files->List(m_user.Path()),
              testing::UnorderedElementsAre("UsrIndex.ids", "UsrIndex2.ids", "UsrParam.prm",
                                            "CustFunction.qxf"));
}

TEST_F(DllTest, TellsTheUserOfAFileThatItCannotRead) {
  g_files->Remove(m_sys.Path("QxJyIndex2.ids"));
  // Has to stay open through Init, because the open handle is what makes the file unreadable.
  const auto heldByAnother = g_files->Create(m_user.Path("UsrIndex2.ids"));

  const BoxCloser closer;
  // Init still returns 1: an unreadable file costs the user a message, not the start.
  EXPECT_EQ(Init(10), 1);
  EXPECT_THAT(closer.Boxes(),
              ElementsAre(L"警告: 系统指标文件 QxJyIndex.ids 读取失败！",
                          L"错误: 读取系统指标 UsrIndex.ids 文件时出现错误：无法读取文件！"));
}

// A host that switches its user gets from an update what Calc gives, on each road: the second
// user's first function has the slot of the first user's TWICE. With features 2 there is no fund
// flow.
TEST_F(DllTest, AnUpdateAfterANewStartCalculatesWithTheNewFunctions) {
  const TempFolder other;
  const std::string twice = "R:\"CUSTOMED@TWICE\"(1,C);";
  for (const TempFolder* user : {&m_user, &other}) {
    user->Write("UsrIndex2.ids", Aes(StoredFile("QXINXUSR02", {StoredIndex{"TW", twice}.Bytes()})));
  }
  m_user.Write("CustFunction.qxf",
               Des(StoredFile("CUSTFUNC01", {StoredCustFunction("TWICE", "R:=X*2; RETURN R;")})));
  // OTHER comes first to take the slot that TWICE has for the first user. An update that kept the
  // old slot would give 5*200=1000 on the first bar instead of 5*20=100.
  other.Write("CustFunction.qxf",
              Des(StoredFile("CUSTFUNC01", {StoredCustFunction("OTHER", "R:=X*200; RETURN R;"),
                                            StoredCustFunction("TWICE", "R:=X*20; RETURN R;")})));
  const auto start = [&](const TempFolder& user, int features) {
    Call<void>("UnInit");
    return Call("Init", 10, m_sys.Path().c_str(), user.Path().c_str(), 0, features);
  };

  // Made once, before any start, and used with its bars across all the restarts below.
  void* calc = Call<void*>("NewCalcObject");
  std::vector<tag_HISDAT> bars = MakeBars({5, 10, 20});
  Call("InputData", calc, 1, "600000", 0, 7, nullptr, nullptr, nullptr, bars.data(), 3, nullptr);
  const auto record = MakeRecord(twice);
  const std::function<int(bool, _outputdata*)> kRoads[] = {
      [&](bool update, _outputdata* out) {
        return Call(update ? "UpdateCalc2" : "Calc2", calc, twice.c_str(), out, nullptr);
      },
      [&](bool update, _outputdata* out) {
        return Call(update ? "UpdateCalc0" : "Calc0", calc, &record->Info(), out);
      },
      [&](bool update, _outputdata* out) {
        // Looks the number up on each call, so that it comes from the store now loaded.
        return Call(update ? "UpdateCalc1" : "Calc1", calc, Call("GetIndexNo", "TW"), out);
      },
  };
  for (const auto& road : kRoads) {
    // A new output object for each road, so that no road finds a formula that another one
    // compiled.
    auto* out = Call<_outputdata*>("CreateOutObject");
    ASSERT_EQ(start(m_user, 0), 1);
    ASSERT_EQ(road(false, out), 1);
    ASSERT_EQ(road(true, out), 1);
    EXPECT_THAT(ValuesOf({out->values, 3}), AreValues({10, 20, 40}));
    ASSERT_EQ(start(other, 0), 1);
    // No Calc comes between the new start and this update, so the update itself has to notice that
    // the store has changed.
    ASSERT_EQ(road(true, out), 1);
    EXPECT_THAT(ValuesOf({out->values, 3}), AreValues({100, 200, 400}));
    Call("DestroyOutObject", &out);
  }

  auto* out = Call<_outputdata*>("CreateOutObject");
  // Succeeds under features 0 and leaves a compiled formula in the output object; after the start
  // with features 2 the update must refuse the same text, as Calc2 does.
  EXPECT_EQ(Call("UpdateCalc2", calc, "R:ZLJZ;", out, nullptr), 1);
  ASSERT_EQ(start(other, 2), 1);
  EXPECT_EQ(Call("UpdateCalc2", calc, "R:ZLJZ;", out, nullptr), 0);
  EXPECT_EQ(Call("Calc2", calc, "R:ZLJZ;", out, nullptr), 0);
  Call("DestroyOutObject", &out);
  Call<void>("DeleteCalcObject", calc);
}

// The test programs have the client of remote strategies beside them.
TEST_F(DllTest, HoldsTheRemoteClientWhileTheStoreOrAFormulaNeedsIt) {
  ASSERT_EQ(Init(10), 1);
  EXPECT_NE(GetModuleHandleW(L"ClientPlugin.dll"), nullptr);
  auto* out = Call<void*>("CreateOutObject");  // whose formula object makes a client
  // The store gives up its hold here, but the output object's formula still has a client, so the
  // module stays until DestroyOutObject, which also works after UnInit.
  Call<void>("UnInit");
  EXPECT_NE(GetModuleHandleW(L"ClientPlugin.dll"), nullptr);
  EXPECT_EQ(Call("DestroyOutObject", &out), 1);
  EXPECT_EQ(GetModuleHandleW(L"ClientPlugin.dll"), nullptr);
}

}  // namespace
}  // namespace tovmir
