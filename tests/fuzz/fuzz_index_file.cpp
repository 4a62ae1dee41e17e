// The plain body of an indicator file, of each kind and generation, through the store's loading;
// then each good record is calculated, and the catalogue must survive a save and a new loading.
//
// The first byte chooses the file (its two low bits) and its form (the next two): 0 enciphered
// with AES under the current name, 1 with DES under the older name, 2 the older name as it stands
// (the oldest form, without a cipher), 3 the current name as it stands (a container to decipher).
#include "fuzz_support.h"
#include "store/index_files.h"

using namespace tovmir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Split(data, size);
  const IndexFile& file = *kIndexFiles[input.choice & 3];
  const int form = (input.choice >> 2) & 3;
  const auto path = [&file](const char* name) {
    return file.isSystem ? fuzz::SysFile(name) : fuzz::UserFile(name);
  };

  fuzz::StoreDisk store;
  if (form == 1 || form == 2) store.disk.files.erase(path(file.currentName));
  switch (form) {
    case 0:
      store.Put(path(file.currentName), Aes(input.body));
      break;
    case 1:
      store.Put(path(file.oldName), Des(input.body));
      break;
    case 2:
      store.Put(path(file.oldName), input.body);
      break;
    default:
      store.Put(path(file.currentName), input.body);
      break;
  }
  store.Load();
  fuzz::CalculateCatalogue();
  fuzz::CheckSavedWhole(store);
  return 0;
}
