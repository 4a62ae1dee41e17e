// From the indicator files and the parameter file into the catalogue.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "store/global_manage.h"
#include "store/index_codec.h"
#include "store/index_files.h"
#include "store/validation.h"

namespace tovmir {
namespace {

constexpr const char* kTempName = "nut.dat";

constexpr FileMessage kCannotRead = {L"读取系统指标 %s 文件时出现错误：无法读取文件！", L"错误",
                                     MessageIcon::kError, true};
constexpr FileMessage kBadFormat = {L"读取系统指标 %s 文件时出现错误：可能是指标文件格式不正确！",
                                    L"错误", MessageIcon::kError, true};
constexpr FileMessage kNotLatest = {L"读取系统指标 %s 文件时警告：该文件不是最新的文件！", L"警告",
                                    MessageIcon::kWarning, true};
constexpr FileMessage kNoSystemFile = {L"系统指标文件 %s 读取失败！"};

enum class Reading {
  kWhole,
  kFewerThanCounted,  // the count decides nothing, but such a file is worth keeping
  kInPart,
  kUnreadable,
  kWrongMagic,
  kNoCount,
};

using Records = std::vector<std::unique_ptr<OwnedRecord>>;

// Up to `limit` records, or to the end of the file. Says whether they were all that it holds.
bool ReadRecords(InputFile& in, OutputNames names, uint32_t limit, Records& records) {
  bool allValid = true;
  for (uint32_t i = 0; i < limit && in.Remaining() > 0; ++i) {
    auto record = ReadIndexRecord(in, names);
    if (!record) return false;
    if (IsValid(record->Info())) {
      records.push_back(std::move(record));
    } else {
      allValid = false;
    }
  }
  return allValid && in.Remaining() == 0;
}

Reading ParseIndexRecords(InputFile& in, const IndexFile& file, Records& records) {
  const std::string magic = ReadMagic(in);
  const bool isVersion1 = magic == file.MagicStem() + "01";
  if (!isVersion1 && magic != file.MagicStem() + "02") return Reading::kWrongMagic;
  uint32_t count = 0;
  if (!ReadValue(in, count)) return Reading::kNoCount;

  const OutputNames names = isVersion1 ? OutputNames::kInFixedPart : OutputNames::kInTable;
  if (!ReadRecords(in, names, UINT32_MAX, records)) return Reading::kInPart;
  return records.size() < count ? Reading::kFewerThanCounted : Reading::kWhole;
}

// The oldest form has no cipher and no magic.
Reading ReadPlainFile(const std::string& path, Records& records) {
  const auto in = g_files->Open(path);
  uint32_t count = 0;
  if (!in || !ReadValue(*in, count)) return Reading::kUnreadable;
  const bool isWhole = ReadRecords(*in, OutputNames::kInFixedPart, count, records);
  return isWhole && records.size() == count ? Reading::kWhole : Reading::kInPart;
}

// Hands out the names that clashing records and sets take: the name with the mark, then with a
// number after the mark as well, each cut so that it fits, the first that is not taken. A name that
// `isTaken` once found taken must stay so while the object lives: each run of candidates is then
// gone through once, instead of from the start at every clash.
class FreeNames {
 public:
  explicit FreeNames(std::function<bool(const std::string&)> isTaken)
      : m_isTaken(std::move(isTaken)) {}

  std::string For(std::string_view name, const std::string& mark) {
    for (int number = 1;;) {
      // The numbers of one width share the cut of the name, and so the stem of their candidates.
      const size_t width = NumberText(number).size();
      const size_t room = sizeof tag_INDEXINFO::name - 1 - mark.size() - width;
      const std::string stem = std::string(CutText(name, room)) + mark;
      int& untried = m_untried[{stem, width}];
      for (number = std::max(number, untried); NumberText(number).size() == width; ++number) {
        std::string candidate = stem + NumberText(number);
        if (!m_isTaken(candidate)) {
          untried = number;
          return candidate;
        }
      }
      untried = number;
    }
  }

 private:
  static std::string NumberText(int number) { return number == 1 ? "" : std::to_string(number); }

  std::function<bool(const std::string&)> m_isTaken;
  // By stem and width, the first number not yet found taken.
  std::map<std::pair<std::string, size_t>, int> m_untried;
};

class IndexLoader {
 public:
  IndexLoader(QXGlobalManage& store, FileKeeper& keeper) : m_store(store), m_keeper(keeper) {}

  void LoadAll() {
    const std::string paramPath = PathIn(m_store.GetUserDir(), kParamFileName);
    const bool hasAllSets = LoadUserParams(paramPath);
    for (const IndexFile* file : kIndexFiles) {
      if (!LoadIndexFile2(*file)) LoadIndexFileOld(*file);
    }
    KeepUnclaimedSets();
    if (hasAllSets) m_keeper.NoteReadWhole(paramPath);
  }

 private:
  std::string PathOf(const IndexFile& file, const char* name) const {
    return PathIn(m_store.Dir(file.isSystem), name);
  }

  // Says whether the file was read whole.
  bool LoadUserParams(const std::string& path) {
    const auto in = g_files->Open(path);
    if (!in) return false;
    bool allValid = true;
    while (in->Remaining() > 0) {
      auto set = std::make_unique<tag_ParaSet>();
      if (!ReadValue(*in, *set)) return false;
      if (IsValid(*set)) {
        m_store.SetParaSet(std::move(set));
      } else {
        allValid = false;
      }
    }
    return allValid;
  }

