// User functions, plug-in functions and descriptions.
#include <functional>

#include "interface/application.h"
#include "store/func_desc.h"
#include "support/fake_host.h"
#include "support/store_fixture.h"

namespace tovmir {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

bool Compiles(const std::string& text) { return CFormular(nullptr, text.c_str()).Compile(); }

int IdOf(const std::string& name) { return ToNumber(FindFunction(name)); }

class CustFunctionsTest : public StoreTest {
 protected:
  static std::string File(const std::vector<std::string>& functions) {
    return Des(StoredFile("CUSTFUNC01", functions));
  }

  bool Add(const std::string& name, const std::string& body = "RETURN 1;") {
    qxcustfuncinfo info = {};
    SetField(info.name, name);
    return store.AddCustFunction(info, body);
  }

  const std::string m_path = UserPath("CustFunction.qxf");
};

TEST_F(CustFunctionsTest, AreRegisteredDescribedAndSavedAsTheyWere) {
  const std::string first = StoredCustFunction("SCALE", "R:=K*X; RETURN R;");
  const std::string broken = StoredCustFunction("BROKEN", "RETURN Y;");
  std::string withPointers = first;
  for (const size_t offset : {36, 896, 900}) Put(withPointers, offset, "junk");
  disk.files[m_path] = File({withPointers, broken});
  Start();

  EXPECT_EQ(IdOf("CUSTOMED@SCALE"), 9500);
  EXPECT_EQ(IdOf("CUSTOMED@BROKEN"), 9501);
  const FuncData& data = GetFuncData(Id{9500});
  EXPECT_EQ(data.resultType, ResultType::kSeries);
  EXPECT_EQ(static_cast<int>(data.flags), 1);
  EXPECT_THAT(data.argTypes, ElementsAre(ArgType::kNumber, ArgType::kArray));
  EXPECT_TRUE(Compiles("\"customed@scale\"(2,C)"));
  EXPECT_FALSE(Compiles("\"CUSTOMED@SCALE\"(2)"));
  ASSERT_NE(store.CustFunctions()[0].function, nullptr);
  EXPECT_EQ(store.CustFunctions()[0].function->m_resultKind, ResultKind::kSeries);
  EXPECT_EQ(store.CustFunctions()[1].function, nullptr);

  ASSERT_EQ(g_funcDescMap.count("\"CUSTOMED@BROKEN\""), 1u);
  const FuncDesc& desc = g_funcDescMap.find("\"CUSTOMED@BROKEN\"")->second;
  EXPECT_EQ(std::tuple(ToNumber(desc.id), desc.category, desc.visibility), std::tuple(9501, 26, 3));
  EXPECT_STREQ(desc.brief, "brief");
  EXPECT_EQ(desc.text, "usage");

  ASSERT_TRUE(store.SaveCustFunctions());
  EXPECT_EQ(disk.files[m_path], File({first, broken}));
  EXPECT_EQ(disk.files.size(), 4u);
}

TEST_F(CustFunctionsTest, MayCallALaterOneOrAPlugInAfterTheNextStartToo) {
  disk.files[UserPath("Dll\\MyLib@Twice.des")] = Des(StoredDllFunction("MyLib", "Twice", false));
  disk.files[m_path] = File({StoredCustFunction("A", "R:=\"CUSTOMED@B\"(K,X); RETURN R;"),
                             StoredCustFunction("B", "R:=\"MyLib@Twice\"(K,X); RETURN R;")});
  Start();
  ASSERT_EQ(store.CustFunctions().size(), 2u);
  for (const CustFunction& entry : store.CustFunctions()) EXPECT_NE(entry.function, nullptr);
}

// The library's own store, on the test's disk.
class CustFunctionsInLibraryTest : public CustFunctionsTest {
 protected:
  ~CustFunctionsInLibraryTest() override { CalcInterface::UnInit(); }

