// The plain body of the descriptions file, of either generation, through the store's loading; then
// the editor's tip for each description, and the store must survive a save and a new loading.
//
// The first byte chooses the generation: even the current one (AES), odd the older one (DES).
#include "fuzz_support.h"
#include "store/func_desc.h"
#include "ui/controls/syntax_rules.h"

using namespace tovmir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Split(data, size);
  fuzz::StoreDisk store;
  if (input.choice % 2 == 0) {
    store.Put(fuzz::SysFile("CalcFunc2.des"), Aes(input.body));
  } else {
    store.Put(fuzz::SysFile("CalcFunc.des"), Des(input.body));
  }
  store.Load();
  for (const auto& [name, desc] : g_funcDescMap) {
    for (const WordClass wordClass : {WordClass::kFunction, WordClass::kKeyword}) {
      ui::MakeTip(ui::HoverWord({.text = name, .wordClass = wordClass}));
    }
  }
  fuzz::CheckSavedWhole(store);
  return 0;
}
