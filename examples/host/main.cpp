// A console stand-in for a charting client: it hands bars and a formula to Tovmir.dll and prints
// the last values of each output line. Library and Calculate() are the parts to copy.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "bars.h"
#include "console.h"
#include "tovmir/tovmir.h"

namespace {

constexpr const wchar_t* kUsage =
    L"usage: tovmir_host [FORMULA | --indicator NAME] [--bars FILE]\n"
    L"       tovmir_host --list\n"
    L"       tovmir_host --dialog new | --dialog edit NAME | --dialog manager\n"
    L"       tovmir_host --dialog parameters NAME";
constexpr const wchar_t* kMacd =
    L"DIF:EMA(C,12)-EMA(C,26); DEA:EMA(DIF,9); MACD:2*(DIF-DEA),COLORSTICK;";

// The security of the chart, and one more that formulas may read.
constexpr uint16_t kMarket = 1;
constexpr const char* kCode = "DEMO";
constexpr const char* kIndexCode = "INDEX";

constexpr int kShownBars = 10;

struct Options {
  const wchar_t* formula = nullptr;
  const wchar_t* indicator = nullptr;
  const wchar_t* barsFile = nullptr;
  bool list = false;
  // --dialog: one of the library's dialogs, on the indicator named `dialogName` where it needs one.
  const wchar_t* dialog = nullptr;
  const wchar_t* dialogName = nullptr;
};

// Once for the process, with the most bars that any chart will have. The system directory comes
// with the host, and the user directory takes the trader's own work; both lie beside this program.
struct Library {
  explicit Library(int maxBars) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH - 1);
    const std::filesystem::path home = std::filesystem::path(program).parent_path();
    CreateDirectoryW((home / L"user").c_str(), nullptr);
    Tovmir_Init(maxBars, ToGbk(home / L"system").c_str(), ToGbk(home / L"user").c_str(), 0, 0);
  }
  ~Library() { Tovmir_UnInit(); }
};

// Answers the library's questions. Whatever it does not override answers "no data".
class DataHost final : public CDataHost {
 public:
  explicit DataHost(const std::vector<tag_HISDAT>& bars)
      : m_bars(bars), m_indexBars(GenerateIndexBars()) {}

  // The latest bars that fit, of either security.
  int TOVMIR_STDCALL GetHisData(uint16_t, const char* code, uint16_t period, uint32_t,
                                tag_HISDAT* buffer, int* count, void*, tag_INDEXINFO*,
                                int) override {
    const std::string_view name = code;
    if (period != tovmir::kPeriodDay || (name != kCode && name != kIndexCode)) return 0;
    const std::vector<tag_HISDAT>& bars = name == kCode ? m_bars : m_indexBars;
    *count = std::clamp(*count, 0, static_cast<int>(bars.size()));
    std::copy(bars.end() - *count, bars.end(), buffer);
    return 1;
  }

