// The real DLL calculating a stored formula as a host's chart has it calculated. Unlike
// dll_fixture.h, this brings the library's own headers.
#pragma once

#include <vector>

#include "dll/dll_fixture.h"
#include "support/chart.h"
#include "tovmir/index_info.h"

namespace tovmir {

class DllCalcTest : public DllTest {
 protected:
  // The last value of the first line of formula `number` on bars of these closes and that period;
  // -1 when it was not calculated.
  double Calculate(int number, const Values& closes, int period = kPeriodDay) {
    void* calc = Call<void*>("NewCalcObject");
    auto* out = Call<_outputdata*>("CreateOutObject");
    std::vector<tag_HISDAT> bars = MakeBars(closes);
    Call("InputData", calc, 1, "600000", 0, period, nullptr, nullptr, nullptr, bars.data(),
         static_cast<int>(bars.size()), nullptr);
    const int done = Call("Calc1", calc, number, out);
    const double value = done ? out[0].values[bars.size() - 1].ToDouble() : -1;
    Call("DestroyOutObject", &out);
    Call<void>("DeleteCalcObject", calc);
    return value;
  }
};

}  // namespace tovmir
