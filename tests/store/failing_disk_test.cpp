// Whatever the disk does or holds, the host keeps running and no stored work is lost.
#include "store/func_desc.h"
#include "support/store_fixture.h"

namespace tovmir {
namespace {

struct Sample {
  std::string path;
  std::string plain;
  std::string (*encipher)(const std::string&);
  std::string work;  // a part of the plain content that no save may lose

  std::string Content() const { return encipher(plain); }
};

std::string AsItIs(const std::string& plain) { return plain; }

std::vector<Sample> Samples() {
  const StoredIndex system = {"SYS", "system formula", kFlagSystem};
  const StoredIndex user = {"MINE", "user formula"};
  return {
      {SysPath("QxJsIndex2.ids"), StoredFile("QXINXSYS02", {system.Bytes()}), Aes, system.formula},
      {UserPath("UsrIndex.ids"), StoredFile("", {user.Bytes(0)}), AsItIs, user.formula},
      {UserPath("UsrParam.prm"), StoredSet("MINE", 0, 5.1), AsItIs, BytesOf(5.1)},
      {UserPath("CustFunction.qxf"),
       StoredFile("CUSTFUNC01", {StoredCustFunction("F", "RETURN X;")}), Des, "RETURN X;"},
      {UserPath("Dll\\MyLib@Half.des"), StoredDllFunction("MyLib", "Half", false), Des, "usage"},
      {SysPath("CalcFunc2.des"), StoredFile("FUNCDESC01", {StoredDescription("MA", 8, "average")}),
       Aes, "average"},
  };
}

class FailingDiskTest : public StoreTest {
 protected:
  FailingDiskTest() {
    for (const Sample& sample : m_samples) disk.files[sample.path] = sample.Content();
  }

  bool SaveEverything() {
    const bool saved[] = {store.SaveAll(), store.SaveCustFunctions(), store.SaveDllFuncDescs(),
                          store.SaveFuncDesc()};
    return std::ranges::count(saved, false) == 0;
  }

  // So that every file comes out different.
  void StartAndChangeEverything() {
    Start(true);
    for (const uint16_t type : {1, 2, 4}) {
      auto record = MakeRecord("C", IndexType{type});
      record->Info().flags = kFlagSystem;
      SetField(record->Info().name, "NEW" + std::to_string(type));
      store.SetParaSet(NewParaSet(*store.InsertIndexSorted(std::move(record))));
    }
    ASSERT_TRUE(store.AddCustFunction(store.CustFunctions().at(0).info, "RETURN 2;"));
    tag_DllFuncInfo info = store.DllFunctions().at(0).info;
    SetField(info.brief, "changed");
    ASSERT_TRUE(store.AddDllFunction(info, OpenModule(UserPath("Dll\\MyLib.dll"))));
    AddFuncDesc(Id::kEma, 8, 3, "EMA", "", "");
    messages.Take();
  }

