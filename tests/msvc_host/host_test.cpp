// A host built for Microsoft's ABI from the public headers alone, as a charting client built with
// that compiler is. It makes calculation objects itself, on the stack, with `new` and `new[]`,
// copies and assigns them, hands them bars through a data host of its own, calculates by text, by
// record and by number, and destroys what it made through the virtual destructors. It runs in a
// folder with the DLL and the example host's system directory, prints each check that fails and
// exits with their count.
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "tovmir/tovmir.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  printf("FAILED: %s\n", what);
  ++g_failures;
}

constexpr uint16_t kMarket = 1;
constexpr uint32_t kCodeExtra = 77;
constexpr int kBarCount = 10;
tag_HISDAT g_bars[kBarCount];  // closes 1, 2, ..., 10

// Serves the daily bars of one security, and counts what it is asked.
class Host : public CDataHost {
 public:
  int requests = 0;

  int TOVMIR_STDCALL GetHisData(uint16_t market, const char* code, uint16_t period,
                                uint32_t codeExtra, tag_HISDAT* buffer, int* count, void* context,
                                tag_INDEXINFO*, int) override {
    ++requests;
    if (market != kMarket || strcmp(code, "600000") != 0 || period != tovmir::kPeriodDay ||
        codeExtra != kCodeExtra || context != this) {
      return 0;
    }
    if (*count > kBarCount) *count = kBarCount;
    memcpy(buffer, g_bars + kBarCount - *count, *count * sizeof(tag_HISDAT));
    return 1;
  }

  int TOVMIR_STDCALL GetStockName(uint16_t, const char*, char* name) override {
    memcpy(name, "HOST", 5);
    return 1;
  }
};

bool Near(const _qxvalue& cell, double expected) {
  const double difference = cell.ToDouble() - expected;
  return cell.IsNumber() && difference < 1e-9 && difference > -1e-9;
}

void MakesAndCopiesObjects() {
  CalcInterface calc;  // the library's constructor runs on the host's memory
  Check(calc.m_period == tovmir::kPeriodDay && calc.m_market == 0 && calc.m_code[0] == 0 &&
            calc.m_pBars == nullptr && calc.m_pDataHost == nullptr &&
            calc.m_pOwnedOutput == nullptr,
        "a new object holds period 7 and nothing else");

  Host host;
  calc.InputData(kMarket, "600000", kCodeExtra, tovmir::kPeriodDay, &host, nullptr, &host, g_bars,
                 kBarCount, nullptr);
  const CalcInterface copy(calc);
  Check(copy.m_market == kMarket && strcmp(copy.m_code, "600000") == 0 &&
            copy.m_codeExtra == kCodeExtra && copy.m_pBars == g_bars &&
            copy.m_barCount == kBarCount && copy.m_pDataHost == &host,
        "the copy constructor copies every field");
  CalcInterface assigned;
  CalcInterface& result = (assigned = calc);
  Check(&result == &assigned && assigned.m_pHostContext == &host &&
            strcmp(assigned.m_code, "600000") == 0,
        "the assignment copies every field and gives its object");

  calc.InputData(kMarket, "1234567890123456789012345678901234", 0, 0, nullptr, nullptr, nullptr,
                 nullptr, 0, nullptr);
  Check(strlen(calc.m_code) == 29, "a longer code is cut to 29 characters");
}

// The bytes in use in the heap of msvcrt.dll, which `new` here and the library's `delete` share.
size_t HeapInUse() {
  _HEAPINFO entry = {};
  size_t used = 0;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
}

// Hides from the compiler what an object is, so that a `delete` of it goes through slot 0 as it
// does in a host that got the object from elsewhere.
template <class T>
T* Opaque(T* object) {
  __asm__ volatile("" : "+r"(object));
  return object;
}

// Calls slot 0 of the object's virtual table as Microsoft's compiler does, and says whether the
// stack pointer came back where it was: the slot must take exactly the one word that was pushed.
template <class T>
__attribute__((noinline)) bool CallSlotZero(T* object, unsigned int flags, void** result) {
  using Slot = void*(__thiscall*)(T*, unsigned int);
  const Slot slot = (*reinterpret_cast<Slot* const*>(object))[0];
  uintptr_t before = 0;
  uintptr_t after = 0;
  __asm__ volatile("movl %%esp, %0" : "=r"(before));
  *result = slot(object, flags);
  __asm__ volatile("movl %%esp, %0" : "=r"(after));
  return before == after;
}

