// The plain body of a formula file, ".idf" or ".nuo" (the body tells which), through the import's
// reading. What was read is written into an ".idf" file, which must read back the same, and taken
// into the catalogue, which then calculates and must survive a save and a new loading.
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "interface/application.h"
#include "store/file_io.h"
#include "store/index_codec.h"
#include "store/transfer.h"

using namespace tovmir;

namespace {

// As a file holds them, numbered by their places.
std::string BytesOf(const std::vector<const tag_INDEXINFO*>& records) {
  MemoryOutputFile out;
  for (size_t i = 0; i < records.size(); ++i) {
    tag_INDEXINFO rec = *records[i];
    rec.number = static_cast<uint16_t>(i);
    if (!WriteIndexRecord(out, rec)) std::abort();
  }
  return out.Content();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StoreDisk store;
  const std::string path = fuzz::UserFile("import.nuo");
  store.Put(path, Des(std::string(reinterpret_cast<const char*>(data), size)));
  store.Load();
  QXGlobalManage& manage = theApp.store;

  const TransferRead read = ReadTransferFile(path, manage);
  std::vector<TransferEntry> entries;
  for (const auto& record : read.records) {
    if (!(record->Info().flags & kFlagDeleted)) entries.push_back({&record->Info(), ""});
  }
  const std::string exported = fuzz::UserFile("export.idf");
  if (WriteTransferFile(exported, entries) == TransferResult::kDone) {
    const TransferRead again = ReadTransferFile(exported, manage);
    std::vector<const tag_INDEXINFO*> written;
    std::vector<const tag_INDEXINFO*> readBack;
    for (const TransferEntry& entry : entries) written.push_back(entry.record);
    for (const auto& record : again.records) readBack.push_back(&record->Info());
    if (again.result != TransferResult::kDone || BytesOf(readBack) != BytesOf(written)) {
      std::fprintf(stderr, "An exported file does not read back what was written\n");
      std::abort();
    }
  }

  {
    const WriteGuard guard(manage.Lock());
    for (const TransferEntry& entry : entries) MergeImportedRecord(manage, *entry.record);
  }
  fuzz::CalculateCatalogue();
  fuzz::CheckSavedWhole(store);
  return 0;
}