  // False when the older generation has to stand in.
  bool LoadIndexFile2(const IndexFile& file) {
    const std::string path = PathOf(file, file.currentName);
    if (g_files->IsMissing(path)) return false;
    Records records;
    Reading reading = ReadContainer(AesFileCipher(), path, file, records);
    if (!Enter(std::move(records), file.isSystem)) reading = Reading::kInPart;

    // Beside a file that is not whole, the older one may be the only good copy.
    if (reading == Reading::kWhole) {
      m_keeper.NoteReadWhole(path);
      m_keeper.NoteReadWhole(PathOf(file, file.oldName));
    }
    Report(reading, file, file.isSystem ? file.currentName : file.oldName);
    return reading == Reading::kWhole || reading == Reading::kFewerThanCounted ||
           reading == Reading::kInPart;
  }

  void LoadIndexFileOld(const IndexFile& file) {
    const std::string path = PathOf(file, file.oldName);
    auto in = g_files->Open(path);
    if (!in && file.isSystem) return kNoSystemFile.Show(file.oldName);
    if (!in && g_files->IsMissing(path)) return;
    const CDesEnc cipher = DesFileCipher();
    const bool isContainer = in && cipher.IsContainer(*in);
    in.reset();

    Records records;
    Reading reading =
        isContainer ? ReadContainer(cipher, path, file, records) : ReadPlainFile(path, records);
    if (!Enter(std::move(records), file.isSystem)) reading = Reading::kInPart;
    if (reading == Reading::kWhole) m_keeper.NoteReadWhole(path);
    Report(reading, file, file.oldName);
  }

  Reading ReadContainer(const FileCipher& cipher, const std::string& path, const IndexFile& file,
                        Records& records) const {
    const DecipheredFile plain(cipher, path, PathIn(m_store.GetSysDir(), kTempName));
    if (!plain.Content()) return Reading::kUnreadable;
    return ParseIndexRecords(*plain.Content(), file, records);
  }

  static void Report(Reading reading, const IndexFile& file, const char* unreadName) {
    if (reading == Reading::kInPart || reading == Reading::kUnreadable) {
      kCannotRead.Show(unreadName);
    }
    if (reading == Reading::kWrongMagic) kNotLatest.Show(file.oldName);
    if (reading == Reading::kNoCount) kBadFormat.Show(file.oldName);
  }

  // False when the catalogue cannot take them all.
  bool Enter(Records records, bool isSystem) {
    std::set<std::string> namesInFile;
    for (const auto& record : records) namesInFile.emplace(record->Info().name);
    // A record that comes later in the file keeps its name too, and with it its parameter values.
    FreeNames freeNames([this, &namesInFile](const std::string& name) {
      return m_store.FindIndexByName(name) || namesInFile.contains(name);
    });

    for (auto& record : records) {
      tag_INDEXINFO& rec = record->Info();
      // The flag decides which file a save puts the record into, and whether into any.
      rec.flags = isSystem ? rec.flags | kFlagSystem : rec.flags & ~kFlagSystem;
      if (m_store.FindIndexByName(rec.name)) Rename(rec, freeNames);
      rec.paraSet = SetFor(rec);
      if (!m_store.InsertIndexSorted(std::move(record))) return false;
    }
    return true;
  }

  void Rename(tag_INDEXINFO& rec, FreeNames& freeNames) {
    const bool isSystem = rec.flags & kFlagSystem;
    const std::string oldName = rec.name;
    SetField(rec.name, freeNames.For(oldName, isSystem ? "#S" : "#U"));
    if (isSystem) return;
    if (auto node = m_displacedSets.extract(oldName)) KeepAs(std::move(node.mapped()), rec.name);
  }

  tag_ParaSet* SetFor(const tag_INDEXINFO& rec) {
    tag_ParaSet* const set = m_store.FindParaSet(rec.name);
    if (set && (rec.flags & kFlagSystem) && !(set->flags & kFlagSystem)) {
      m_displacedSets[rec.name] = m_store.TakeParaSet(rec.name);
    } else if (set && set->paramCount == rec.paramCount) {
      return set;
    }
    return m_store.SetParaSet(NewParaSet(rec));
  }

  void KeepUnclaimedSets() {
    FreeNames freeNames([this](const std::string& name) {
      return m_store.FindIndexByName(name) || m_store.FindParaSet(name);
    });
    for (auto& [name, set] : m_displacedSets) KeepAs(std::move(set), freeNames.For(name, "#U"));
  }

  void KeepAs(std::unique_ptr<tag_ParaSet> set, std::string_view name) {
    SetField(set->name, name);
    m_store.SetParaSet(std::move(set));
  }

  QXGlobalManage& m_store;
  FileKeeper& m_keeper;

  // The sets of user records whose names system records have taken, until their new names are
  // known.
  Catalogue::ParaSets m_displacedSets;
};

}  // namespace

bool QXGlobalManage::LoadAllIndex() {
  FreeAllIndex();
  ClearParaSets();
  try {
    IndexLoader(*this, m_keeper).LoadAll();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace tovmir