  const std::vector<Sample> m_samples = Samples();
};

TEST_F(FailingDiskTest, AFailedSaveIsReportedAndLeavesEveryFileOldOrNew) {
  disk.files[UserPath("UsrIndex2.ids")] = "unreadable";
  const auto before = disk.files;
  StartAndChangeEverything();
  ASSERT_TRUE(SaveEverything());
  const auto after = disk.files;

  std::set<std::wstring> shown;
  for (const bool forGood : {false, true}) {
    for (int operation = 0;; ++operation) {
      disk.files = before;
      disk.Mend();
      StartAndChangeEverything();
      disk.FailAt(operation, forGood);
      const bool saved = SaveEverything();
      if (disk.firstFailure.empty()) break;
      SCOPED_TRACE(disk.firstFailure + ' ' + std::to_string(operation));

      // A temporary that stays behind, or a copy under a later number, is no failure of the save.
      if (disk.firstFailure != "Remove" && disk.firstFailure != "IsMissing") {
        ASSERT_FALSE(saved);
      }
      for (const auto& [path, content] : after) {
        if (path.ends_with(".bak1")) continue;
        const auto found = disk.files.find(path);
        const bool isOld = found == disk.files.end()
                               ? !before.contains(path)
                               : before.contains(path) && *found == *before.find(path);
        const bool isNew = found != disk.files.end() && found->second == content;
        ASSERT_TRUE(isNew || (isOld && !saved)) << path;
      }
      ASSERT_THAT(disk.files, testing::Contains(testing::Pair(testing::_, "unreadable")));
      if (!forGood && disk.firstFailure != "Remove") {
        ASSERT_THAT(
            FileNames(),
            testing::Each(testing::Not(testing::AnyOf(
                testing::EndsWith(".new"), testing::EndsWith(".tmp"), testing::EndsWith(".dat")))));
      }
      for (const Message& message : messages.Take()) shown.insert(message.title + message.text);
    }
  }

  EXPECT_THAT(shown, testing::IsSupersetOf({
                         L"警告保存系统指标文件 QxTjIndex.ids 错误：打开文件失败。",
                         L"警告保存系统指标文件 QxTjIndex.ids 错误：写入文件格式不正确。",
                         L"警告保存系统指标文件 QxTjIndex.ids 错误：无法写入文件。",
                         L"错误保存系统指标文件 QxTjIndex2.ids 错误：写入文件失败。",
                         L"警告保存用户指标文件 UsrIndex.ids 错误：打开文件失败。",
                         L"警告保存用户指标文件 UsrIndex.ids 错误：写入文件格式不正确。",
                         L"警告保存用户指标文件 UsrIndex.ids 错误：无法写入文件。",
                         L"错误保存用户指标文件 UsrIndex2.ids 错误：写入文件失败。",
                         L"错误保存用户指标文件 UsrIndex.ids 错误：写入文件失败。",
                         L"警告保存指标参数文件 UsrParam.prm 失败！",
                     }));
}

TEST_F(FailingDiskTest, ASaveAfterAFailedLoadLosesNothing) {
  const auto before = disk.files;
  for (const bool forGood : {false, true}) {
    for (int operation = 0;; ++operation) {
      disk.files = before;
      disk.FailAt(operation, forGood);
      Start(true);
      if (disk.firstFailure.empty()) break;
      SCOPED_TRACE(disk.firstFailure + ' ' + std::to_string(operation));
      const bool hasAllIndexes = store.GetIndexCount() == 2;
      ASSERT_TRUE(!messages.Take().empty() || hasAllIndexes);

      disk.Mend();
      ASSERT_TRUE(SaveEverything());
      for (const Sample& sample : m_samples) {
        const std::string& saved = disk.files[sample.path];
        const std::string plain = Deciphered(AesFileCipher(), saved)
                                      .value_or(Deciphered(DesFileCipher(), saved).value_or(saved));
        ASSERT_TRUE(plain.find(sample.work) != plain.npos ||
                    disk.files[sample.path + ".bak1"] == sample.Content())
            << sample.path;
      }
    }
  }
}

// Each sample holds one record, so no cut leaves any.
TEST_F(FailingDiskTest, NoCutAndNoChangedByteCrashesTheLoading) {
  const auto load = [&](const Sample& sample, const std::string& content) {
    disk.files = {{sample.path, content}};
    Start(true, kFeatureNoLegacyFiles);
    messages.Take();
    for (tag_INDEXINFO* rec : store.SortedIndexes()) CFormular(rec).Compile();
  };

  for (const Sample& sample : m_samples) {
    // Beyond this, a parameter set holds only slots that are not in use.
    const size_t size = std::min<size_t>(sample.plain.size(), 2100);
    const std::string content = sample.Content();
    for (size_t at = 0; at < size; ++at) {
      load(sample, sample.encipher(sample.plain.substr(0, at)));
      ASSERT_EQ(store.GetIndexCount() + store.AllParaSets().size() + g_funcDescMap.size(), 0u)
          << sample.path << " cut at " << at;

      std::string changed = sample.plain;
      changed[at] = static_cast<char>(~changed[at]);
      load(sample, sample.encipher(changed));
    }
    for (size_t at = 0; at < 48; ++at) {
      load(sample, content.substr(0, at));
      std::string changed = content;
      changed[at] = static_cast<char>(~changed[at]);
      load(sample, changed);
    }
  }
}

}  // namespace
}  // namespace tovmir
