// The built-ins of several families, through the real DLL, in full and in an update.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "dll/dll_fixture.h"
#include "tovmir/tovmir.h"

namespace tovmir {
namespace {

constexpr double kNone = -1e300;

std::vector<double> ValuesOf(const _outputdata& line, int count) {
  std::vector<double> values;
  for (int bar = 0; bar < count; ++bar) {
    const _qxvalue& cell = line.values[bar];
    values.push_back(cell.IsEmpty() ? kNone : cell.ToDouble());
  }
  return values;
}

auto AreValues(const std::vector<double>& expected) {
  return testing::Pointwise(testing::DoubleNear(1e-9), expected);
}

TEST_F(DllTest, ComputesTheBuiltInsOfEachFamily) {
  // 9 to 12 February 2024: the last day of the lunar year 4721 and the first three of the next.
  tag_HISDAT bars[4] = {};
  for (int i = 0; i < 4; ++i) {
    bars[i].year = 2024;
    bars[i].month = 2;
    bars[i].day = static_cast<uint8_t>(9 + i);
    bars[i].close = 2.0 * (i + 1);
  }
  const char* text =
      "A:COUNT(C>3,2); B:STD(C,2); D:MOD(C,3); DRAWTEXT(C>5,C,'T'); "
      "F:LMONTH*100+LDAY; G:BARSLAST(C>5);";

  ASSERT_EQ(Init(100), 1);
  void* calc = Call<void*>("NewCalcObject");
  auto* out = Call<_outputdata*>("CreateOutObject");
  int count = 0;
  Call("InputData", calc, 1, "600000", 0, 7, nullptr, nullptr, nullptr, bars, 4, nullptr);
  ASSERT_EQ(Call("Calc2", calc, text, out, &count), 1);
  ASSERT_EQ(count, 6);
  EXPECT_THAT(ValuesOf(out[0], 4), AreValues({0, 1, 2, 2}));
  EXPECT_THAT(ValuesOf(out[1], 4), AreValues({kNone, std::sqrt(2), std::sqrt(2), std::sqrt(2)}));
  EXPECT_THAT(ValuesOf(out[2], 4), AreValues({2, 1, 0, 2}));
  EXPECT_EQ(out[3].drawType, 21);
  EXPECT_THAT(ValuesOf(out[3], 4), AreValues({kNone, kNone, 6, 8}));
  EXPECT_STREQ(out[3].extraValues[2].ToString(), "T");
  EXPECT_TRUE(out[3].extraValues[1].IsEmpty());
  EXPECT_EQ(out[3].extraValues[4].ToDouble(), 0);
  EXPECT_THAT(ValuesOf(out[4], 4), AreValues({1230, 101, 102, 103}));
  EXPECT_THAT(ValuesOf(out[5], 4), AreValues({kNone, kNone, 0, 0}));

  bars[3].close = 3;
  ASSERT_EQ(Call("UpdateCalc2", calc, text, out, &count), 1);
  EXPECT_THAT(ValuesOf(out[0], 4), AreValues({0, 1, 2, 1}));
  EXPECT_NEAR(out[1].values[3].ToDouble(), std::sqrt(4.5), 1e-9);
  EXPECT_EQ(out[2].values[3].ToDouble(), 0);
  EXPECT_TRUE(out[3].values[3].IsEmpty());
  EXPECT_TRUE(out[3].extraValues[3].IsEmpty());
  EXPECT_EQ(out[5].values[3].ToDouble(), 1);

  Call<void>("DeleteCalcObject", calc);
  EXPECT_EQ(Call("DestroyOutObject", &out), 1);
}

// The C runtime takes its zone from a TZ variable of the environment; the clock words do not.
TEST_F(DllTest, TheClockWordsReadTheSystemsLocalTime) {
  TIME_ZONE_INFORMATION zone;
  GetTimeZoneInformation(&zone);
  // TZ counts hours west, as the bias counts minutes; twelve hours from the system's zone.
  const int hours = static_cast<int>(zone.Bias / 60);
  const std::string tz = "TZ=XYZ" + std::to_string(hours >= 0 ? hours - 12 : hours + 12);
  ASSERT_EQ(_putenv(tz.c_str()), 0);
  _tzset();

  ASSERT_EQ(Init(100), 1);
  void* calc = Call<void*>("NewCalcObject");
  auto* out = Call<_outputdata*>("CreateOutObject");
  tag_HISDAT bar = {};
  Call("InputData", calc, 1, "600000", 0, 7, nullptr, nullptr, nullptr, &bar, 1, nullptr);
  int count = 0;
  SYSTEMTIME before;
  SYSTEMTIME after;
  GetLocalTime(&before);
  ASSERT_EQ(Call("Calc2", calc, "CURRENTDATE; CURRENTTIME; CURRENTWEEKDAY;", out, &count), 1);
  GetLocalTime(&after);
  _putenv("TZ=");
  _tzset();

  const auto time = [](const SYSTEMTIME& t) {
    return t.wHour * 10000 + t.wMinute * 100 + t.wSecond;
  };
  // Unless midnight came between the two readings.
  if (time(after) >= time(before)) {
    EXPECT_EQ(out[0].values[0].ToDouble(),
              (before.wYear - 1900) * 10000 + before.wMonth * 100 + before.wDay);
    EXPECT_GE(out[1].values[0].ToDouble(), time(before));
    EXPECT_LE(out[1].values[0].ToDouble(), time(after));
    EXPECT_EQ(out[2].values[0].ToDouble(), before.wDayOfWeek);
  }
  Call<void>("DeleteCalcObject", calc);
  EXPECT_EQ(Call("DestroyOutObject", &out), 1);
}

}  // namespace
}  // namespace tovmir
