#include "store/transfer.h"

#include <optional>
#include <set>

#include "support/store_fixture.h"

namespace tovmir {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

const std::string kPath = "C:\\formulas\\mine.idf";
const std::string kBeside = kPath + ".new";  // where an export writes first

std::string Digest(const std::string& text) {
  char digest[32];
  GetMD5String(text, digest);
  return {digest, sizeof digest};
}

std::string Padded(const std::string& text, size_t size) {
  std::string field = text;
  field.resize(size, '\0');
  return field;
}

// A formula file of the other program, laid out by offset.
struct NuoParam {
  std::string name;
  double minimum = 0;
  double maximum = 10;
  double defaultValue = 1;
  double step = 1;
};

struct NuoEntry {
  std::string name;
  std::string password = "";
  std::string description = "";
  std::vector<NuoParam> params = {};
  std::string formula = "R:C;";
  std::string comment = "";
  uint32_t drawCode = 0;

  // With the byte that introduces it.
  std::string Bytes() const {
    std::string bytes = "\1" + Padded(name, 16) + Padded(password, 32) +
                        BytesOf<uint32_t>(description.size()) + description +
                        BytesOf<uint32_t>(params.size());
    for (const NuoParam& param : params) {
      std::string block(72, '\0');
      Put(block, 0, param.name);
      Put(block, 32,
          BytesOf(param.minimum) + BytesOf(param.maximum) + BytesOf(param.defaultValue) +
              BytesOf(param.step));
      bytes += block;
    }
    return bytes + BytesOf<uint32_t>(formula.size()) + formula + BytesOf<uint32_t>(comment.size()) +
           comment + BytesOf(drawCode);
  }
};

std::string NuoCategory(const std::string& name, const std::vector<NuoEntry>& entries) {
  std::string bytes = Padded(name, 32);
  for (const NuoEntry& entry : entries) bytes += entry.Bytes();
  return bytes + '\0';
}

std::string NuoFile(const std::vector<std::string>& categories, uint32_t version = 1) {
  std::string bytes = "NuOutprt" + BytesOf(version) + '\0';
  for (const std::string& category : categories) bytes += category;
  return bytes;
}

std::vector<std::string> NamesOf(const TransferRead& read) {
  std::vector<std::string> names;
  for (const auto& record : read.records) names.emplace_back(FieldText(record->Info().name));
  return names;
}

std::vector<std::string> OutputNamesOf(const tag_INDEXINFO& rec, size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.emplace_back(FieldText(rec.outputNames[i]));
  return names;
}

std::vector<std::string> TextsOf(const tag_INDEXINFO& rec) {
  return {std::string(RecordText(rec.formula, rec.formulaLength)),
          std::string(RecordText(rec.comment, rec.commentLength)),
          std::string(RecordText(rec.wizard, rec.wizardLength))};
}

// Every byte differs from its neighbours, where the checks of a record from a file allow it.
std::unique_ptr<OwnedRecord> PatternedRecord(const std::string& name, uint16_t flags) {
  auto record = std::make_unique<OwnedRecord>();
  tag_INDEXINFO& rec = record->Info();
  auto* const bytes = reinterpret_cast<uint8_t*>(&rec);
  for (size_t i = 0; i < sizeof rec; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  SetField(rec.name, name);
  SetField(rec.shortcut, "SC");
  SetField(rec.description, WideToGbk(L"说明"));
  rec.paramCount = kMaxParams;
  for (int i = 0; i < kMaxParams; ++i) {
    SetField(rec.params[i].name, "P" + std::to_string(i));
    rec.params[i].type = kParamNumber;
  }
  rec.dividerCount = kMaxDividers;
  rec.refLineCount = kMaxRefLines;
  rec.referenceCount = kMaxReferences;
  for (tag_INDEXREF& reference : rec.references) SetField(reference.code, "600000");
  rec.flags = flags;
  rec.outputCount = 20;
  EXPECT_TRUE(record->SetTexts("A:C;", "Param#1(1--9)\n", WideToGbk(L"注释")));
  for (int i = 0; i < rec.outputCount; ++i) {
    const std::string output = "OUT" + std::to_string(i);
    if (i < kInlineOutputNames) SetField(rec.firstOutputNames[i], output);
    SetField(rec.outputNames[i], output);
  }
  rec.paraSet = nullptr;
  return record;
}

// What a file keeps of a record's fixed part: all but what the file or the reader decides.
std::string KeptBytes(tag_INDEXINFO rec) {
  rec.number = rec.flags = 0;
  std::memset(rec.passwordDigest, 0, sizeof rec.passwordDigest);
  rec.paraSet = nullptr;
  rec.formula = rec.wizard = rec.comment = nullptr;
  rec.outputNames = nullptr;
  return {reinterpret_cast<const char*>(&rec), sizeof rec};
}

class TransferTest : public StoreTest {
 protected:
  void SetUp() override { Start(); }

  TransferRead Read(const std::string& content) {
    disk.files[kPath] = content;
    return ReadTransferFile(kPath, store);
  }

  // Whatever a reading or a writing leaves on the disk besides the formula file.
  std::set<std::string> OtherFiles() const {
    std::set<std::string> paths;
    for (const auto& [path, _] : disk.files) {
      if (path != kPath) paths.insert(path);
    }
    return paths;
  }
};

TEST_F(TransferTest, AWrittenFileReadsBackWholeAndGivesTheNewPasswordToRecordsWithout) {
  const auto system = PatternedRecord("SYSTEM", kFlagSystem | kFlagHidden);
  const auto locked = PatternedRecord("LOCKED", kFlagPassword);
  Digest("own").copy(locked->Info().passwordDigest, 32);
  const auto open = PatternedRecord("OPEN", 0);
  const std::string digest = Digest("new");
  const auto others = OtherFiles();

  ASSERT_EQ(WriteTransferFile(kPath, {{&system->Info(), digest},
                                      {&locked->Info(), digest},
                                      {nullptr, digest},
                                      {&open->Info(), ""}}),
            TransferResult::kDone);
  EXPECT_EQ(OtherFiles(), others);
  EXPECT_EQ(Deciphered(DesFileCipher(), disk.files[kPath]).value_or("").substr(0, 14),
            "QXINXEXP02" + BytesOf<uint32_t>(3));

  const TransferRead read = ReadTransferFile(kPath, store);
  EXPECT_EQ(OtherFiles(), others);
  ASSERT_EQ(read.result, TransferResult::kDone);
  ASSERT_EQ(read.records.size(), 3u);
  const struct {
    const OwnedRecord& from;
    uint16_t flags;
    std::string digest;
  } expected[] = {
      {*system, kFlagHidden | kFlagPassword, digest},
      {*locked, kFlagPassword, Digest("own")},
      {*open, 0, ""},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const tag_INDEXINFO& rec = read.records[i]->Info();
    const tag_INDEXINFO& from = expected[i].from.Info();
    SCOPED_TRACE(from.name);
    EXPECT_EQ(+rec.number, i);
    EXPECT_EQ(+rec.flags, expected[i].flags);
    if (rec.flags & kFlagPassword) {
      EXPECT_EQ(std::string(rec.passwordDigest, 32), expected[i].digest);
    }
    EXPECT_EQ(+rec.paraSet, nullptr);
    EXPECT_EQ(KeptBytes(rec), KeptBytes(from));
    EXPECT_EQ(TextsOf(rec), TextsOf(from));
    EXPECT_EQ(OutputNamesOf(rec, kMaxOutputs), OutputNamesOf(from, kMaxOutputs));
  }
}

TEST_F(TransferTest, ReadsBothVersionsWithTheirOutputNames) {
  StoredIndex first = {"FIRST", "R:C*N;", kFlagSystem, kTypeCondition, "comment", "wizard"};
  first.outputs.clear();
  for (int i = 0; i < 20; ++i) first.outputs.push_back("L" + std::to_string(i));
  const StoredIndex second = {"SECOND"};

  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::string magic = version == 1 ? "QXINXEXP01" : "QXINXEXP02";
    const TransferRead read =
        Read(Des(StoredFile(magic, {first.Bytes(version), second.Bytes(version)})));
    ASSERT_EQ(read.result, TransferResult::kDone);
    ASSERT_THAT(NamesOf(read), ElementsAre("FIRST", "SECOND"));

    const tag_INDEXINFO& rec = read.records[0]->Info();
    EXPECT_EQ(+rec.flags, 0);
    EXPECT_EQ(+rec.type, kTypeCondition);
    EXPECT_EQ(+rec.params[0].number.defaultValue, 2);
    EXPECT_THAT(TextsOf(rec), ElementsAre("R:C*N;", "comment", "wizard"));
    EXPECT_EQ(rec.outputCount, 20);
    std::vector<std::string> names = first.outputs;
    if (version == 1) std::fill(names.begin() + 16, names.end(), "");
    EXPECT_EQ(OutputNamesOf(rec, 20), names);
    EXPECT_EQ(+read.records[1]->Info().number, 1);
    EXPECT_THAT(OutputNamesOf(read.records[1]->Info(), 2), ElementsAre("R", ""));
  }
}

TEST_F(TransferTest, ReadsANuoFileLaidOutByteByByte) {
  const std::string trailA = "\x81\x61";  // a character whose second byte is the letter a
  const std::string de = "\xb5\xc4";
  const NuoEntry abc = {.name = "abc",
                        .password = "pw",
                        .description = std::string(49, 'd') + de,
                        .params = {{"n", 1.4, 100, 5, 0}, {"k" + trailA, -3, 7.6, 1, 0.5}},
                        .formula = "R:MA(C,N);",
                        .comment = "about abc",
                        .drawCode = 6};
  const NuoEntry twelve = {.name = "abcdefghijkl", .formula = "A:C;B:O;", .drawCode = 3};
  const NuoEntry cut = {.name = "x" + trailA + "abcdefghijk" + trailA, .drawCode = 1};
  const NuoEntry broken = {.name = "ZZ", .formula = "R:C+;", .drawCode = 2};
  const NuoEntry plain = {.name = "P", .drawCode = 0};
  disk.files[kPath] =
      Des(NuoFile({NuoCategory(WideToGbk(L"趋势型"), {abc, twelve}),
                   NuoCategory(WideToGbk(L"其他类型"), {cut}), NuoCategory("", {broken, plain})}));

  const auto others = OtherFiles();

  const TransferRead read = ReadTransferFile(kPath, store);
  EXPECT_EQ(OtherFiles(), others);
  ASSERT_EQ(read.result, TransferResult::kDone);
  ASSERT_THAT(NamesOf(read),
              ElementsAre("ABC", "ABCDEFGHIJKL", "X" + trailA + "ABCDEFGHIJK", "ZZ", "P"));

  const struct {
    std::string shortcut;
    uint16_t group;
    uint16_t drawStyle;
    std::vector<std::string> outputs;
  } expected[] = {
      {"ABC", 2, kStyleMainChart, {"R"}}, {"", 2, kStyleOwnPane, {"A", "B"}},
      {"", 99, kStyleOverlay, {"R"}},     {"ZZ", 99, kStyleMainChart, {}},
      {"P", 99, kStyleOwnPane, {"R"}},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const tag_INDEXINFO& rec = read.records[i]->Info();
    SCOPED_TRACE(rec.name);
    EXPECT_EQ(+rec.number, i);
    EXPECT_EQ(+rec.type, kTypeIndicator);
    EXPECT_EQ(+rec.scope, 0xFFFF);
    EXPECT_EQ(FieldText(rec.shortcut), expected[i].shortcut);
    EXPECT_EQ(+rec.groupId, expected[i].group);
    EXPECT_EQ(+rec.drawStyle, expected[i].drawStyle);
    EXPECT_EQ(rec.outputCount, expected[i].outputs.size());
    EXPECT_EQ(OutputNamesOf(rec, rec.outputCount), expected[i].outputs);
    EXPECT_EQ(+rec.paraSet, nullptr);
  }

  const tag_INDEXINFO& rec = read.records[0]->Info();
  EXPECT_EQ(+rec.flags, kFlagPassword);
  EXPECT_EQ(std::string(rec.passwordDigest, 32), Digest("pw"));
  EXPECT_EQ(FieldText(rec.description), std::string(49, 'd'));
  EXPECT_THAT(TextsOf(rec),
              ElementsAre(abc.formula, "about abc", "Param#1(1--100)\nParam#2(-3--8)\n"));
  ASSERT_EQ(rec.paramCount, 2);
  const tag_INDEXPARAM(&params)[kMaxParams] = rec.params;
  EXPECT_EQ(FieldText(params[0].name), "N");
  EXPECT_EQ(FieldText(params[1].name), "K" + trailA);
  EXPECT_EQ(params[0].type, kParamNumber);
  EXPECT_THAT((std::vector{params[0].number.minimum, params[0].number.maximum,
                           params[0].number.defaultValue, params[0].number.step}),
              ElementsAre(1.4, 100, 5, 1.0));
  EXPECT_EQ(+params[1].number.step, 0.5);
  EXPECT_EQ(+read.records[1]->Info().flags, 0);
}

TEST_F(TransferTest, ADamagedFileIsReportedWithTheFormulasBeforeTheDamage) {
  const std::string first = StoredIndex{"FIRST"}.Bytes();
  const std::string second = StoredIndex{"SECOND"}.Bytes();
  const std::string body = StoredFile("QXINXEXP02", {first, second});
  const std::string container = Des(body);
  const struct {
    const char* what;
    std::optional<std::string> content;
    TransferResult result;
    std::vector<std::string> names;
  } cases[] = {
      {"no file", std::nullopt, TransferResult::kCannotDecipher, {}},
      {"a cut container",
       container.substr(0, container.size() - 8),
       TransferResult::kCannotDecipher,
       {}},
      {"another key",
       Enciphered(CDesEnc("ANOTHERKEY000001"), body),
       TransferResult::kCannotDecipher,
       {}},
      {"the other cipher", Aes(body), TransferResult::kCannotDecipher, {}},
      {"no container", body, TransferResult::kCannotDecipher, {}},
      {"another magic",
       Des(StoredFile("QXINXUSR02", {first})),
       TransferResult::kNotFormulaFile,
       {}},
      {"no count", Des("QXINXEXP02"), TransferResult::kNotFormulaFile, {}},
      {"a cut body",
       Des(body.substr(0, body.size() - 1)),
       TransferResult::kNotFormulaFile,
       {"FIRST"}},
      {"a record without a name",
       Des(StoredFile("QXINXEXP02", {first, StoredIndex{""}.Bytes(), second})),
       TransferResult::kNotFormulaFile,
       {"FIRST"}},
      // A deleted one has no name either, and is read to be left out of the list.
      {"a deleted record",
       Des(StoredFile("QXINXEXP02", {first, StoredIndex{"", "", kFlagDeleted}.Bytes(), second})),
       TransferResult::kDone,
       {"FIRST", "", "SECOND"}},
      {"a version 2 .nuo",
       Des(NuoFile({NuoCategory("", {{.name = "A"}})}, 2)),
       TransferResult::kNotFormulaFile,
       {}},
  };
  for (const auto& [what, content, result, names] : cases) {
    SCOPED_TRACE(what);
    disk.files.erase(kPath);
    const auto others = OtherFiles();
    if (content) disk.files[kPath] = *content;
    const TransferRead read = ReadTransferFile(kPath, store);
    EXPECT_EQ(read.result, result);
    EXPECT_EQ(NamesOf(read), names);
    EXPECT_EQ(OtherFiles(), others);
  }
}

TEST_F(TransferTest, ANuoEntryThatBreaksOffOrExceedsALimitEndsTheReading) {
  const NuoEntry first = {.name = "FIRST"};
  const NuoEntry last = {.name = "LAST"};
  const auto params = [](size_t count) { return std::vector<NuoParam>(count, {"P"}); };
  const struct {
    const char* what;
    NuoEntry entry;
    bool isTaken;
  } cases[] = {
      {"16 parameters", {.name = "MID", .params = params(16)}, true},
      {"17 parameters", {.name = "MID", .params = params(17)}, false},
      {"a description of 1023 bytes", {.name = "MID", .description = std::string(1023, 'd')}, true},
      {"a description of 1024 bytes",
       {.name = "MID", .description = std::string(1024, 'd')},
       false},
      {"a formula of 65535 bytes", {.name = "MID", .formula = std::string(65535, ' ')}, true},
      {"a formula of 65536 bytes", {.name = "MID", .formula = std::string(65536, ' ')}, false},
      {"a comment of 65535 bytes", {.name = "MID", .comment = std::string(65535, 'c')}, true},
      {"a comment of 65536 bytes", {.name = "MID", .comment = std::string(65536, 'c')}, false},
      {"no name", {.name = ""}, false},
      {"a parameter name of 16 bytes", {.name = "MID", .params = {{std::string(16, 'p')}}}, true},
  };
  for (const auto& [what, entry, isTaken] : cases) {
    SCOPED_TRACE(what);
    const TransferRead read = Read(Des(NuoFile({NuoCategory("", {first, entry, last})})));
    EXPECT_EQ(read.result, isTaken ? TransferResult::kDone : TransferResult::kNotFormulaFile);
    const std::vector<std::string> taken = {"FIRST", "MID", "LAST"};
    EXPECT_EQ(NamesOf(read), isTaken ? taken : std::vector<std::string>{"FIRST"});
  }

  // A parameter's name, as the formula's own, keeps what fits before the field's NUL.
  const TransferRead cut =
      Read(Des(NuoFile({NuoCategory("", {{.name = "MID", .params = {{std::string(16, 'p')}}}})})));
  ASSERT_EQ(cut.records.size(), 1u);
  EXPECT_EQ(std::string(cut.records[0]->Info().params[0].name), std::string(15, 'P'));

  const std::string whole = NuoFile({NuoCategory("", {first, {.name = "MID"}})});
  const size_t midStart = NuoFile({NuoCategory("", {first})}).size() - 1;
  for (size_t at = midStart + 1; at < whole.size() - 1; ++at) {
    const TransferRead read = Read(Des(whole.substr(0, at)));
    ASSERT_EQ(read.result, TransferResult::kNotFormulaFile) << at;
    ASSERT_THAT(NamesOf(read), ElementsAre("FIRST")) << at;
  }
}

TEST_F(TransferTest, AFailedExportLeavesTheFileThatWasThere) {
  const auto record = MakeRecord("R:C;");
  const std::vector<TransferEntry> entries = {{&record->Info(), ""}};
  for (const bool forGood : {false, true}) {
    for (int operation = 0;; ++operation) {
      // What a disk that failed for good left beside the target, it leaves for the next export.
      std::erase_if(disk.files, [](const auto& file) { return file.first.starts_with(kBeside); });
      disk.files[kPath] = "old";
      const auto others = OtherFiles();
      disk.FailAt(operation, forGood);
      const TransferResult result = WriteTransferFile(kPath, entries);
      if (disk.firstFailure.empty()) break;
      SCOPED_TRACE(disk.firstFailure + ' ' + std::to_string(operation));

      // The file beside it is gone once the target is in place; leaving it is no failure. A name
      // that the disk cannot tell free is passed over for the next.
      if (disk.firstFailure == "Remove" || (disk.firstFailure == "IsMissing" && !forGood)) {
        EXPECT_EQ(result, TransferResult::kDone);
        EXPECT_NE(disk.files[kPath], "old");
      } else {
        EXPECT_EQ(result, TransferResult::kCannotWrite);
        EXPECT_EQ(disk.files[kPath], "old");
        if (!forGood) {
          EXPECT_EQ(OtherFiles(), others);
        }
      }
    }
  }
  disk.Mend();
  EXPECT_EQ(WriteTransferFile(kPath, entries), TransferResult::kDone);
  EXPECT_THAT(NamesOf(ReadTransferFile(kPath, store)), ElementsAre("TEST"));

  // A file of the user's that has the name of the one written beside the target stays.
  disk.files[kBeside] = "mine";
  EXPECT_EQ(WriteTransferFile(kPath, entries), TransferResult::kDone);
  EXPECT_EQ(disk.files[kBeside], "mine");
  EXPECT_THAT(NamesOf(ReadTransferFile(kPath, store)), ElementsAre("TEST"));
}

TEST_F(TransferTest, AMergedRecordReplacesTheUserRecordOfItsNameAndTakesTheDefaults) {
  const auto add = [&](const std::string& name, uint16_t flags, double dailyValue) {
    auto record = MakeRecord("R:C;");
    SetField(record->Info().name, name);
    record->Info().flags = flags;
    tag_INDEXINFO* const rec = store.InsertIndexSorted(std::move(record));
    auto set = NewParaSet(*rec);
    set->slots[0][kPeriodDay].useDefault = 0;
    set->slots[0][kPeriodDay].number = dailyValue;
    store.SetParaSet(std::move(set));
    return rec;
  };
  tag_INDEXINFO* const old = add("MINE", 0, 9);
  add("SYS", kFlagSystem, 8);

  OwnedRecord imported;
  tag_INDEXINFO& from = imported.Info();
  ASSERT_TRUE(imported.SetTexts("R:C*N;", "wizard", "comment"));
  SetField(from.name, "MINE");
  from.paramCount = 2;
  SetField(from.params[0].name, "N");
  from.params[0].number.defaultValue = 3;
  SetField(from.params[1].name, "M");
  from.outputCount = 1;
  SetField(from.outputNames[0], "R");

  const int count = store.GetIndexCount();
  tag_INDEXINFO* const merged = MergeImportedRecord(store, from);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(store.FindIndexByName("MINE"), merged);
  EXPECT_EQ(+merged->number, count + 1);
  EXPECT_TRUE(old->flags & kFlagDeleted);
  EXPECT_EQ(DailyValue("MINE"), 3);
  EXPECT_EQ(merged->paraSet->paramCount, 2);
  for (const auto& periods : merged->paraSet->slots) {
    for (const tag_PARAVALUE& slot : periods) ASSERT_EQ(+slot.useDefault, 1u);
  }
  EXPECT_THAT(TextsOf(*merged), ElementsAre("R:C*N;", "comment", "wizard"));
  EXPECT_NE(+merged->formula, +from.formula);
  EXPECT_NE(+merged->outputNames, +from.outputNames);
  EXPECT_THAT(OutputNamesOf(*merged, 2), ElementsAre("R", ""));

  // Neither a system record nor one that the store's checks refuse is merged.
  const std::vector<std::string> names = Names();
  for (const char* name : {"SYS", ""}) {
    SetField(from.name, name);
    EXPECT_EQ(MergeImportedRecord(store, from), nullptr) << name;
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(DailyValue("SYS"), 8);
  }
}

}  // namespace
}  // namespace tovmir
