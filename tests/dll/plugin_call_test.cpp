// Functions that users added, and the message box, through the real DLL.
#include <functional>

#include "dll/dll_fixture.h"
#include "support/chart.h"
#include "tovmir/tovmir.h"

namespace tovmir {
namespace {

using testing::ElementsAre;

// Runs formulas through the DLL's exports and checks plug-in calls, a user function that recurses
// without end, and calculations asked for while a message box is open. The fixture stores both
// functions in the user's folder, starts the library and gives it three bars; Calc and Update then
// share one calculation object and one output object. ValuesOf turns an output line into plain
// numbers, with kEmpty for an empty cell.
std::vector<double> ValuesOf(const _outputdata& line) {
  std::vector<double> values;
  for (int bar = 0; bar < line.valueCount; ++bar) {
    const _qxvalue& cell = line.values[bar];
    values.push_back(cell.IsEmpty() ? kEmpty : cell.ToDouble());
  }
  return values;
}

class PlugInCallTest : public DllTest {
 protected:
  PlugInCallTest() {
    // Twice doubles its last argument, a series, into a series.
    std::string twice = StoredDllFunction("MyLib", "Twice", false);
    Put(twice, 10 + 64, "\2\1\3");
    EXPECT_TRUE(g_files->MakeFolder(m_user.Path("Dll")));
    m_user.Write("Dll\\MyLib.dll",
                 ContentOf(HostDirectory() + "\\..\\tests\\user\\Dll\\MyLib.dll"));
    m_user.Write("Dll\\MyLib@Twice.des", Des(twice));
    m_user.Write("CustFunction.qxf",
                 Des(StoredFile("CUSTFUNC01",
                                {StoredCustFunction("F", "S:=\"CUSTOMED@F\"(K+1,X); RETURN S;")})));
    // The files above have to be in place before Init loads them.
    EXPECT_EQ(Init(10), 1);
    Call("InputData", m_calc, 1, "600000", 0, 7, nullptr, nullptr, nullptr, m_bars.data(),
         static_cast<int>(m_bars.size()), nullptr);
  }
  ~PlugInCallTest() override {
    Call("DestroyOutObject", &m_out);
    Call<void>("DeleteCalcObject", m_calc);
    Call<void>("UnInit");
  }

  int Calc(const std::string& text) { return Call("Calc2", m_calc, text.c_str(), m_out, nullptr); }
  int Update(const std::string& text) {
    return Call("UpdateCalc2", m_calc, text.c_str(), m_out, nullptr);
  }

  std::vector<tag_HISDAT> m_bars = MakeBars({1, 2, 3});
  // Member initialisers run before the constructor's body, so both objects exist before Init.
  void* const m_calc = Call<void*>("NewCalcObject");
  _outputdata* m_out = Call<_outputdata*>("CreateOutObject");
};

TEST_F(PlugInCallTest, CallsAPlugInInFullAndInAnUpdate) {
  const std::string text = "A:\"MyLib@Twice\"(C); B:\"MyLib@Twice\"(5);";
  ASSERT_EQ(Calc(text), 1);
  EXPECT_THAT(ValuesOf(m_out[0]), AreValues({2, 4, 6}));
  EXPECT_THAT(ValuesOf(m_out[1]), AreValues({10, 10, 10}));
  // Changed in place with no new InputData: the library reads the caller's array, so the update
  // gives 4*2=8 on the last bar.
  m_bars.back().close = 4;
  ASSERT_EQ(Update(text), 1);
  EXPECT_THAT(ValuesOf(m_out[0]), AreValues({2, 4, 8}));
}

// A host's thread, of which the host has used a quarter.
DWORD WINAPI OnHostThread(void* work) {
  volatile char hostFrames[1 << 18] = {};
  (*static_cast<std::function<void()>*>(work))();
  return hostFrames[0];
}

TEST_F(PlugInCallTest, AUserFunctionThatCallsItselfLeavesTheStackWhole) {
  std::function<void()> work = [&] {
    ASSERT_EQ(Calc("A:\"CUSTOMED@F\"(1,C); B:C;"), 1);
    EXPECT_THAT(ValuesOf(m_out[0]), AreValues(Values(3, kEmpty)));
    EXPECT_THAT(ValuesOf(m_out[1]), AreValues({1, 2, 3}));
  };
  // The flag makes the 1 MB the reserved size, so the recursion has to end within what
  // OnHostThread's 256 KB leaves.
  const HANDLE thread = CreateThread(nullptr, 1 << 20, OnHostThread, &work,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(code, 0u);
}

TEST_F(PlugInCallTest, NoCalculationRunsOnTheThreadOfAnOpenBox) {
  const std::string text = WideToGbk(L"X:=MESSAGEBOX(1,'标题','正文'); A:X+C;");
  auto* other = Call<_outputdata*>("CreateOutObject");
  // Answers the box with "no", after asking for two calculations from within it.
  const BoxCloser closer(
      IDNO, [&] { return Update(text) * 10 + Call("Calc2", m_calc, "A:C;", other, nullptr); });
  ASSERT_EQ(Calc(text), 1);
  // IDNO is 7, so X is 7 and A is 7+1, 7+2 and 7+3.
  EXPECT_THAT(ValuesOf(m_out[0]), AreValues({8, 9, 10}));
  // The 0 shows that both calls from within the box were refused: an update that ran would add 10,
  // a Calc2 that ran 1.
  EXPECT_THAT(closer.Boxes(), ElementsAre(L"标题: 正文 0"));
  EXPECT_EQ(Call("Calc2", m_calc, "A:C;", other, nullptr), 1);
  Call("DestroyOutObject", &other);
}

}  // namespace
}  // namespace tovmir
