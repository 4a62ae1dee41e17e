// From the catalogue into the indicator files and the parameter file.
#include <algorithm>

#include "store/global_manage.h"
#include "store/index_codec.h"
#include "store/index_files.h"

namespace tovmir {
namespace {

struct SaveMessages {
  FileMessage cannotCreate;
  FileMessage cannotWriteMagic;
  FileMessage cannotWrite;
  FileMessage cannotEncipher;
};

constexpr SaveMessages kSystemMessages = {{L"保存系统指标文件 %s 错误：打开文件失败。"},
                                          {L"保存系统指标文件 %s 错误：写入文件格式不正确。"},
                                          {L"保存系统指标文件 %s 错误：无法写入文件。"},
                                          {L"保存系统指标文件 %s 错误：写入文件失败。", L"错误"}};

constexpr SaveMessages kUserMessages = {{L"保存用户指标文件 %s 错误：打开文件失败。"},
                                        {L"保存用户指标文件 %s 错误：写入文件格式不正确。"},
                                        {L"保存用户指标文件 %s 错误：无法写入文件。"},
                                        {L"保存用户指标文件 %s 错误：写入文件失败。", L"错误"}};

constexpr FileMessage kCannotSaveParams = {L"保存指标参数文件 %s 失败！"};

const IndexFile& FileOf(const tag_INDEXINFO& rec) {
  if (!(rec.flags & kFlagSystem)) return kUserFile;
  if (rec.type == kTypeCondition) return kConditionFile;
  return rec.type == kTypeTradingSystem ? kTradingFile : kIndicatorFile;
}

// Gives what went wrong, if anything did.
const FileMessage* WritePlainFile(const TempFile& plain, const IndexFile& file,
                                  std::vector<tag_INDEXINFO*> records,
                                  const SaveMessages& messages) {
  std::erase_if(records, [&](const tag_INDEXINFO* rec) {
    return (rec->flags & kFlagDeleted) || &FileOf(*rec) != &file;
  });

  const FileMessage* fault = &messages.cannotCreate;
  const auto write = [&](OutputFile& out) {
    fault = &messages.cannotWriteMagic;
    if (!out.Write(file.MagicStem() + "02")) return false;
    fault = &messages.cannotWrite;
    return WriteValue(out, static_cast<uint32_t>(records.size())) &&
           std::ranges::all_of(records, [&](auto* rec) { return WriteIndexRecord(out, *rec); });
  };
  return WriteFileContent(plain.Path(), write) ? nullptr : fault;
}

}  // namespace

bool QXGlobalManage::SaveAll() {
  const bool savedIndexes = SaveIndexFiles();
  return SaveUserParams() && savedIndexes;
}

bool QXGlobalManage::SaveIndexFiles() {
  if (!m_initialized) return false;
  bool saved = true;
  for (const IndexFile* file : kIndexFiles) {
    if (m_sysEditMode || !file->isSystem) saved &= SaveIndexFile(*file);
  }
  return saved;
}

bool QXGlobalManage::SaveIndexFile(const IndexFile& file) {
  const SaveMessages& messages = file.isSystem ? kSystemMessages : kUserMessages;
  const FileMessage* fault = nullptr;
  const char* faultyName = file.oldName;
  {
    // It is gone before a message waits for the user.
    const TempFile plain(PathIn(m_sysDir, file.tempName));
    const auto encipher = [&](const FileCipher& cipher, const char* name) {
      const std::string path = PathIn(Dir(file.isSystem), name);
      if (m_keeper.Encipher(cipher, plain, path) || fault) return;
      fault = &messages.cannotEncipher;
      faultyName = name;
    };

    fault = WritePlainFile(plain, file, SortedIndexes(), messages);
    if (!fault) {
      encipher(AesFileCipher(), file.currentName);
      if (SavesOldFiles()) encipher(DesFileCipher(), file.oldName);
    }
  }
  if (fault) fault->Show(faultyName);
  return !fault;
}

bool QXGlobalManage::SaveUserParams() {
  if (!m_initialized) return false;
  if (AllParaSets().empty()) return true;
  const auto write = [this](OutputFile& out) {
    return std::ranges::all_of(AllParaSets(),
                               [&](const auto& entry) { return WriteValue(out, *entry.second); });
  };
  if (m_keeper.Replace(PathIn(m_userDir, kParamFileName), write)) return true;
  kCannotSaveParams.Show(kParamFileName);
  return false;
}

}  // namespace tovmir
