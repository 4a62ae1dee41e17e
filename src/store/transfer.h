// The formula files with which users carry formulas from one installation to another: the library's
// own ".idf" files, and the ".nuo" files of another program, which it reads. Both are ciphered
// containers with the store's file key; their plain bodies stay in memory, never on a disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "store/owned_record.h"

namespace tovmir {

class QXGlobalManage;

// What a reading or a writing ended with. The dialogs tell the user of each in their own words.
enum class TransferResult {
  kDone,
  kCannotDecipher,  // missing, not a container of ours, or not readable at all
  kNotFormulaFile,  // deciphered, but not a whole body of either kind: see TransferRead::records
  kCannotWrite,     // the target could not be written; a file that was there is as it was
};

struct TransferRead {
  TransferResult result = TransferResult::kDone;
  // Whatever was read whole before any break, in the file's order. Each is a user record (the
  // system flag cleared) that points to no parameter set, numbered by its place from 0, and that
  // passed the store's checks of a record from a file. A body that breaks off, or whose next
  // record fails those checks, gives kNotFormulaFile with the records before it.
  std::vector<std::unique_ptr<OwnedRecord>> records;
};

// Reads a formula file, of either kind. A ".nuo" file sorts its formulas into categories, which are
// matched by name with the indicator groups of `store` (none: the last group, kOtherGroupId); each
// of its formulas is compiled once, for its output count and names. Throws nothing but
// std::bad_alloc.
TransferRead ReadTransferFile(const std::string& path, const QXGlobalManage& store);

// One formula as it goes into a file: the catalogue's record, whose texts and output names are
// written, and the digest that the file gives it when it has no password of its own (empty: none).
// The digest is GetMD5String of the new password in GBK. The record itself is not changed.
struct TransferEntry {
  const tag_INDEXINFO* record = nullptr;  // entries without one are left out
  std::string newPasswordDigest;          // 32 characters, or empty
};

// Writes an ".idf" file of the current version, ciphered, in one step: on failure a file that was
// there is as it was. kDone or kCannotWrite. Only the target and, for the length of the call, a
// file beside it with ".new" appended are touched.
TransferResult WriteTransferFile(const std::string& path,
                                 const std::vector<TransferEntry>& entries);

// Takes a copy of an imported record into the catalogue, with copies of its texts and output names,
// in place of the user record of the same name if there is one, and with a new parameter set in
// which every slot takes the default. The caller holds the store's lock for writing and has asked
// the user (and for the password of the record replaced, if it has one).
//
// Null, with the catalogue as it was, when the store would not take the record: it fails the
// store's checks of a record, a system record has its name (that one is never replaced), or the
// catalogue has no number left. Otherwise the new record, numbered by the catalogue.
tag_INDEXINFO* MergeImportedRecord(QXGlobalManage& store, const tag_INDEXINFO& imported);

}  // namespace tovmir