  static void Restart() {
    CalcInterface::UnInit();
    ASSERT_EQ(CalcInterface::Init(kTestCapacity, SysPath("").c_str(), UserPath("").c_str(), 0, 0),
              1);
  }
};

// The reference check of the body finds the indicator only in a loaded catalogue.
TEST_F(CustFunctionsInLibraryTest, MayReadAStoredIndicatorAfterTheNextStartToo) {
  disk.files[UserPath("UsrIndex2.ids")] =
      Aes(StoredFile("QXINXUSR02", {StoredIndex{"JS"}.Bytes()}));
  Restart();
  ASSERT_TRUE(
      theApp.store.AddCustFunction(OneArrayFunction("G"), "R:=STKINDI('',0,'JS.R')+AX; RETURN R;"));
  ASSERT_TRUE(theApp.store.SaveCustFunctions());

  for (const bool isAdded : {true, false}) {
    SCOPED_TRACE(isAdded ? "added" : "after the next start");
    if (!isAdded) Restart();
    FakeHost host;
    Chart chart({1, 2, 3});
    chart.host = &host;
    host.bars[chart.code] = chart.bars;
    ASSERT_TRUE(chart.Calc("\"CUSTOMED@G\"(C)"));
    // JS is C*2.
    EXPECT_THAT(chart.Line(), AreValues({3, 6, 9}));
  }
}

TEST_F(CustFunctionsTest, KeepTheirIdsUntilTheNextStart) {
  Start();
  for (const char* name : {"A", "B", "C"}) ASSERT_TRUE(Add(name));
  ASSERT_TRUE(Add("A", "RETURN 2;"));
  ASSERT_TRUE(store.DeleteCustFunction("B"));
  EXPECT_EQ(IdOf("CUSTOMED@B"), 0);
  EXPECT_FALSE(g_funcDataMap.contains(Id{9501}));
  EXPECT_EQ(g_funcDescMap.size(), 2u);
  ASSERT_TRUE(Add("UNSAVED"));
  EXPECT_EQ(IdOf("CUSTOMED@A"), 9500);
  // Whether adding would replace one: names match as formulas call them, whatever their case.
  EXPECT_TRUE(store.IsCustFuncExist("a"));
  EXPECT_FALSE(store.IsCustFuncExist("B"));
  EXPECT_EQ(IdOf("CUSTOMED@UNSAVED"), 9503);

  Start();
  EXPECT_EQ(IdOf("CUSTOMED@C"), 9501);
  EXPECT_EQ(IdOf("CUSTOMED@UNSAVED"), 0);
  EXPECT_EQ(store.CustFunctions()[0].body, "RETURN 2;");
}

TEST_F(CustFunctionsTest, StopShortOfTheNextRangeOfIds) {
  Start();
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(Add("F" + std::to_string(i)));
  EXPECT_FALSE(Add("MORE"));
  EXPECT_TRUE(Add("F499"));
  EXPECT_EQ(IdOf("CUSTOMED@F499"), 9999);
}

TEST_F(CustFunctionsTest, ABadOneIsDroppedAndTheFileKept) {
  const std::pair<size_t, std::string> kChanges[] = {{0, {'\0'}},
                                                     {0, std::string(32, 'x')},
                                                     {32, BytesOf(-1)},
                                                     {40, "\x11"},
                                                     {44, std::string(16, 'x')},
                                                     {316, "\4"},
                                                     {317, std::string(64, 'x')},
                                                     {381, std::string(515, 'x')}};
  for (const auto& [offset, bytes] : kChanges) {
    std::string bad = StoredCustFunction("B", "RETURN 1;");
    Put(bad, offset, bytes);
    const std::string file = disk.files[m_path] = File({StoredCustFunction("A", "RETURN 1;"), bad});
    disk.files.erase(m_path + ".bak1");
    Start();
    EXPECT_EQ(store.CustFunctions().size(), 1u) << offset;
    ASSERT_TRUE(store.SaveCustFunctions());
    EXPECT_EQ(disk.files[m_path + ".bak1"], file) << offset;
  }
  EXPECT_THAT(messages.Take(), IsEmpty());
}

class DllFunctionsTest : public StoreTest {
 protected:
  bool Add(const std::string& module, const std::string& function, bool isSystem = false) {
    tag_DllFuncInfo info = {};
    SetField(info.module, module);
    SetField(info.function, function);
    info.isSystem = isSystem;
    return store.AddDllFunction(info, OpenModule(UserPath("Dll\\MyLib.dll")));
  }
};

TEST_F(DllFunctionsTest, AreRegisteredFromBothFoldersAndSavedAsTheyWere) {
  const std::string system = StoredDllFunction("MyLib", "Twice", true);
  // With stale pointers, and a flag that names the other folder.
  std::string stale = system;
  Put(stale, 10 + 660, "junkjunk" + BytesOf(0));
  disk.files[SysPath("Dll\\MyLib@Twice.des")] = Des(stale);
  disk.files[UserPath("Dll\\MyLib@Half.des")] = Des(StoredDllFunction("MyLib", "Half", false));
  auto expected = disk.files;
  expected[SysPath("Dll\\MyLib@Twice.des")] = Des(system);
  Start();

  EXPECT_EQ(IdOf("MYLIB@TWICE"), 9000);
  EXPECT_EQ(IdOf("MYLIB@HALF"), 9001);
  EXPECT_THAT(GetFuncData(Id{9001}).argTypes, ElementsAre(ArgType::kNumber, ArgType::kAny));
  EXPECT_TRUE(Compiles("\"MyLib@Half\"(2,C)"));
  const DllFunction& half = store.DllFunctions().at(1);
  EXPECT_EQ(half.address, FindExport(half.module, "Half"));
  ASSERT_EQ(g_funcDescMap.count("\"MyLib@Half\""), 1u);
  EXPECT_EQ(g_funcDescMap.find("\"MyLib@Half\"")->second.category, 25);

  ASSERT_TRUE(store.SaveDllFuncDescs());
  EXPECT_EQ(disk.files, expected);
}

TEST_F(DllFunctionsTest, WhatCannotBeCalledIsNotRegistered) {
  const auto changed = [](size_t offset, const std::string& bytes) {
    std::string plain = StoredDllFunction("MyLib", "Half", false);
    Put(plain, 10 + offset, bytes);
    return plain;
  };
  const std::string kFiles[] = {StoredDllFunction("MyLib", "Half", true),
                                StoredDllFunction("NoLib", "Half", false),
                                StoredDllFunction("MyLib", "None", false),
                                StoredDllFunction("..\\..\\sys\\Dll\\MyLib", "Half", false),
                                changed(64, "\3"),
                                changed(65, "\x11"),
                                changed(82, std::string(64, 'x')),
                                changed(146, std::string(514, 'x'))};
  for (const std::string& plain : kFiles) {
    disk.files[UserPath("Dll\\Some.des")] = Des(plain);
    Start();
    EXPECT_THAT(store.DllFunctions(), testing::SizeIs(0)) << &plain - kFiles;
  }
  // A library that did not load exports nothing, not what any other loaded library does.
  EXPECT_EQ(FindExport(OpenModule(UserPath("Dll\\NoLib.dll")), "malloc"), nullptr);

  for (const char* module : {"", "..\\A", "../A", "C:A"})
    EXPECT_FALSE(Add(module, "Half")) << module;
  EXPECT_TRUE(Add(WideToGbk(L"誠"), "Half"));
  for (int i = 1; i < 500; ++i) ASSERT_TRUE(Add("M" + std::to_string(i), "Half"));
  EXPECT_FALSE(Add("MORE", "Half"));
  EXPECT_EQ(IdOf("M499@HALF"), 9499);
}

TEST_F(DllFunctionsTest, AReplacedOrRemovedRegistrationLeavesNoFileBehind) {
  disk.files[UserPath("Dll\\Copied.DES")] = Des(StoredDllFunction("MyLib", "Twice", false));
  Start();
  ASSERT_TRUE(Add("mylib", "Half"));
  EXPECT_TRUE(store.IsDllFuncExist("MyLib", "HALF"));
  EXPECT_FALSE(store.IsDllFuncExist("MyLib", "Third"));
  ASSERT_TRUE(store.SaveDllFuncDescs());
  ASSERT_TRUE(Add("MyLib", "Half", true));
  EXPECT_EQ(IdOf("MYLIB@HALF"), 9001);

  disk.FailAt(0);
  EXPECT_FALSE(store.DeleteDllFunction("MyLib", "Twice"));
  EXPECT_EQ(IdOf("MYLIB@TWICE"), 9000);
  ASSERT_TRUE(store.DeleteDllFunction("MyLib", "Twice"));
  EXPECT_EQ(IdOf("MYLIB@TWICE"), 0);
  EXPECT_EQ(g_funcDescMap.size(), 1u);
  EXPECT_THAT(disk.List(UserPath("Dll")), IsEmpty());
  EXPECT_THAT(disk.List(SysPath("Dll")), ElementsAre("MyLib@Half.des"));
}

// The lexer upper-cases a quoted name, so a plug-in CUSTOMED@Twice is called by a user function's
// name.
TEST_F(DllFunctionsTest, RemovingOneOfTwoOfTheSameCalledNameLeavesTheOther) {
  const auto addUserFunction = [this] {
    return store.AddCustFunction(OneArrayFunction("TWICE"), "RETURN AX;");
  };
  const auto addPlugIn = [this] {
    return store.AddDllFunction(OneArrayPlugIn("CUSTOMED", "Twice"),
                                OpenModule(UserPath("Dll\\MyLib.dll")));
  };
  const auto deleteUserFunction = [this] { return store.DeleteCustFunction("TWICE"); };
  const auto deletePlugIn = [this] { return store.DeleteDllFunction("CUSTOMED", "Twice"); };
  const struct {
    std::function<bool()> addFirst, addLater, deleteFirst, deleteLater;
    int laterId;
  } kOrders[] = {{addPlugIn, addUserFunction, deletePlugIn, deleteUserFunction, 9500},
                 {addUserFunction, addPlugIn, deleteUserFunction, deletePlugIn, 9000}};
  for (const auto& order : kOrders) {
    SCOPED_TRACE(order.laterId);
    Start();
    ASSERT_TRUE(order.addFirst() && order.addLater());
    ASSERT_EQ(IdOf("CUSTOMED@TWICE"), order.laterId);
    ASSERT_TRUE(order.deleteFirst());
    EXPECT_EQ(IdOf("CUSTOMED@TWICE"), order.laterId);
    EXPECT_TRUE(Compiles("\"CUSTOMED@TWICE\"(C)"));
    ASSERT_TRUE(order.deleteLater());
    EXPECT_EQ(IdOf("CUSTOMED@TWICE"), 0);
  }
}

class FuncDescTest : public StoreTest {
 protected:
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& [name, desc] : g_funcDescMap) texts.push_back(name + ' ' + desc.text);
    return texts;
  }

  const std::string m_current = SysPath("CalcFunc2.des");
  const std::string m_old = SysPath("CalcFunc.des");
};