// Each way of ending an object, many times over: slot 0 with each of its flags, and what they free.
// Clang calls slot 0 for `delete` of an object it does not know, but makes of `delete[]` a loop of
// its own; what Microsoft's compiler makes of it, slot 0 with flags 3 on the first object, is
// written out.
void DestroysThroughTheVirtualDestructor() {
  constexpr int kRounds = 2000;
  const size_t before = HeapInUse();
  for (int round = 0; round < kRounds; ++round) {
    void* block = nullptr;
    CalcInterface* const one = new CalcInterface;
    Check(CallSlotZero(one, 1, &block) && block == one, "slot 0 deletes one object");

    CalcInterface* const several = new CalcInterface[3];
    Check(several[2].m_period == tovmir::kPeriodDay, "new[] constructs each object");
    Check(CallSlotZero(several, 3, &block) &&
              block == reinterpret_cast<char*>(several) - sizeof(size_t),
          "slot 0 deletes an array from its count on");

    alignas(CalcInterface) unsigned char place[sizeof(CalcInterface)];
    CalcInterface* const placed = new (place) CalcInterface;
    Check(CallSlotZero(placed, 0, &block) && block == placed, "slot 0 destroys without freeing");

    delete Opaque(new CalcInterface);
    delete Tovmir_NewCalcObject();
    Tovmir_DeleteCalcObject(new CalcInterface);

    _outputdata* out = CalcInterface::CreateOutObject();
    Check(CallSlotZero(&out[1], 0, &block) && block == &out[1],
          "slot 0 of a line destroys it and leaves the array");
    Check(CalcInterface::DestroyOutObject(&out) == 1 && out == nullptr,
          "an output array goes back to the library");
    if (g_failures) return;
  }
  Check(HeapInUse() < before + kRounds * 16, "what slot 0 deletes goes back to the heap");
}

void Calculates() {
  Host host;
  CalcInterface calc;
  // No bars of its own: the library asks the host.
  calc.InputData(kMarket, "600000", kCodeExtra, tovmir::kPeriodDay, &host, nullptr, &host, nullptr,
                 0, nullptr);
  _outputdata* out = CalcInterface::CreateOutObject();
  int lines = 0;
  Check(calc.Calc("A:MA(C,3); B:C*2;", out, &lines) == 1 && lines == 2, "calculates by text");
  Check(host.requests > 0, "asks the data host for the bars");
  Check(strcmp(out[0].name, "A") == 0 && out[0].valueCount == kBarCount &&
            out[0].values[1].IsEmpty() && Near(out[0].values[2], 2) && Near(out[0].values[9], 9) &&
            Near(out[1].values[9], 20),
        "the lines hold the averages and the doubles");

  g_bars[kBarCount - 1].close = 13;
  Check(calc.UpdateCalc("A:MA(C,3); B:C*2;", out, &lines) == 1 && Near(out[0].values[9], 10) &&
            Near(out[1].values[9], 26) && Near(out[0].values[8], 8),
        "an update computes the changed last bar");
  g_bars[kBarCount - 1].close = 10;

  const int macd = CalcInterface::GetIndexNo(const_cast<char*>("MACD"));
  Check(macd > 0 && calc.Calc(macd, out) == 1 && strcmp(out[0].name, "DIF") == 0 &&
            strcmp(out[2].name, "MACD") == 0 && out[2].valueCount == kBarCount,
        "calculates the example host's MACD by number");
  tag_INDEXINFO* const record = CalcInterface::GetIndexInfo(macd);
  Check(record && calc.UpdateCalc(record, out) == 1, "updates it by record");
  Check(calc.Calc("A:NOSUCHWORD;", out, &lines) == 0, "a text that does not compile gives 0");
  Check(CalcInterface::DestroyOutObject(&out) == 1, "destroys the output array");
}

void Answers() {
  Check(CalcInterface::GetSysVersion() == 201, "the version is 201");
  Check(CalcInterface::GetIndexCount() > 0, "the catalogue holds the example host's indicators");
  const int groups = CalcInterface::GetGroupNum(1);
  Check(groups > 0 && CalcInterface::GetGroupID(1, groups - 1) == tovmir::kOtherGroupId &&
            CalcInterface::GetGroupName(1, 0) != nullptr,
        "the groups of the technical indicators");
  Check(CalcInterface::GetIndexInfo(const_cast<char*>("no such one")) == nullptr &&
            CalcInterface::GetIndexCode(-1) == nullptr,
        "an unknown name or number gives null");
}

}  // namespace

int main() {
  for (int i = 0; i < kBarCount; ++i) {
    g_bars[i].year = 2026;
    g_bars[i].month = 3;
    g_bars[i].day = static_cast<uint8_t>(i + 1);
    g_bars[i].open = g_bars[i].high = g_bars[i].low = g_bars[i].close = i + 1;
    g_bars[i].volume = 100;
  }
  MakesAndCopiesObjects();
  if (CalcInterface::Init(1000, "system", "user", 0, 0) != 1) {
    puts("FAILED: Init loads the store");
    return 1;
  }
  Answers();
  Calculates();
  DestroysThroughTheVirtualDestructor();
  CalcInterface::UnInit();
  printf("%s\n", g_failures ? "host failed" : "host ok");
  return g_failures;
}
