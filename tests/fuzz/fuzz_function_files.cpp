// The plain body of a user-function file, or of a plug-in function's file in the system's or the
// user's folder, through the store's loading; then each user function that loaded is called from a
// formula, and the store must survive a save and a new loading.
//
// The first byte chooses the file: 0 the user functions, 1 a system plug-in function, 2 a user one.
#include "engine/text.h"
#include "fuzz_support.h"
#include "interface/application.h"

using namespace tovmir;

namespace {

void CallEach() {
  for (const CustFunction& entry : theApp.store.CustFunctions()) {
    if (entry.IsDeleted() || fuzz::HasLoop(entry.body)) continue;
    std::string text = "X:\"CUSTOMED@" + std::string(FieldText(entry.info.name)) + "\"(";
    for (uint32_t i = 0; i < std::min<uint32_t>(entry.info.paramCount, 16); ++i) {
      text += i == 0 ? "C" : ",C";
    }
    text += ");";
    fuzz::OverBarShapes(
        [&text](Chart& chart, bool update) { update ? chart.Update(text) : chart.Calc(text); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Input input = fuzz::Split(data, size);
  fuzz::StoreDisk store;
  switch (input.choice % 3) {
    case 0:
      store.Put(fuzz::UserFile("CustFunction.qxf"), Des(input.body));
      break;
    case 1:
      store.Put(fuzz::SysFile("Dll\\MyLib@Twice.des"), Des(input.body));
      break;
    default:
      store.Put(fuzz::UserFile("Dll\\MyLib@Twice.des"), Des(input.body));
      break;
  }
  store.Load();
  CallEach();
  fuzz::CheckSavedWhole(store);
  return 0;
}