TEST_F(FuncDescTest, TheBuiltInOnesAreSavedInTheOrderOfTheirNames) {
  const std::string ma = StoredDescription("MA", 8, "first");
  const std::string maAgain = StoredDescription("MA", 0, "second");
  const std::string ifWord = StoredDescription("IF", 24, "");
  disk.files[m_current] = Aes(StoredFile("FUNCDESC01", {ma, ifWord, maAgain}));
  Start(true, kFeatureNoLegacyFiles);
  EXPECT_THAT(Texts(), ElementsAre("IF ", "MA first", "MA second"));
  ASSERT_TRUE(store.SaveFuncDesc());
  EXPECT_FALSE(disk.files.contains(m_old));

  Start(true);
  AddFuncDesc(Id{9000}, 25, 3, std::string(70, 'n'), "", "not saved");
  EXPECT_EQ(g_funcDescMap.count(std::string(63, 'n')), 1u);
  ASSERT_TRUE(store.SaveFuncDesc());
  const std::string expected = StoredFile("FUNCDESC01", {ifWord, ma, maAgain});
  EXPECT_EQ(disk.files[m_current], Aes(expected));
  EXPECT_EQ(disk.files[m_old], Des(expected));
  EXPECT_EQ(disk.files.size(), 5u);
}

TEST_F(FuncDescTest, TheOldFileStandsInAndWhatWasNotReadIsKept) {
  const std::string good = StoredDescription("NEW", 1, "text");
  std::string endless = good;
  Put(endless, 136, BytesOf(-1));
  const struct {
    std::string current;
    std::vector<std::string> texts;
  } kCases[] = {
      {Enciphered(CAesEnc("ANOTHERKEY000001", {}), StoredFile("FUNCDESC01", {good})), {"OLD text"}},
      {Aes(StoredFile("FUNCDESC02", {good})), {}},
      {Aes(StoredFile("FUNCDESC01", {good, endless})), {"NEW text"}},
      {Aes(StoredFile("FUNCDESC01", {StoredDescription("", 1, ""), good})), {"NEW text"}},
      {Aes(StoredFile("FUNCDESC01", {StoredDescription(std::string(64, 'n'), 1, "")})), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    disk.files[m_current] = c.current;
    disk.files[m_old] = Des(StoredFile("FUNCDESC01", {StoredDescription("OLD", 1, "text")}));
    disk.files.erase(m_current + ".bak1");
    Start(true);
    EXPECT_EQ(Texts(), c.texts);
    ASSERT_TRUE(store.SaveFuncDesc());
    EXPECT_EQ(disk.files[m_current + ".bak1"], c.current);
  }
  EXPECT_THAT(messages.Take(), IsEmpty());
}

}  // namespace
}  // namespace tovmir
