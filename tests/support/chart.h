// A host's chart in small: bars, a calculation object and an output array.
#pragma once

#include <gmock/gmock.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/formular.h"
#include "platform/platform.h"
#include "store/owned_record.h"
#include "support/fake_disk.h"
#include "tovmir/calc_interface.h"
#include "tovmir/trade_host.h"

namespace tovmir {

constexpr int kTestCapacity = 500;

// Stands for an empty cell among expected or actual values.
constexpr double kEmpty = std::numeric_limits<double>::lowest();

using Values = std::vector<double>;

inline auto AreValues(const Values& expected) {
  return testing::Pointwise(testing::DoubleNear(1e-9), expected);
}

Values ValuesOf(std::span<const _qxvalue> cells);

// Daily bars with these closes, from day `firstDay` of 2024 on. Each opens at 1, and spans one
// point either side of its close. Its volume is 1, or 0 for kEmpty, so that C/V has gaps there.
std::vector<tag_HISDAT> MakeBars(const Values& closes, int firstDay = 1);

// A named record with one number parameter, N, whose default is 2.
std::unique_ptr<OwnedRecord> MakeRecord(const std::string& formula,
                                        IndexType type = kTypeIndicator);

// Runs each test between Init and UnInit, on an empty disk.
class LibraryTest : public testing::Test {
 protected:
  LibraryTest() { CalcInterface::Init(kTestCapacity, ".", ".", 0, 0); }
  ~LibraryTest() override { CalcInterface::UnInit(); }

  FakeDisk m_disk;
  MessageLog m_messages;
};

class Chart {
 public:
  explicit Chart(const Values& closes = {1, 2, 3}) : bars(MakeBars(closes)) {}
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;
  ~Chart() { CalcInterface::DestroyOutObject(&out); }

  bool Calc(const std::string& text) { return Input().Calc(text.c_str(), out, &lineCount); }
  bool Update(const std::string& text) { return Input().UpdateCalc(text.c_str(), out, &lineCount); }
  bool Calc(tag_INDEXINFO& rec) { return Input().Calc(&rec, out); }
  bool Update(tag_INDEXINFO& rec) { return Input().UpdateCalc(&rec, out); }

  // The calculation object, given the fields below.
  CalcInterface& Input();

  Values Line(int index = 0) const;
  Values LastLine() const { return Line(lineCount - 1); }
  CFormular& Formula() const;

  std::vector<tag_HISDAT> bars;
  bool passesBars = true;  // otherwise the library must ask the host
  uint16_t market = 1;
  std::string code = "600000";
  uint32_t codeExtra = 77;
  uint16_t period = kPeriodDay;
  CDataHost* host = nullptr;
  CTradeHost* tradeHost = nullptr;

  _outputdata* out = CalcInterface::CreateOutObject();
  int lineCount = -1;

 private:
  CalcInterface m_calc;
};

// The last line of the formula, which must compile.
Values Calculate(const std::string& text, const Values& closes = {1, 2, 3});

}  // namespace tovmir
