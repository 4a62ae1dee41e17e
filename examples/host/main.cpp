// A console stand-in for a charting client: it hands bars and a formula to Tovmir.dll and prints
// the last values of each output line. Calculate() is the part to copy.
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

#include "bars.h"
#include "console.h"
#include "tovmir/tovmir.h"

namespace {

constexpr const wchar_t* kUsage = L"usage: tovmir_host [FORMULA] [--bars FILE]";
constexpr const wchar_t* kMacd =
    L"DIF:EMA(C,12)-EMA(C,26); DEA:EMA(DIF,9); MACD:2*(DIF-DEA),COLORSTICK;";

// The one security that this host knows.
constexpr uint16_t kMarket = 1;
constexpr const char* kCode = "DEMO";

constexpr int kShownBars = 10;

// Answers the library's questions. Whatever it does not override answers "no data".
class DataHost final : public CDataHost {
 public:
  explicit DataHost(const std::vector<tag_HISDAT>& bars) : m_bars(bars) {}

  int TOVMIR_STDCALL GetHisData(uint16_t, const char* code, uint16_t period, uint32_t,
                                tag_HISDAT* buffer, int* count, void*, tag_INDEXINFO*,
                                int) override {
    if (std::string_view(code) != kCode || period != tovmir::kPeriodDay) return 0;
    *count = std::min(*count, BarCount());
    std::copy(m_bars.end() - *count, m_bars.end(), buffer);
    return 1;
  }

  // The "chart" is the table that this program prints.
  int TOVMIR_STDCALL QueryInfo(int category, int, intptr_t, intptr_t visible, intptr_t first,
                               intptr_t, intptr_t, intptr_t) override {
    if (category != tovmir::QUERY_VIEW) return 0;
    *reinterpret_cast<int*>(visible) = BarCount() - FirstShown();
    *reinterpret_cast<int*>(first) = FirstShown();
    return 1;
  }

  int BarCount() const { return static_cast<int>(m_bars.size()); }
  int FirstShown() const { return std::max(BarCount() - kShownBars, 0); }

 private:
  const std::vector<tag_HISDAT>& m_bars;
};

// In GBK a text has as many bytes as it takes columns on the screen.
std::wstring Column(const std::string& text) {
  constexpr int kWidth = 12;
  return std::wstring(std::max(kWidth - static_cast<int>(text.size()), 1), L' ') + FromGbk(text);
}

std::string Format(const _qxvalue& cell, int precision) {
  if (!cell.IsNumber()) return cell.IsText() ? cell.ToString() : "-";
  std::ostringstream text;
  text << std::fixed << std::setprecision(cell.IsInt() ? 0 : precision) << cell.ToDouble();
  return text.str();
}

void PrintTable(const std::vector<tag_HISDAT>& bars, int firstBar, const _outputdata* lines,
                int lineCount) {
  std::wstring heading = L"date      " + Column("close");
  for (int i = 0; i < lineCount; ++i) heading += Column(lines[i].name);
  PrintLine(heading);

  for (int bar = firstBar; bar < std::ssize(bars); ++bar) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", bars[bar].year, bars[bar].month,
                  bars[bar].day);
    std::wstring row = FromGbk(date) + Column(Format(_qxvalue(bars[bar].close), 2));
    for (int i = 0; i < lineCount; ++i) {
      const int precision = lines[i].precision == 255 ? 3 : lines[i].precision;
      row +=
          Column(Format(bar < lines[i].valueCount ? lines[i].values[bar] : _qxvalue(), precision));
    }
    PrintLine(row);
  }
}

void Calculate(const std::string& formula, std::vector<tag_HISDAT> bars) {
  DataHost host(bars);

  // Once for the process, with the most bars that any chart will have.
  struct Library {
    explicit Library(int maxBars) { Tovmir_Init(maxBars, ".", ".", 0, 0); }
    ~Library() { Tovmir_UnInit(); }
  } const library(host.BarCount());

  // Once for each chart.
  const auto deleteCalc = [](CalcInterface* calc) { Tovmir_DeleteCalcObject(calc); };
  const auto destroyLines = [](_outputdata* lines) { Tovmir_DestroyOutObject(&lines); };
  const std::unique_ptr<CalcInterface, decltype(deleteCalc)> calc(Tovmir_NewCalcObject());
  const std::unique_ptr<_outputdata, decltype(destroyLines)> lines(Tovmir_CreateOutObject());
  if (!calc || !lines) throw UserError{L"out of memory"};

  // Whenever the bars change. On a tick, call Tovmir_UpdateCalc2 with the same arguments instead.
  Tovmir_InputData(calc.get(), kMarket, kCode, 0, tovmir::kPeriodDay,
                   static_cast<CDataHost*>(&host), nullptr, nullptr, bars.data(), host.BarCount(),
                   nullptr);
  int lineCount = 0;
  if (!Tovmir_Calc2(calc.get(), formula.c_str(), lines.get(), &lineCount)) {
    throw UserError{L"the formula does not compile"};
  }
  PrintTable(bars, host.FirstShown(), lines.get(), lineCount);
}

}  // namespace

int wmain(int argc, wchar_t** argv) try {
  const wchar_t* formula = nullptr;
  const wchar_t* barsFile = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    if (argument == L"--bars" && i + 1 < argc && !barsFile) {
      barsFile = argv[++i];
    } else if (!argument.starts_with(L"--") && !formula) {
      formula = argv[i];
    } else {
      PrintError(kUsage);
      return 2;
    }
  }
  Calculate(ToGbk(formula ? formula : kMacd), barsFile ? ReadBars(barsFile) : GenerateBars());
  return 0;
} catch (const UserError& error) {
  PrintError(L"tovmir_host: " + error.message);
  return 1;
}
