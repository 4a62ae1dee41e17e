#include "support/store_fixture.h"

namespace tovmir {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

using IndexFilesTest = StoreTest;

std::string Records(const std::string& magic, const std::vector<StoredIndex>& indexes) {
  std::vector<std::string> records;
  for (const StoredIndex& index : indexes)
    records.push_back(index.Bytes(magic.ends_with('2') ? 2 : 1));
  return StoredFile(magic, records);
}

std::string UserFile(const std::vector<StoredIndex>& indexes) {
  return Aes(Records("QXINXUSR02", indexes));
}

std::string SysFile(std::vector<StoredIndex> indexes) {
  for (StoredIndex& index : indexes) index.flags |= kFlagSystem;
  return Aes(Records("QXINXSYS02", indexes));
}

Message CannotRead(const std::wstring& name) {
  return {L"读取系统指标 " + name + L" 文件时出现错误：无法读取文件！", L"错误",
          MessageIcon::kError, true};
}

Message NotLatest(const std::wstring& name) {
  return {L"读取系统指标 " + name + L" 文件时警告：该文件不是最新的文件！", L"警告",
          MessageIcon::kWarning, true};
}

TEST_F(IndexFilesTest, EveryGenerationAndVersionIsReadSavedAndReadAgain) {
  const struct {
    const char* nameEnding;
    const char* version;
    std::string (*encipher)(const std::string&);
  } kForms[] = {{"Index2.ids", "02", Aes},
                {"Index2.ids", "01", Aes},
                {"Index.ids", "02", Des},
                {"Index.ids", "01", Des},
                {"Index.ids", nullptr, [](const std::string& plain) { return plain; }}};

  StoredIndex wide = {.name = "WIDE", .comment = "the comment", .wizard = "Param#1", .outputs = {}};
  for (int i = 1; i <= 20; ++i) wide.outputs.push_back("LINE" + std::to_string(i));

  for (const auto& form : kForms) {
    SCOPED_TRACE(std::string(form.nameEnding) + ' ' + (form.version ? form.version : "plain"));
    const auto lay = [&](const std::string& path, const std::string& stem,
                         const std::vector<StoredIndex>& indexes) {
      disk.files[path + form.nameEnding] =
          form.encipher(Records(form.version ? stem + form.version : "", indexes));
    };
    disk.files.clear();
    lay(SysPath("QxJs"), "QXINXSYS", {{"JS", "C", 1, 1}, {"KLINE", "C", 1, 8}});
    lay(SysPath("QxTj"), "QXINXSYS", {{"TJ", "C", 1, 2}});
    lay(SysPath("QxJy"), "QXINXSYS", {{"VJY", "C", 1, 4}});
    lay(UserPath("Usr"), "QXINXUSR", {{"A"}, wide});

    for (const bool isFirstStart : {true, false}) {
      Start(true);
      EXPECT_THAT(Names(), ElementsAre("JS", "KLINE", "TJ", "VJY", "A", "WIDE"));
      const tag_INDEXINFO& rec = *store.GetIndexInfo(6);
      EXPECT_STREQ(rec.formula, "R:C*N;");
      EXPECT_STREQ(rec.comment, "the comment");
      EXPECT_STREQ(rec.wizard, "Param#1");
      EXPECT_STREQ(rec.outputNames[15], "LINE16");
      EXPECT_STREQ(rec.outputNames[19], TextOrEmpty(form.version) == "02" ? "LINE20" : "");
      EXPECT_EQ(+store.GetIndexInfo(2)->type, kTypeColorKLine);
      EXPECT_EQ(DailyValue("WIDE"), 2);
      if (isFirstStart) {
        EXPECT_TRUE(store.SaveAll());
      }
    }
    EXPECT_THAT(messages.Take(), IsEmpty());
    EXPECT_THAT(FileNames(),
                UnorderedElementsAre("QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids",
                                     "QxJsIndex.ids", "QxTjIndex.ids", "QxJyIndex.ids",
                                     "UsrIndex2.ids", "UsrIndex.ids", "UsrParam.prm"));
  }
}

TEST_F(IndexFilesTest, ASaveWritesEveryByteBackButThePointersAndTheNumber) {
  std::string record = StoredIndex{.name = "A", .comment = "c", .wizard = "wizard"}.Bytes();
  for (const size_t offset : {887, 1150, 1287, 1298, 1317, 1925, 1926, 1931, 1989})
    record[offset] = 'x';
  std::string expected = record;
  Put(expected, 0, BytesOf<uint16_t>(2));
  for (const size_t offset : {888, 1305, 1309, 1313, 1927}) Put(record, offset, "junk");

  const std::string set = StoredSet("A", 0, 5);
  const std::string orphan = StoredSet("ORPHAN", 0, 6);
  disk.files[UserPath("UsrParam.prm")] = set + orphan;
  disk.files[UserPath("UsrIndex2.ids")] =
      Aes(StoredFile("QXINXUSR02", {StoredIndex{"B"}.Bytes(), record}));
  Start();
  store.DeleteIndex(store.GetIndexNo("B"));
  ASSERT_TRUE(store.SaveAll());

  expected = StoredFile("QXINXUSR02", {expected});
  EXPECT_EQ(Deciphered(AesFileCipher(), disk.files[UserPath("UsrIndex2.ids")]), expected);
  EXPECT_EQ(Deciphered(DesFileCipher(), disk.files[UserPath("UsrIndex.ids")]), expected);
  EXPECT_EQ(disk.files[UserPath("UsrParam.prm")], set + orphan);
}

TEST_F(IndexFilesTest, WhichFilesASaveWritesDependsOnTheModeAndTheFeatures) {
  const auto before = disk.files;
  EXPECT_FALSE(store.SaveAll()) << "an unloaded store is empty";
  EXPECT_EQ(disk.files, before);

  Start(false, kFeatureNoLegacyFiles);
  ASSERT_TRUE(store.SaveAll());
  EXPECT_THAT(FileNames(), UnorderedElementsAre("QxJsIndex2.ids", "QxTjIndex2.ids",
                                                "QxJyIndex2.ids", "UsrIndex2.ids"));

  // A record's type decides its file, wherever it came from.
  const std::string mixed = SysFile({{"A", "C", 1, 2}, {"B", "C", 1, 4}, {"C", "C", 1, 8}});
  disk.files[SysPath("QxTjIndex2.ids")] = mixed;
  Start(false);
  ASSERT_TRUE(store.SaveIndexFiles());
  EXPECT_EQ(disk.files[SysPath("QxTjIndex2.ids")], mixed);
  Start(true);
  ASSERT_TRUE(store.SaveIndexFiles());
  Start();
  EXPECT_THAT(Names(), ElementsAre("C", "A", "B"));
}

// Or else a save would drop the user's record, and copy the system's into the user file.
TEST_F(IndexFilesTest, TheSystemFlagFollowsTheFile) {
  disk.files[SysPath("QxJsIndex2.ids")] = Aes(Records("QXINXSYS02", {{"SYS", "C", 0}}));
  disk.files[UserPath("UsrIndex2.ids")] = UserFile({{"MINE", "C", kFlagSystem | kFlagHidden}});
  Start();
  ASSERT_TRUE(store.SaveAll());
  Start();
  EXPECT_THAT(Names(), ElementsAre("SYS", "MINE"));
  EXPECT_EQ(+store.GetIndexInfo(2)->flags, kFlagHidden);
}

TEST_F(IndexFilesTest, ARecordTakesTheSetOfItsNameWhenTheCountsAgree) {
  std::string twoParams = StoredSet("B", 0, 7);
  twoParams[19] = 2;
  const std::string params = StoredSet("A", 0, 4) + StoredSet("A", 0, 5) + twoParams +
                             StoredSet("S", kFlagSystem, 8) + "x";
  disk.files[UserPath("UsrParam.prm")] = params;
  disk.files[UserPath("UsrIndex2.ids")] = UserFile({{"A"}, {"B"}});
  disk.files[SysPath("QxJsIndex2.ids")] = SysFile({{"S"}});
  Start();
  EXPECT_EQ(DailyValue("A"), 5);
  EXPECT_EQ(DailyValue("B"), 2);
  EXPECT_EQ(DailyValue("S"), 8);
  EXPECT_THAT(messages.Take(), IsEmpty());
  ASSERT_TRUE(store.SaveUserParams());
  EXPECT_EQ(disk.files[UserPath("UsrParam.prm.bak1")], params);
}

TEST_F(IndexFilesTest, ClashingNamesBecomeUniqueAndEveryRecordKeepsItsValues) {
  const std::string longName = WideToGbk(L"A一二三四五六七");
  const std::string shortened = WideToGbk(L"A一二三四五六#U");
  const struct {
    std::vector<StoredIndex> system, conditions, user;
    std::string params;
    std::vector<std::pair<std::string, double>> expected;
  } kCases[] = {
      {{{"X"}}, {}, {{"X"}}, StoredSet("X", 0, 5), {{"X", 2}, {"X#U", 5}}},
      // The parameter file alone was saved since the clash arose.
      {{{"X"}}, {}, {{"X"}}, StoredSet("X", 1, 4) + StoredSet("X#U", 0, 5), {{"X", 4}, {"X#U", 5}}},
      {{{"X"}},
       {},
       {{"X"}, {"X#U"}},
       StoredSet("X", 0, 5) + StoredSet("X#U", 0, 6),
       {{"X", 2}, {"X#U2", 5}, {"X#U", 6}}},
      {{{"X"}}, {}, {{"X"}, {"X#U"}}, StoredSet("X", 0, 5), {{"X", 2}, {"X#U2", 5}, {"X#U", 2}}},
      // The user's X is gone, and its set must not pass for that of X#U.
      {{{"X"}},
       {},
       {{"X#U"}},
       StoredSet("X", 0, 5) + StoredSet("X#U", 0, 6),
       {{"X", 2}, {"X#U", 6}}},
      {{{"X"}}, {{"X"}}, {}, StoredSet("X", 1, 4), {{"X", 4}, {"X#S", 2}}},
      {{}, {}, {{"X"}, {"X"}}, StoredSet("X", 0, 5), {{"X", 5}, {"X#U", 2}}},
      {{{longName}}, {}, {{longName}}, StoredSet(longName, 0, 5), {{longName, 2}, {shortened, 5}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    disk.files[SysPath("QxJsIndex2.ids")] = SysFile(c.system);
    disk.files[SysPath("QxTjIndex2.ids")] = SysFile(c.conditions);
    disk.files[UserPath("UsrIndex2.ids")] = UserFile(c.user);
    disk.files[UserPath("UsrParam.prm")] = c.params;
    for (const bool savesAll : {false, true, true}) {
      Start();
      EXPECT_EQ(store.GetIndexCount(), std::ssize(c.expected));
      for (const auto& [name, value] : c.expected) EXPECT_EQ(DailyValue(name), value) << name;
      ASSERT_TRUE(savesAll ? store.SaveAll() : store.SaveUserParams());
    }
  }
}

using NameList = std::vector<std::string>;

NameList Joined(std::initializer_list<NameList> parts) {
  NameList names;
  for (const NameList& part : parts) names.insert(names.end(), part.begin(), part.end());
  return names;
}

// From stem + first to stem + last.
NameList Numbered(const std::string& stem, int first, int last) {
  NameList names;
  for (int i = first; i <= last; ++i) names.push_back(stem + std::to_string(i));
  return names;
}

std::vector<StoredIndex> Named(const NameList& names) { return {names.begin(), names.end()}; }

// Each clash takes the first name that neither the catalogue nor the file being read has: the name
// with the mark, then with 2, 3 ... after the mark, cut to fit 16 bytes.
TEST_F(IndexFilesTest, ManyClashesTakeTheFirstFreeNumbers) {
  const std::string a12 = "ABCDEFGHIJKL";
  const std::string b13 = a12 + "M";
  const std::string b14 = b13 + "N";
  const std::string p16 = b14 + "OP";
  const std::string q16 = b14 + "OQ";
  const struct {
    NameList system, conditions, user;
    NameList expected;  // in the order of their numbers
  } kCases[] = {
      // X#U and X#U3 belong to records further on in the file.
      {{"X"},
       {},
       Joined({{"X", "X", "X#U3"}, NameList(10, "X"), {"X#U"}}),
       Joined({{"X", "X#U2", "X#U4", "X#U3"}, Numbered("X#U", 5, 14), {"X#U"}})},
      // A name that ends in the mark already takes it once more.
      {{"X", "X#U"}, {}, {"X#U", "X", "X#U"}, {"X", "X#U", "X#U#U", "X#U2", "X#U#U2"}},
      // The tenth clash of B cuts it to the length of A, whose own first clash still finds A#U.
      {{b14, a12},
       {},
       Joined({NameList(10, b14), {a12, a12}}),
       Joined({{b14, a12, b14 + "#U"},
               Numbered(b13 + "#U", 2, 9),
               {a12 + "#U10", a12 + "#U", a12 + "#U2"}})},
      // Two names that share their first 14 bytes share the names of their clashes.
      {{p16, q16},
       {},
       {p16, q16, p16, q16},
       {p16, q16, b14 + "#U", b13 + "#U2", b13 + "#U3", b13 + "#U4"}},
      {{"X"}, {"X", "X"}, {}, {"X", "X#S", "X#S2"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    disk.files[SysPath("QxJsIndex2.ids")] = SysFile(Named(c.system));
    disk.files[SysPath("QxTjIndex2.ids")] = SysFile(Named(c.conditions));
    disk.files[UserPath("UsrIndex2.ids")] = UserFile(Named(c.user));
    Start();
    EXPECT_EQ(Names(), c.expected);
  }
}

TEST_F(IndexFilesTest, AUsersSetOutlastsItsRecordUnderTheChangedName) {
  disk.files[SysPath("QxJsIndex2.ids")] = SysFile({{"X"}});
  disk.files[UserPath("UsrParam.prm")] = StoredSet("X", 0, 5);
  Start();
  ASSERT_TRUE(store.SaveAll());
  disk.files[UserPath("UsrIndex2.ids")] = UserFile({{"X"}});
  Start();
  EXPECT_EQ(DailyValue("X#U"), 5);
}

TEST_F(IndexFilesTest, ADamagedCurrentFileIsReportedAndKept) {
  const std::string plain = Records("QXINXUSR02", {{"A"}, {"B"}});
  const std::string old = Des(Records("QXINXUSR02", {{"OLD"}}));
  const struct {
    std::string file;
    std::vector<std::string> names;
    std::vector<Message> messages;
    bool keepsOld;
  } kCases[] = {
      {"", {"OLD"}, {CannotRead(L"UsrIndex.ids")}, false},
      {Aes(plain).substr(0, Aes(plain).size() - 1), {"OLD"}, {CannotRead(L"UsrIndex.ids")}, false},
      {Aes(Records("QXINXSYS02", {{"A"}})), {"OLD"}, {NotLatest(L"UsrIndex.ids")}, false},
      {Aes(Records("QXINXUSR03", {{"A"}})), {"OLD"}, {NotLatest(L"UsrIndex.ids")}, false},
      {Aes(plain.substr(0, 12)),
       {"OLD"},
       {{L"读取系统指标 UsrIndex.ids 文件时出现错误：可能是指标文件格式不正确！", L"错误",
         MessageIcon::kError, true}},
       false},
      {Aes(plain.substr(0, plain.size() - 20)), {"A"}, {CannotRead(L"UsrIndex.ids")}, true},
      {Aes(plain.substr(0, 14 + StoredIndex{"A"}.Bytes().size())), {"A"}, {}, true},
  };
  const auto before = disk.files;
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    disk.files = before;
    disk.files[UserPath("UsrIndex2.ids")] = c.file;
    disk.files[UserPath("UsrIndex.ids")] = old;
    disk.files[UserPath("UsrIndex2.ids.bak1")] = "an earlier copy";
    Start();
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(messages.Take(), c.messages);

    ASSERT_TRUE(store.SaveAll());
    ASSERT_TRUE(store.SaveAll());
    EXPECT_EQ(disk.files.at(UserPath("UsrIndex2.ids.bak1")), "an earlier copy");
    EXPECT_EQ(disk.files.at(UserPath("UsrIndex2.ids.bak2")), c.file);
    EXPECT_FALSE(disk.files.contains(UserPath("UsrIndex2.ids.bak3")));
    EXPECT_EQ(disk.files[UserPath("UsrIndex.ids.bak1")], c.keepsOld ? old : "");
  }
}

TEST_F(IndexFilesTest, TheCountOfAContainerDecidesNothing) {
  std::string plain = Records("QXINXUSR02", {{"A"}, {"B"}});
  Put(plain, 10, BytesOf(0));
  disk.files[UserPath("UsrIndex2.ids")] = Aes(plain);
  disk.files[UserPath("UsrIndex.ids")] = "is not looked at";
  Start();
  EXPECT_THAT(Names(), ElementsAre("A", "B"));
  EXPECT_THAT(messages.Take(), IsEmpty());
}

TEST_F(IndexFilesTest, ADamagedOldFileIsReportedAndKept) {
  // The rest of each such container would pass for a plain file of one good record.
  const std::string asPlain = Records("", {{"GHOST"}});
  std::string cutContainer = asPlain;
  Put(cutContainer, 0, Des(std::string(9000, 'x')).substr(0, 24));
  std::string foreignContainer = asPlain;
  Put(foreignContainer, 4, BytesOf<uint32_t>(asPlain.size() - 24));
  ASSERT_EQ(asPlain.size() % 8, 0u);

  const struct {
    std::string file;
    std::vector<std::string> names;
    Message message;
  } kCases[] = {
      {cutContainer, {}, CannotRead(L"UsrIndex.ids")},
      {foreignContainer, {}, CannotRead(L"UsrIndex.ids")},
      {Des("QXINXEXP02 and more"), {}, NotLatest(L"UsrIndex.ids")},
      {std::string(5000, '\0'), {}, CannotRead(L"UsrIndex.ids")},
      {Records("", {{"A"}, {"B"}}).substr(0, 2000), {"A"}, CannotRead(L"UsrIndex.ids")},
  };
  const auto before = disk.files;
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    disk.files = before;
    disk.files[UserPath("UsrIndex.ids")] = c.file;
    Start();
    EXPECT_EQ(Names(), c.names);
    EXPECT_THAT(messages.Take(), ElementsAre(c.message));
    ASSERT_TRUE(store.SaveAll());
    EXPECT_EQ(disk.files[UserPath("UsrIndex.ids.bak1")], c.file);
  }
}

TEST_F(IndexFilesTest, MessagesAboutSystemFilesNameTheirGeneration) {
  disk.files[SysPath("QxJsIndex2.ids")] = "damaged";
  disk.files[SysPath("QxJsIndex.ids")] = Des(Records("QXINXSYS02", {{"A"}})).substr(0, 100);
  disk.files[SysPath("QxTjIndex2.ids")] = UserFile({});
  disk.files[SysPath("QxTjIndex.ids")] = Des(Records("QXINXSYS02", {{"B"}}));
  disk.files.erase(SysPath("QxJyIndex2.ids"));
  Start();
  EXPECT_THAT(Names(), ElementsAre("B"));
  EXPECT_THAT(messages.Take(),
              ElementsAre(CannotRead(L"QxJsIndex2.ids"), CannotRead(L"QxJsIndex.ids"),
                          NotLatest(L"QxTjIndex.ids"),
                          Message{L"系统指标文件 QxJyIndex.ids 读取失败！", L"警告"}));
}

TEST_F(IndexFilesTest, ABadRecordIsDroppedAndItsNeighboursStay) {
  const auto full = [](size_t size) { return std::string(size, 'x'); };
  const struct {
    size_t offset;
    std::string bytes;
    bool isBad = true;
  } kChanges[] = {
      {8, {'\0'}},
      {8, full(17)},
      {25, full(9)},
      {34, full(51)},
      {87, "\x11"},
      {88, full(16)},
      {88 + 16, "\1" + full(32)},
      {893, full(16)},
      {1149, "\5"},
      {1182, "\x08"},
      {1293, "\4"},
      {1381, "\x11"},
      {1381, "\1" + full(34)},
      {1990 + 6, full(16)},
      // At their limits, or not in use.
      {8, full(16), false},
      {87, "\x10", false},
      {1149, "\4", false},
      {1182, "\7", false},
      {1381, "\x10", false},
      {88 + 50, full(50), false},
      {893 + 16, full(16), false},
      {1382, full(34), false},
  };
  for (const auto& change : kChanges) {
    SCOPED_TRACE(&change - kChanges);
    std::string record = StoredIndex{"B"}.Bytes();
    Put(record, change.offset, change.bytes);
    disk.files[UserPath("UsrIndex2.ids")] =
        Aes(StoredFile("QXINXUSR02", {StoredIndex{"A"}.Bytes(), record, StoredIndex{"C"}.Bytes()}));
    Start();
    EXPECT_EQ(store.GetIndexCount(), change.isBad ? 2 : 3);
    EXPECT_EQ(Names().back(), "C");
    EXPECT_THAT(messages.Take(),
                ElementsAreArray(std::vector(change.isBad, CannotRead(L"UsrIndex.ids"))));
  }
}

TEST_F(IndexFilesTest, ABadSetIsDropped) {
  const std::pair<size_t, std::string> kChanges[] = {{0, {'\0'}},
                                                     {0, std::string(17, 'x')},
                                                     {19, "\x11"},
                                                     {20 + 37 * 7 + 4, std::string(33, 'x')}};
  for (const auto& [offset, bytes] : kChanges) {
    std::string params = StoredSet("A", 0, 5) + StoredSet("B", 0, 6);
    Put(params, offset, bytes);
    disk.files[UserPath("UsrParam.prm")] = params;
    disk.files.erase(UserPath("UsrParam.prm.bak1"));
    Start();
    ASSERT_TRUE(store.SaveUserParams());
    EXPECT_EQ(disk.files[UserPath("UsrParam.prm")], StoredSet("B", 0, 6)) << offset;
    EXPECT_EQ(disk.files[UserPath("UsrParam.prm.bak1")], params) << offset;
  }
}

}  // namespace
}  // namespace tovmir
