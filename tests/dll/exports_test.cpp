// Calculating through the real DLL.
#include <vector>

#include "dll/dll_fixture.h"
#include "tovmir/tovmir.h"

namespace tovmir {
namespace {

// Windows shows the library's version number, 201, as the file's version 2.0.1.
TEST_F(DllTest, TheFileVersionIsTheLibraryVersion) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(m_dll, path, MAX_PATH), 0u);
  // A file without version information gives size 0, so the vector stays empty and the next
  // assertion ends the test.
  std::vector<char> info(GetFileVersionInfoSizeW(path, nullptr));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
  // Receives a pointer into `info`, so it is valid only while that vector lives, and nothing frees
  // it.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  // 2.0.1 is held as 2 and 0 in the high pair and 1 in the low one: 2 * 100 + 0 * 10 + 1 = 201.
  // This works only while the second and third parts stay below 10.
  const int version = HIWORD(fixed->dwFileVersionMS) * 100 + LOWORD(fixed->dwFileVersionMS) * 10 +
                      HIWORD(fixed->dwFileVersionLS);
  EXPECT_EQ(version, Call("GetSysVersion"));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  wchar_t* name = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\080404B0\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &size));
  EXPECT_STREQ(name, L"Tovmir.dll");
}

TEST_F(DllTest, CalculatesATextAndUpdatesIt) {
  EXPECT_EQ(Call("GetSysVersion"), 201);
  // A refused Init leaves the library uninitialised, so the next one can still succeed; once one
  // has succeeded, another gives 0 until UnInit.
  EXPECT_EQ(Call("Init", 100, ".", nullptr, 0, 0), 0);
  ASSERT_EQ(Init(0), 1);
  EXPECT_EQ(Init(0), 0);
  void* calc = Call<void*>("NewCalcObject");
  void* out = Call<void*>("CreateOutObject");
  // Read before InputData, so this is the new object's own preset.
  EXPECT_EQ(At<uint16_t>(calc, 36), 7);

  tag_HISDAT bars[3] = {};
  for (int i = 0; i < 3; ++i) bars[i].close = 2 * (i + 1);
  ASSERT_EQ(Call("InputData", calc, 1, "600000", 0, 7, nullptr, nullptr, nullptr, bars, 3, nullptr),
            1);

  // The second line is named 均线.
  const char* text = "C; \xBE\xF9\xCF\xDF:MA(C,2),COLORRED,STICK;";
  int count = 0;
  ASSERT_EQ(Call("Calc2", calc, text, out, &count), 1);
  EXPECT_EQ(count, 2);
  // Output records are 68 bytes apart, so this is the second one, the MA line. The offsets below
  // are spelled out as a host without the headers would have them.
  const char* line = static_cast<char*>(out) + 68;
  EXPECT_STREQ(line + 4, "\xBE\xF9\xCF\xDF");
  EXPECT_EQ(At<uint8_t>(line, 20), 6);
  EXPECT_EQ(At<int32_t>(line, 21), 0xFF);
  EXPECT_EQ(At<int32_t>(line, 48), 3);
  // Cells are 9 bytes, a type byte and then an unaligned double. Bar 0 has no two closes to
  // average and is empty; bar 2 starts at 2 * 9 = 18, with its number at 19: (4 + 6) / 2 = 5.
  EXPECT_EQ(At<uint8_t>(At<void*>(line, 56), 0), 0);
  EXPECT_EQ(At<uint8_t>(At<void*>(line, 56), 18), 4);
  EXPECT_EQ(At<double>(At<void*>(line, 56), 19), 5);

  // Changed in place without another InputData: the update must read the caller's array again,
  // giving (4 + 10) / 2 = 7.
  bars[2].close = 10;
  count = 0;
  ASSERT_EQ(Call("UpdateCalc2", calc, text, out, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(At<double>(At<void*>(line, 56), 19), 7);
  EXPECT_EQ(Call("Calc2", calc, "X:MA(C);", out, &count), 0);

  // Takes the address of the pointer, because the call also sets it to null.
  EXPECT_EQ(Call("DestroyOutObject", &out), 1);
  EXPECT_EQ(out, nullptr);
  Call<void>("DeleteCalcObject", calc);
  Call<void>("UnInit");
  EXPECT_EQ(Init(10), 1);
}

int __stdcall ServeBars(void* host, int, const char*, int, int, tag_HISDAT* bars, int* count, void*,
                        void*, int) {
  bars[0] = {};
  bars[0].close = At<double>(host, sizeof(void*));
  *count = 1;
  return 1;
}

// The output array is left to the unloading, as a host may leave it.
TEST_F(DllTest, CalculatesARecordOnTheHostsBars) {
  // The slots left null would crash if called; this formula needs bars alone, from slot 9.
  void* slots[29] = {};
  slots[9] = reinterpret_cast<void*>(&ServeBars);
#pragma pack(push, 1)
  // Laid out like a C++ object, with its table pointer first. Packing keeps `close` right behind
  // that pointer, where ServeBars reads it.
  struct {
    void** table;
    double close;
  } host = {slots, 5};
#pragma pack(pop)

  tag_INDEXINFO rec = {};
  std::strcpy(rec.name, "TEST");
  rec.formula = "R:C*N;";
  rec.paramCount = 1;
  std::strcpy(rec.params[0].name, "N");
  rec.params[0].number.defaultValue = 3;

  ASSERT_EQ(Init(100), 1);
  void* calc = Call<void*>("NewCalcObject");
  auto* out = Call<_outputdata*>("CreateOutObject");
  // With no bars passed, they have to come from the host.
  Call("InputData", calc, 1, "600000", 0, 7, &host, nullptr, nullptr, nullptr, 0, nullptr);
  // The record's default for N applies: 5 * 3 = 15. The update asks the host again and gets 6 * 3
  // = 18.
  ASSERT_EQ(Call("Calc0", calc, &rec, out), 1);
  EXPECT_EQ(At<uint8_t>(&rec, 892), 1);
  EXPECT_EQ(out->values[0].ToDouble(), 15);
  host.close = 6;
  ASSERT_EQ(Call("UpdateCalc0", calc, &rec, out), 1);
  EXPECT_EQ(out->values[0].ToDouble(), 18);
  Call<void>("DeleteCalcObject", calc);
}

// Neither kind of endless loop holds the host's thread: each calculation gives 0, and the next goes
// on as ever.
TEST_F(DllTest, ALoopThatDoesNotEndGivesZero) {
  ASSERT_EQ(Init(100'000), 1);
  void* calc = Call<void*>("NewCalcObject");
  void* out = Call<void*>("CreateOutObject");
  const struct {
    const char* text;
    int barCount;
  } kLoops[] = {{"WHILE 1 DO; R:1;", 3}, {"S:=0; WHILE 1 DO S:=S+C; R:S;", 100'000}};
  // The first loop spins on an empty body; the second adds 100,000 values a round, so each of its
  // rounds costs far more.
  for (const auto& loop : kLoops) {
    std::vector<tag_HISDAT> bars(loop.barCount);
    for (tag_HISDAT& bar : bars) bar.close = 1;
    Call("InputData", calc, 1, "600000", 0, 7, nullptr, nullptr, nullptr, bars.data(),
         loop.barCount, nullptr);
    EXPECT_EQ(Call("UpdateCalc2", calc, loop.text, out, nullptr), 0) << loop.text;
    // The same object must still calculate after the abandoned loop.
    EXPECT_EQ(Call("Calc2", calc, "R:C;", out, nullptr), 1);
  }
  EXPECT_EQ(Call("DestroyOutObject", &out), 1);
  Call<void>("DeleteCalcObject", calc);
}

// Init is not called here, so these calls must cope with a null object even in an uninitialised
// library.
TEST_F(DllTest, ANullObjectGivesZero) {
  tag_INDEXINFO rec = {};
  EXPECT_EQ(Call("InputData", nullptr, 1, "", 0, 7, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            0);
  EXPECT_EQ(Call("Calc0", nullptr, &rec, nullptr), 0);
  EXPECT_EQ(Call("UpdateCalc0", nullptr, &rec, nullptr), 0);
  EXPECT_EQ(Call("Calc1", nullptr, 1, nullptr), 0);
  EXPECT_EQ(Call("UpdateCalc1", nullptr, 1, nullptr), 0);
  EXPECT_EQ(Call("Calc2", nullptr, "C", nullptr, nullptr), 0);
  EXPECT_EQ(Call("UpdateCalc2", nullptr, "C", nullptr, nullptr), 0);
  Call<void>("DeleteCalcObject", nullptr);
}

TEST_F(DllTest, NoExceptionReachesTheHost) {
  // A buffer of this many bars does not fit the address space.
  ASSERT_EQ(Init(50'000'000), 1);
  // At 92 bytes a bar, 50,000,000 bars take 4.6 billion bytes, beyond the 4,294,967,296 that 32
  // bits can address.
  void* calc = Call<void*>("NewCalcObject");
  EXPECT_EQ(Call("Calc2", calc, "C", nullptr, nullptr), 0);
  Call<void>("DeleteCalcObject", calc);
}

TEST_F(DllTest, NeedsOnlyWindowsOwnLibraries) {
  ASSERT_NE(m_dll, nullptr);
  // A module handle is the address where the image is loaded, so the relative addresses in its
  // headers can be added to it directly.
  const auto* base = reinterpret_cast<const char*>(m_dll);
  const auto headers = At<IMAGE_NT_HEADERS>(base, At<IMAGE_DOS_HEADER>(base, 0).e_lfanew);
  const auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
      base + headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
  std::vector<std::string> libraries;
  // A descriptor with a zero name ends the import table. Names are compared with their case but in
  // any order, and an added or dropped library fails the test.
  for (; import->Name; ++import) libraries.push_back(base + import->Name);
  // The dialogs add the system's controls, drawing, input method and common dialogs.
  EXPECT_THAT(libraries,
              testing::UnorderedElementsAre("KERNEL32.dll", "USER32.dll", "msvcrt.dll", "GDI32.dll",
                                            "COMCTL32.DLL", "COMDLG32.DLL", "IMM32.DLL"));
}

}  // namespace
}  // namespace tovmir
