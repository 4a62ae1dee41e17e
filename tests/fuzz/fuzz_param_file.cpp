// The parameter file, which has no cipher, beside a user file of three indicators, through the
// store's loading; then each indicator is calculated with the values it was given, and the
// catalogue must survive a save and a new loading.
#include "fuzz_support.h"

using namespace tovmir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StoreDisk store;
  const std::string records[] = {
      StoredIndex{.name = "MA5", .formula = "R:MA(C,N);"}.Bytes(),
      StoredIndex{.name = "KD", .formula = "R:SUM(C,N)/N;S:REF(R,N);", .outputs = {"R", "S"}}
          .Bytes(),
      StoredIndex{.name = "SYS", .formula = "R:C*N;", .flags = 0}.Bytes(),
  };
  store.Put(fuzz::UserFile("UsrIndex2.ids"),
            Aes(StoredFile("QXINXUSR02", {records[0], records[1], records[2]})));
  store.Put(fuzz::SysFile("QxJsIndex2.ids"),
            Aes(StoredFile("QXINXSYS02", {StoredIndex{.name = "SYS"}.Bytes()})));
  store.Put(fuzz::UserFile("UsrParam.prm"), std::string(reinterpret_cast<const char*>(data), size));
  store.Load();
  fuzz::CalculateCatalogue();
  fuzz::CheckSavedWhole(store);
  return 0;
}
