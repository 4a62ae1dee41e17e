// Formula text through the compiler, and through Calc and UpdateCalc over a few bar shapes. A text
// with a loop that may run long is compiled only, since the text decides how long its loop runs.
#include "engine/formular.h"
#include "fuzz_support.h"
#include "support/fake_host.h"

using namespace tovmir;

// Two indicators and a user function, for the texts that reach into the store.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::StoreDisk store;
  const StoredIndex macd = {.name = "MACD",
                            .formula = "DIF:EMA(C,12)-EMA(C,26);DEA:EMA(DIF,9);M:(DIF-DEA)*N;",
                            .outputs = {"DIF", "DEA", "M"}};
  const StoredIndex self = {.name = "LOOP", .formula = "R:STKINDI('',0,'LOOP.R',N)+C;"};
  store.Put(fuzz::UserFile("UsrIndex2.ids"),
            Aes(StoredFile("QXINXUSR02", {macd.Bytes(), self.Bytes()})));
  store.Put(fuzz::UserFile("CustFunction.qxf"),
            Des("CUSTFUNC01" + BytesOf<uint32_t>(1) + StoredCustFunction("TWICE", "RETURN K*X;")));
  store.Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MessageLog messages;

  // In the checking mode, as the editor's test compile and the store compile.
  CFormular checked(nullptr, text.c_str());
  checked.Compile();

  if (fuzz::HasLoop(text)) return 0;
  // A text of odd length as the formula of a record with the parameter N, as the host calculates
  // its indicators; one of even length as the host calculates a text.
  const std::unique_ptr<OwnedRecord> record = size % 2 ? MakeRecord(text) : nullptr;
  fuzz::OverBarShapes([&](Chart& chart, bool update) {
    FakeHost host;
    chart.host = &host;
    if (record) {
      update ? chart.Update(record->Info()) : chart.Calc(record->Info());
    } else {
      update ? chart.Update(text) : chart.Calc(text);
    }
    chart.host = nullptr;
  });
  return 0;
}