  // Rewrites the other records as one for each own bar: the one of the same day and time, or a
  // record marked missing. Both series are oldest first, and every record begins like a tag_HISDAT
  // up to and including its index.
  int TOVMIR_STDCALL AlignData(const void* own, int ownCount, int ownSize, uint16_t, void* other,
                               int otherCount, int otherSize, uint16_t, int) override {
    const auto* const ownBytes = static_cast<const std::byte*>(own);
    auto* const otherBytes = static_cast<std::byte*>(other);
    const std::vector<std::byte> given(otherBytes, otherBytes + otherCount * otherSize);
    int found = 0;
    for (int i = 0; i < ownCount; ++i) {
      const uint64_t time = TimeOf(ownBytes + i * ownSize);
      while (found < otherCount && TimeOf(&given[found * otherSize]) < time) ++found;
      std::byte* const record = otherBytes + i * otherSize;
      const bool matches = found < otherCount && TimeOf(&given[found * otherSize]) == time;
      if (matches) std::copy_n(&given[found * otherSize], otherSize, record);
      // A record that is found keeps its own flag, which may say that it has no value. A record of
      // 16 bytes, a historical volatility, holds its value where the index would go.
      constexpr int kVolatilityRecordSize = 16;
      RecordHead head;
      std::memcpy(&head, record, sizeof head);
      if (matches) {
        if (otherSize != kVolatilityRecordSize) head.index = static_cast<uint32_t>(found);
      } else {
        head.missing = 1;
      }
      std::memcpy(record, &head, sizeof head);
    }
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
  // The most bars that a calculation may ask for, of either security.
  int MostBars() const { return static_cast<int>(std::max(m_bars.size(), m_indexBars.size())); }

 private:
  // How every record that AlignData lines up begins.
#pragma pack(push, 1)
  struct RecordHead {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint8_t missing;
    uint32_t index;
  };
#pragma pack(pop)

  // A later record has a larger number.
  static uint64_t TimeOf(const std::byte* record) {
    RecordHead head;
    std::memcpy(&head, record, sizeof head);
    uint64_t time = head.year;
    for (const uint8_t part : {head.month, head.day, head.hour, head.minute, head.second}) {
      time = time << 8 | part;
    }
    return time;
  }

  const std::vector<tag_HISDAT>& m_bars;
  const std::vector<tag_HISDAT> m_indexBars;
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

std::string Describe(const tag_INDEXINFO& rec) {
  std::ostringstream text;
  text << "    " << std::left << std::setw(12) << rec.name << ' ' << rec.description;
  for (int i = 0; i < rec.paramCount; ++i) {
    const tag_INDEXPARAM& param = rec.params[i];
    text << (i == 0 ? "  " : " ") << param.name << '=';
    if (param.type == tovmir::kParamText) {
      text << param.defaultText;
    } else {
      text << param.number.defaultValue;
    }
  }
  return text.str();
}

void ListGroup(uint16_t type, int group) {
  const int lastGroup = Tovmir_GetGroupCount(type) - 1;
  bool isFirst = true;
  for (int number = 1; number <= Tovmir_GetIndexCount(); ++number) {
    const tag_INDEXINFO& rec = *Tovmir_GetIndexByNo(number);
    if (rec.flags & (tovmir::kFlagDeleted | tovmir::kFlagHidden)) continue;
    // The last group takes the records whose own is not in the list.
    if (rec.type != type || std::min<int>(rec.groupId, lastGroup) != group) continue;
    if (std::exchange(isFirst, false)) PrintLine(L"  " + FromGbk(Tovmir_GetGroupName(type, group)));
    PrintLine(FromGbk(Describe(rec)));
  }
}

void ListCatalogue() {
  constexpr std::pair<uint16_t, const wchar_t*> kTypes[] = {
      {tovmir::kTypeIndicator, L"技术指标"},
      {tovmir::kTypeCondition, L"条件选股"},
      {tovmir::kTypeTradingSystem, L"交易策略"},
      {tovmir::kTypeColorKLine, L"五彩K线"}};
  const Library library(0);
  for (const auto& [type, title] : kTypes) {
    PrintLine(title);
    for (int group = 0; group < Tovmir_GetGroupCount(type); ++group) ListGroup(type, group);
  }
}

// One of the library's dialogs, as a chart's menu would open it. What the user stores there lands
// in the user directory, and the next run of this program can calculate it by name.
void OpenDialog(const Options& options) {
  const Library library(0);
  const std::wstring_view dialog = options.dialog;
  if (dialog == L"new") {
    Tovmir_PopupCreateDlg(tovmir::kTypeIndicator, "");
    return;
  }
  if (dialog == L"manager") {
    Tovmir_PopupManageDlg();
    return;
  }
  const tag_INDEXINFO* rec = Tovmir_GetIndexByName(ToGbk(options.dialogName).data());
  if (!rec) throw UserError{L"no indicator is named " + std::wstring(options.dialogName)};
  if (dialog == L"edit") {
    Tovmir_PopupEditDlg(rec->number);
  } else {
    Tovmir_PopupParamDlg(rec->number, tovmir::kPeriodDay);
  }
}

// Gives the number of lines. On a tick, call Tovmir_UpdateCalc1 or Tovmir_UpdateCalc2 instead.
int CalculateLines(const Options& options, CalcInterface* calc, _outputdata* lines) {
  if (options.indicator) {
    const tag_INDEXINFO* rec = Tovmir_GetIndexByName(ToGbk(options.indicator).data());
    if (!rec) throw UserError{L"no indicator is named " + std::wstring(options.indicator)};
    if (Tovmir_Calc1(calc, rec->number, lines)) return rec->outputCount;
  } else {
    const std::string formula = ToGbk(options.formula ? options.formula : kMacd);
    int lineCount = 0;
    if (Tovmir_Calc2(calc, formula.c_str(), lines, &lineCount)) return lineCount;
  }
  throw UserError{L"the formula does not compile"};
}

void Calculate(const Options& options) {
  std::vector<tag_HISDAT> bars = options.barsFile ? ReadBars(options.barsFile) : GenerateBars();
  DataHost host(bars);
  const Library library(host.MostBars());

  // Once for each chart.
  const auto deleteCalc = [](CalcInterface* calc) { Tovmir_DeleteCalcObject(calc); };
  const auto destroyLines = [](_outputdata* lines) { Tovmir_DestroyOutObject(&lines); };
  const std::unique_ptr<CalcInterface, decltype(deleteCalc)> calc(Tovmir_NewCalcObject());
  const std::unique_ptr<_outputdata, decltype(destroyLines)> lines(Tovmir_CreateOutObject());
  if (!calc || !lines) throw UserError{L"out of memory"};

  // Whenever the bars change.
  Tovmir_InputData(calc.get(), kMarket, kCode, 0, tovmir::kPeriodDay,
                   static_cast<CDataHost*>(&host), nullptr, nullptr, bars.data(), host.BarCount(),
                   nullptr);
  const int lineCount = CalculateLines(options, calc.get(), lines.get());
  PrintTable(bars, host.FirstShown(), lines.get(), lineCount);
}

std::optional<Options> ParseOptions(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    const bool hasSubject = options.formula || options.indicator;
    if (argument == L"--list" && argc == 2) {
      options.list = true;
    } else if (argument == L"--dialog" && i == 1 && argc == 3 &&
               (std::wstring_view(argv[2]) == L"new" || std::wstring_view(argv[2]) == L"manager")) {
      options.dialog = argv[++i];
    } else if (argument == L"--dialog" && i == 1 && argc == 4 &&
               (std::wstring_view(argv[2]) == L"edit" ||
                std::wstring_view(argv[2]) == L"parameters")) {
      options.dialog = argv[++i];
      options.dialogName = argv[++i];
    } else if (argument == L"--bars" && i + 1 < argc && !options.barsFile) {
      options.barsFile = argv[++i];
    } else if (argument == L"--indicator" && i + 1 < argc && !hasSubject) {
      options.indicator = argv[++i];
    } else if (!argument.starts_with(L"--") && !hasSubject) {
      options.formula = argv[i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int wmain(int argc, wchar_t** argv) try {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    PrintError(kUsage);
    return 2;
  }
  if (options->list) {
    ListCatalogue();
  } else if (options->dialog) {
    OpenDialog(*options);
  } else {
    Calculate(*options);
  }
  return 0;
} catch (const UserError& error) {
  PrintError(L"tovmir_host: " + error.message);
  return 1;
}
