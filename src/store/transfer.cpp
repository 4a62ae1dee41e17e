#include "store/transfer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/formular.h"
#include "engine/text.h"
#include "store/cipher.h"
#include "store/file_io.h"
#include "store/global_manage.h"
#include "store/index_codec.h"
#include "store/validation.h"

namespace tovmir {
namespace {

using Records = std::vector<std::unique_ptr<OwnedRecord>>;

// The ".idf" body: magic, the number of formulas, then each formula as the indicator files hold it.
// Version 01 keeps no table of output names, only the 16 of the fixed part.
constexpr std::string_view kExportMagic = "QXINXEXP02";
constexpr std::string_view kExportMagicV1 = "QXINXEXP01";

// The ".nuo" body: magic, version, one byte not used, then categories to the end. A category is its
// name and its entries, each introduced by a nonzero byte; a zero byte ends the category.
constexpr std::string_view kNuoMagic = "NuOutprt";
constexpr uint32_t kNuoVersion = 1;
// Of each of these fields the last byte is not part of the text.
constexpr size_t kNuoCategorySize = 32;
constexpr size_t kNuoNameSize = 16;
constexpr size_t kNuoPasswordSize = 32;
constexpr uint32_t kNuoMaxDescription = 1023;  // a longer one is taken for a broken file

// One parameter of a ".nuo" entry: its name, then at these offsets its numbers.
struct NuoParamLayout {
  static constexpr size_t kSize = 72;
  static constexpr size_t kMinimum = 32;
  static constexpr size_t kMaximum = 40;
  static constexpr size_t kDefault = 48;
  static constexpr size_t kStep = 56;
};

// The draw style of a ".nuo" code, by its low two bits. The fourth is unknown there: an own pane,
// the style of a formula that states nothing.
constexpr std::array<uint16_t, 4> kNuoDrawStyles = {kStyleOwnPane, kStyleOverlay, kStyleMainChart,
                                                    kStyleOwnPane};

constexpr int kMaxTempNames = 100;        // tried for the file written beside an export's target
constexpr uint16_t kEveryScope = 0xFFFF;  // what another program's formula applies to: anything
constexpr uint16_t kMaxRecords = UINT16_MAX;  // the catalogue numbers its records in 16 bits

// The text of a fixed field of which only the first `size` bytes count, ending with a whole
// character.
std::string_view FieldPrefix(const char* field, size_t size, size_t fieldSize) {
  const std::string_view text(field, std::find(field, field + fieldSize, '\0'));
  return CutText(text, size);
}

double NumberAt(const char* block, size_t offset) {
  double value;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

std::string WizardLine(int number, double minimum, double maximum) {
  constexpr const char* kPattern = "Param#%d(%0.0lf--%0.0lf)\n";
  std::string line(std::snprintf(nullptr, 0, kPattern, number, minimum, maximum), '\0');
  std::snprintf(line.data(), line.size() + 1, kPattern, number, minimum, maximum);
  return line;
}

// The group of type 1 with the category's name; the last group ("other") is not searched.
uint16_t GroupOf(const QXGlobalManage& store, std::string_view category) {
  const int count = store.GetGroupNum(kTypeIndicator);
  for (int index = 0; index + 1 < count; ++index) {
    if (TextOrEmpty(store.GetGroupName(kTypeIndicator, index)) == category) {
      return static_cast<uint16_t>(store.GetGroupID(kTypeIndicator, index));
    }
  }
  return kOtherGroupId;
}

bool ReadLongText(InputFile& in, std::string& text) {
  uint32_t length = 0;
  return ReadValue(in, length) && length <= kMaxTextLength && ReadText(in, length, text);
}

bool ReadNuoParams(InputFile& in, tag_INDEXINFO& rec, std::string& wizard) {
  uint32_t count = 0;
  if (!ReadValue(in, count) || count > kMaxParams) return false;
  rec.paramCount = static_cast<uint8_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    char block[NuoParamLayout::kSize];
    if (!ReadValue(in, block)) return false;
    tag_INDEXPARAM& param = rec.params[i];
    // As the formula's own name: what fits before the field's NUL, of whole characters.
    SetField(param.name, UpperCase(FieldPrefix(block, sizeof param.name - 1, sizeof param.name)));
    param.type = kParamNumber;
    tag_PARAMRANGE& range = param.number;
    range.minimum = NumberAt(block, NuoParamLayout::kMinimum);
    range.maximum = NumberAt(block, NuoParamLayout::kMaximum);
    range.defaultValue = NumberAt(block, NuoParamLayout::kDefault);
    range.step = NumberAt(block, NuoParamLayout::kStep);
    if (range.step == 0) range.step = 1.0;
    wizard += WizardLine(static_cast<int>(i) + 1, range.minimum, range.maximum);
  }
  return true;
}

// Null when the entry breaks off or is not fit for the catalogue.
std::unique_ptr<OwnedRecord> ReadNuoEntry(InputFile& in, uint16_t group) {
  auto record = std::make_unique<OwnedRecord>();
  tag_INDEXINFO& rec = record->Info();
  rec.type = kTypeIndicator;
  rec.scope = kEveryScope;
  rec.groupId = group;

  char name[kNuoNameSize];
  char password[kNuoPasswordSize];
  if (!ReadValue(in, name) || !ReadValue(in, password)) return nullptr;
  const std::string upper = UpperCase(FieldPrefix(name, kNuoNameSize - 1, kNuoNameSize));
  SetField(rec.name, upper);
  if (upper.size() < sizeof rec.shortcut) SetField(rec.shortcut, upper);
  // The digest is of the bytes as they are: a user types them so.
  const std::string_view plain(password,
                               std::find(password, password + kNuoPasswordSize - 1, '\0'));
  if (!plain.empty()) {
    rec.flags |= kFlagPassword;
    GetMD5String(plain, rec.passwordDigest);
  }

  uint32_t descriptionLength = 0;
  std::string description;
  if (!ReadValue(in, descriptionLength) || descriptionLength > kNuoMaxDescription ||
      !ReadText(in, descriptionLength, description)) {
    return nullptr;
  }
  SetField(rec.description, description);

  std::string wizard, formula, comment;
  uint32_t drawCode = 0;
  if (!ReadNuoParams(in, rec, wizard) || !ReadLongText(in, formula) || !ReadLongText(in, comment) ||
      !ReadValue(in, drawCode) ||
      !record->SetTexts(std::move(formula), std::move(wizard), std::move(comment))) {
    return nullptr;
  }
  rec.drawStyle = kNuoDrawStyles[drawCode & 3];

  // For the output count and names, which go into the record's own buffer. A formula that does not
  // compile is taken as it is, as the editor would take it.
  CFormular compiled(&rec);
  compiled.Compile();
  rec = compiled.m_indexInfo;
  return IsValid(rec) ? std::move(record) : nullptr;
}

enum class NuoReading { kNotNuo, kWhole, kBroken };

NuoReading ReadNuoBody(InputFile& in, const QXGlobalManage& store, Records& records) {
  char magic[kNuoMagic.size()];
  uint32_t version = 0;
  uint8_t unused = 0;
  if (!ReadValue(in, magic) || std::string_view(magic, sizeof magic) != kNuoMagic ||
      !ReadValue(in, version) || version != kNuoVersion || !ReadValue(in, unused)) {
    return NuoReading::kNotNuo;
  }
  // The file ends where no further category name can be read.
  for (char category[kNuoCategorySize]; ReadValue(in, category);) {
    const uint16_t group =
        GroupOf(store, FieldPrefix(category, kNuoCategorySize - 1, kNuoCategorySize - 1));
    for (uint8_t introducer = 0; ReadValue(in, introducer) && introducer != 0;) {
      auto record = ReadNuoEntry(in, group);
      if (!record) return NuoReading::kBroken;
      record->Info().number = static_cast<uint16_t>(records.size());
      records.push_back(std::move(record));
    }
  }
  return NuoReading::kWhole;
}

TransferResult ReadExportBody(InputFile& in, Records& records) {
  const std::string magic = ReadMagic(in);
  if (magic != kExportMagic && magic != kExportMagicV1) return TransferResult::kNotFormulaFile;
  uint32_t count = 0;
  if (!ReadValue(in, count)) return TransferResult::kNotFormulaFile;

  const OutputNames names =
      magic == kExportMagicV1 ? OutputNames::kInFixedPart : OutputNames::kInTable;
  for (uint32_t i = 0; i < count; ++i) {
    auto record = ReadIndexRecord(in, names);
    if (!record) return TransferResult::kNotFormulaFile;
    tag_INDEXINFO& rec = record->Info();
    // A deleted record stays out of the list, and need not be fit for the catalogue.
    tag_INDEXINFO checked = rec;
    checked.flags &= ~kFlagDeleted;
    if (!(rec.flags & kFlagDeleted) && !IsValid(checked)) return TransferResult::kNotFormulaFile;
    rec.number = static_cast<uint16_t>(i);
    rec.flags &= ~kFlagSystem;
    rec.paraSet = nullptr;
    records.push_back(std::move(record));
  }
  return TransferResult::kDone;
}

TransferRead ReadFrom(const std::string& path, const QXGlobalManage& store) {
  TransferRead read;
  const auto container = g_files->Open(path);
  MemoryOutputFile plain;
  if (!container || !DesFileCipher().Decrypt(*container, plain)) {
    read.result = TransferResult::kCannotDecipher;
    return read;
  }

  MemoryInputFile nuo(plain.Content());
  switch (ReadNuoBody(nuo, store, read.records)) {
    case NuoReading::kWhole:
      read.result = TransferResult::kDone;
      break;
    case NuoReading::kBroken:
      read.result = TransferResult::kNotFormulaFile;
      break;
    case NuoReading::kNotNuo: {
      MemoryInputFile body(plain.Content());
      read.result = ReadExportBody(body, read.records);
      break;
    }
  }
  return read;
}

}  // namespace

TransferRead ReadTransferFile(const std::string& path, const QXGlobalManage& store) {
  return ReadFrom(path, store);
}

TransferResult WriteTransferFile(const std::string& path,
                                 const std::vector<TransferEntry>& entries) {
  const auto count =
      std::ranges::count_if(entries, [](const TransferEntry& entry) { return entry.record; });

  MemoryOutputFile body;
  bool written = body.Write(kExportMagic) && WriteValue(body, static_cast<uint32_t>(count));
  for (const TransferEntry& entry : entries) {
    if (!entry.record) continue;
    tag_INDEXINFO rec = *entry.record;
    if (!entry.newPasswordDigest.empty() && !(rec.flags & kFlagPassword)) {
      rec.flags |= kFlagPassword;
      std::memset(rec.passwordDigest, 0, sizeof rec.passwordDigest);
      entry.newPasswordDigest.copy(rec.passwordDigest, sizeof rec.passwordDigest);
    }
    written = written && WriteIndexRecord(body, rec);
  }

  // The new file is written beside the target, under a name that no file of the user's has.
  std::string beside;
  for (int tries = 0; written && tries < kMaxTempNames && beside.empty(); ++tries) {
    const std::string name = path + ".new" + (tries ? std::to_string(tries) : "");
    if (g_files->IsMissing(name)) beside = name;
  }
  if (!written || beside.empty()) return TransferResult::kCannotWrite;

  const CDesEnc cipher = DesFileCipher();
  MemoryInputFile plain(body.Content());
  const TempFile temp(beside);
  written = WriteFileContent(beside, [&](OutputFile& out) { return cipher.Encrypt(plain, out); }) &&
            g_files->Rename(beside, path);
  return written ? TransferResult::kDone : TransferResult::kCannotWrite;
}

tag_INDEXINFO* MergeImportedRecord(QXGlobalManage& store, const tag_INDEXINFO& imported) {
  if (!IsValid(imported)) return nullptr;
  const std::string_view name = FieldText(imported.name);
  tag_INDEXINFO* const replaced = store.FindIndexByName(name);
  if ((replaced && (replaced->flags & kFlagSystem)) || store.GetIndexCount() >= kMaxRecords) {
    return nullptr;
  }

  auto record = std::make_unique<OwnedRecord>();
  tag_INDEXINFO& rec = record->Info();
  rec = imported;
  rec.number = 0;
  rec.paraSet = nullptr;
  // Points the copy to blocks of its own.
  if (!record->SetTexts(std::string(RecordText(imported.formula, imported.formulaLength)),
                        std::string(RecordText(imported.wizard, imported.wizardLength)),
                        std::string(RecordText(imported.comment, imported.commentLength)))) {
    return nullptr;
  }
  std::memcpy(rec.outputNames, imported.outputNames, imported.outputCount * sizeof(OutputName));

  auto set = NewParaSet(rec);
  for (auto& periods : set->slots) {
    for (tag_PARAVALUE& slot : periods) slot.useDefault = 1;
  }

  // The old record goes only once the new one is in: whatever fails before leaves the catalogue as
  // it was. Then the new set finds the new record by its name.
  tag_INDEXINFO* const inserted = store.InsertIndexSorted(std::move(record));
  if (!inserted) return nullptr;
  if (replaced) store.DeleteIndex(replaced->number);
  store.SetParaSet(std::move(set));
  return inserted;
}

}  // namespace tovmir
