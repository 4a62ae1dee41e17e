// How fast the library calculates beside two indicator libraries in C that a host could embed
// instead (where the build has them) and beside plain loops that do the library's own work, and how
// much it holds. Before timing, every line of the library is checked against the plain loops.
// Google Benchmark's table goes to stderr; stdout gets a summary in ns a bar, then `peer ROW RATIO`
// (Calc on 5,000 bars, compiling included, to the faster peer), `peers geomean`, `peers worst`,
// `tick worst` (UpdateCalc after a change of the last bar, to a memcpy of the bars and of the
// output cells), `growth worst` (Calc's time for each bar at 100,000 bars to that at 5,000) and
// `ratio memory` (the heap that one more output array holds after a calculation on 5,000 bars, to
// the size of those bars). `--quick` runs every benchmark once and briefly, for a smoke test; its
// figures are rough.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/formular.h"
#include "interface/application.h"
#include "peers.h"
#include "plain_loops.h"
#include "store/owned_record.h"
#include "tovmir/calc_interface.h"

// Every byte that the heap has handed out and not yet taken back, by its usable size.
namespace {
std::atomic<int64_t> g_heapBytes = 0;

void* Counted(void* block) {
  if (!block) throw std::bad_alloc();
  g_heapBytes += static_cast<int64_t>(malloc_usable_size(block));
  return block;
}

void Uncounted(void* block) noexcept {
  if (!block) return;
  g_heapBytes -= static_cast<int64_t>(malloc_usable_size(block));
  free(block);
}
}  // namespace

void* operator new(size_t size) { return Counted(malloc(std::max<size_t>(size, 1))); }
void* operator new[](size_t size) { return Counted(malloc(std::max<size_t>(size, 1))); }
// aligned_alloc wants a size that is a multiple of the alignment.
void* operator new(size_t size, std::align_val_t align) {
  const size_t alignment = static_cast<size_t>(align);
  return Counted(aligned_alloc(
      alignment, (std::max<size_t>(size, 1) + alignment - 1) / alignment * alignment));
}
void* operator new[](size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* block) noexcept { Uncounted(block); }
void operator delete[](void* block) noexcept { Uncounted(block); }
void operator delete(void* block, size_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t) noexcept { Uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Uncounted(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { Uncounted(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { Uncounted(block); }

namespace {

using plain::Series;
using Bars = std::vector<tag_HISDAT>;

constexpr int kCapacity = 100'000;
constexpr int kShort = 5'000;
constexpr int kLong = 100'000;
constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "calc_bench: %s\n", what.c_str());
  std::exit(2);
}

// A random walk, the same on every run. `falling` gives highs that fall by a cent a bar.
Bars MakeBars(int count, unsigned seed = 1, bool falling = false) {
  Bars bars(count);
  uint64_t state = seed * 0x9E3779B97F4A7C15u + 1;
  const auto next = [&state] {  // in [0, 1)
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  double close = 20;
  for (int i = 0; i < count; ++i) {
    tag_HISDAT& bar = bars[i];
    bar.year = static_cast<uint16_t>(1990 + i / 250);
    bar.month = static_cast<uint8_t>(1 + i / 21 % 12);
    bar.day = static_cast<uint8_t>(1 + i % 21);
    bar.open = close;
    close = std::max(1.0, close * (1 + (next() - 0.5) * 0.04));
    bar.close = close;
    bar.high = falling ? 2000 - 0.01 * i : std::max(bar.open, close) * (1 + next() * 0.01);
    bar.low = std::min(bar.open, close) * (1 - next() * 0.01);
    bar.volume = 1e6 * (1 + next());
    bar.amount = bar.volume * close;
  }
  return bars;
}

// The series of one formula's plain loops; `lines` are its output lines in order.
struct Work {
  std::vector<Series> s = std::vector<Series>(16);
  std::vector<const Series*> lines;
};

using PlainRun = void (*)(std::span<const tag_HISDAT>, Work&);

struct Indicator {
  const char* name;
  const char* text;
  PlainRun plain;
  bool falling = false;  // on highs that fall on every bar
  // Where the peers' first line has the definition of the first line here: the factor from this
  // one's values to theirs. 0 where the definitions differ.
  double peerFactor = 0;
};

void PlainMacd(std::span<const tag_HISDAT> bars, Work& w) {
  Series* s = w.s.data();
  Series &close = s[0], &fast = s[1], &slow = s[2], &dif = s[3], &dea = s[4], &gap = s[5],
         &macd = s[6];
  plain::Field(bars, &tag_HISDAT::close, close);
  plain::Ema(close, 12, fast);
  plain::Ema(close, 26, slow);
  plain::Subtract(fast, slow, dif);
  plain::Ema(dif, 9, dea);
  plain::Subtract(dif, dea, gap);
  plain::Times(2, gap, macd);
  w.lines = {&dif, &dea, &macd};
}

void PlainKdj(std::span<const tag_HISDAT> bars, Work& w) {
  Series* s = w.s.data();
  Series &close = s[0], &low = s[1], &high = s[2], &llv = s[3], &above = s[4], &hhv = s[5],
         &llv2 = s[6], &range = s[7], &share = s[8], &rsv = s[9], &k = s[10], &d = s[11],
         &k3 = s[12], &d2 = s[13], &j = s[14];
  plain::Field(bars, &tag_HISDAT::close, close);
  plain::Field(bars, &tag_HISDAT::low, low);
  plain::Llv(low, 9, llv);
  plain::Subtract(close, llv, above);
  plain::Field(bars, &tag_HISDAT::high, high);
  plain::Hhv(high, 9, hhv);
  plain::Llv(low, 9, llv2);
  plain::Subtract(hhv, llv2, range);
  plain::Divide(above, range, share);
  plain::Times(100, share, rsv);
  plain::Sma(rsv, 3, 1, k);
  plain::Sma(k, 3, 1, d);
  plain::Times(3, k, k3);
  plain::Times(2, d, d2);
  plain::Subtract(k3, d2, j);
  w.lines = {&k, &d, &j};
}

void PlainBoll(std::span<const tag_HISDAT> bars, Work& w) {
  Series* s = w.s.data();
  Series &close = s[0], &mid = s[1], &std1 = s[2], &width1 = s[3], &upper = s[4], &std2 = s[5],
         &width2 = s[6], &lower = s[7];
  plain::Field(bars, &tag_HISDAT::close, close);
  plain::Ma(close, 20, mid);
  plain::Std(close, 20, std1);
  plain::Times(2, std1, width1);
  plain::Add(mid, width1, upper);
  plain::Std(close, 20, std2);
  plain::Times(2, std2, width2);
  plain::Subtract(mid, width2, lower);
  w.lines = {&mid, &upper, &lower};
}

void PlainHhv60(std::span<const tag_HISDAT> bars, Work& w) {
  plain::Field(bars, &tag_HISDAT::high, w.s[0]);
  plain::Hhv(w.s[0], 60, w.s[1]);
  w.lines = {&w.s[1]};
}

// The change from the bar before is formed twice, as the formula names it twice.
void PlainRsi(std::span<const tag_HISDAT> bars, Work& w) {
  Series* s = w.s.data();
  Series &close = s[0], &before = s[1], &change = s[2], &gain = s[3], &gains = s[4],
         &change2 = s[5], &size = s[6], &sizes = s[7], &share = s[8], &rsi = s[9];
  plain::Field(bars, &tag_HISDAT::close, close);
  plain::Ref(close, 1, before);
  plain::Subtract(close, before, change);
  plain::Max(change, 0, gain);
  plain::Sma(gain, 14, 1, gains);
  plain::Subtract(close, before, change2);
  plain::Abs(change2, size);
  plain::Sma(size, 14, 1, sizes);
  plain::Divide(gains, sizes, share);
  plain::Times(100, share, rsi);
  w.lines = {&rsi};
}

void PlainMa20(std::span<const tag_HISDAT> bars, Work& w) {
  plain::Field(bars, &tag_HISDAT::close, w.s[0]);
  plain::Ma(w.s[0], 20, w.s[1]);
  w.lines = {&w.s[1]};
}

void PlainStd20(std::span<const tag_HISDAT> bars, Work& w) {
  plain::Field(bars, &tag_HISDAT::close, w.s[0]);
  plain::Std(w.s[0], 20, w.s[1]);
  w.lines = {&w.s[1]};
}

void PlainSmoothed(std::span<const tag_HISDAT> bars, Work& w) {
  plain::Field(bars, &tag_HISDAT::close, w.s[0]);
  plain::Smoothed(w.s[0], w.s[1]);
  w.lines = {&w.s[1]};
}

// The rows that the peers also compute. STD's factor: the peers' deviation is the population's.
const Indicator kRows[] = {
    {"MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;",
     PlainMacd},
    {"BOLL", "BOLL:MA(CLOSE,20); UB:BOLL+2*STD(CLOSE,20); LB:BOLL-2*STD(CLOSE,20);", PlainBoll},
    {"KDJ",
     "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100; K:SMA(RSV,3,1); D:SMA(K,3,1); "
     "J:3*K-2*D;",
     PlainKdj},
    {"HHV", "H60:HHV(H,60);", PlainHhv60, true, 1},
    {"RSI", "LC:=REF(CLOSE,1); RSI:SMA(MAX(CLOSE-LC,0),14,1)/SMA(ABS(CLOSE-LC),14,1)*100;",
     PlainRsi},
    {"MA", "MA20:MA(CLOSE,20);", PlainMa20, false, 1},
    {"STD", "STD20:STD(CLOSE,20);", PlainStd20, false, std::sqrt(19.0 / 20)},
};
// A line that reads its own earlier bars, evaluated bar by bar.
const Indicator kSmoothed = {"SMOOTHED", "X:IF(BARPOS=0,C,REF(X,1)*0.9+C*0.1);", PlainSmoothed};
// The rows whose memory is measured.
const Indicator* const kMemoryRows[] = {&kRows[0], &kRows[1], &kRows[2]};

// One chart of the host: a calculation object and its output array.
class Chart {
 public:
  Chart() : m_out(CalcInterface::CreateOutObject()) {
    if (!m_out) Fail("no output array");
  }
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;
  ~Chart() { CalcInterface::DestroyOutObject(&m_out); }

  void Input(Bars& bars, const char* code = "600000") {
    m_calc.InputData(1, code, 0, tovmir::kPeriodDay, nullptr, nullptr, nullptr, bars.data(),
                     static_cast<int>(bars.size()), nullptr);
  }
  bool Calc(const char* text) { return m_calc.Calc(text, m_out, &m_lines); }
  bool Update(const char* text) { return m_calc.UpdateCalc(text, m_out, &m_lines); }

  int Lines() const { return m_lines; }
  const _outputdata& Line(int i) const { return m_out[i]; }
  const tovmir::CFormular& Formula() const { return tovmir::g_outputFormularMap.FormulaOf(m_out); }

 private:
  CalcInterface m_calc;
  _outputdata* m_out;
  int m_lines = 0;
};

// A tick of the host: the last bar moves by up to three tenths of a per cent from `original`, its
// high, low and close together, and differently at each of seven ticks in turn.
void Tick(Bars& bars, const tag_HISDAT& original, int tick) {
  const double move = 1 + 0.001 * (tick % 7 - 3);
  tag_HISDAT& last = bars.back();
  last.high = original.high * move;
  last.low = original.low * move;
  last.close = original.close * move;
}

// The difference of two values, relative to the larger of them and 1 (so that below 1 it is the
// absolute difference); empty against empty is none, empty against a number is infinite.
double Difference(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return std::isnan(a) && std::isnan(b) ? 0 : std::numeric_limits<double>::infinity();
  }
  return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1.0});
}

// The loops repeat the library's arithmetic in its order, so that its values must be theirs but for
// rounding.
constexpr double kLargestDifference = 1e-12;

// Fails at the first bar of a line that differs by more than kLargestDifference; returns the
// largest difference.
double Compare(const Indicator& indicator, const Chart& chart, const Work& work,
               const std::string& what) {
  const std::string row = std::string(indicator.name) + " (" + what + ")";
  if (chart.Lines() != std::ssize(work.lines)) Fail(row + ": line count");
  double largest = 0;
  for (int i = 0; i < chart.Lines(); ++i) {
    const _outputdata& line = chart.Line(i);
    const Series& expected = *work.lines[i];
    if (line.valueCount != std::ssize(expected)) Fail(row + ": bar count");
    for (int bar = 0; bar < line.valueCount; ++bar) {
      const _qxvalue& cell = line.values[bar];
      const double actual = cell.IsNumber() ? cell.ToDouble() : kEmpty;
      const double difference = Difference(actual, expected[bar]);
      if (difference > kLargestDifference) {
        char values[80];
        std::snprintf(values, sizeof values, ": library %.17g, plain %.17g", actual, expected[bar]);
        Fail(row + " line " + std::to_string(i) + " bar " + std::to_string(bar) + values);
      }
      largest = std::max(largest, difference);
    }
  }
  return largest;
}

// The library's lines must be the plain loops' within kLargestDifference, empty bars included,
// after a Calc and after ticks, which must take the road of one bar.
double CheckAgainstPlain(const Indicator& indicator, int barCount) {
  Bars bars = MakeBars(barCount, 7, indicator.falling);
  Chart chart;
  chart.Input(bars);
  if (!chart.Calc(indicator.text)) Fail(std::string(indicator.name) + " does not calculate");
  Work work;
  indicator.plain(bars, work);
  const std::string size = std::to_string(barCount) + " bars";
  double largest = Compare(indicator, chart, work, "Calc, " + size);
  const tag_HISDAT original = bars.back();
  for (const int tick : {0, 6}) {
    Tick(bars, original, tick);
    chart.Input(bars);
    if (!chart.Update(indicator.text) || !chart.Formula().m_bIncremental) {
      Fail(std::string(indicator.name) + ": a tick recomputed every bar");
    }
    indicator.plain(bars, work);
    largest = std::max(largest, Compare(indicator, chart, work, "tick, " + size));
  }
  return largest;
}

peers::Prices PricesOf(const Bars& bars) {
  peers::Prices prices;
  for (const tag_HISDAT& bar : bars) {
    prices.high.push_back(bar.high);
    prices.low.push_back(bar.low);
    prices.close.push_back(bar.close);
  }
  return prices;
}

// A peer's call must fill its lines to the last bar. Where its first line has the definition of the
// row's first line, it must also agree with the plain loops, though not in the order of arithmetic.
void CheckPeer(const Indicator& indicator, peers::Library library, int barCount) {
  const peers::Call call = peers::CallFor(library, indicator.name);
  if (!call) return;
  const std::string row = std::string(peers::NameOf(library)) + " " + indicator.name;
  const Bars bars = MakeBars(barCount, 7, indicator.falling);
  peers::Lines lines(peers::kMostLines, Series(barCount, kEmpty));
  const int written = call(PricesOf(bars), lines);
  if (written <= 0 || written > barCount) Fail(row + ": the call failed");
  if (!std::isfinite(lines[0][written - 1])) Fail(row + ": the last bar has no number");
  if (indicator.peerFactor == 0) return;
  Work work;
  indicator.plain(bars, work);
  const Series& expected = *work.lines[0];
  for (int k = 0; k < written; ++k) {
    const int bar = barCount - written + k;
    if (Difference(lines[0][k], expected[bar] * indicator.peerFactor) > 1e-9) {
      Fail(row + " bar " + std::to_string(bar) + ": the peer does not agree");
    }
  }
}

void BM_Calc(benchmark::State& state, const Indicator* indicator, int barCount) {
  Bars bars = MakeBars(barCount, 1, indicator->falling);
  Chart chart;
  chart.Input(bars);
  for (auto _ : state) {
    if (!chart.Calc(indicator->text)) state.SkipWithError("Calc failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * barCount);
}

void BM_Plain(benchmark::State& state, const Indicator* indicator, int barCount) {
  const Bars bars = MakeBars(barCount, 1, indicator->falling);
  Work work;
  for (auto _ : state) {
    indicator->plain(bars, work);
    benchmark::DoNotOptimize(work.lines.back()->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * barCount);
}

void BM_Peer(benchmark::State& state, peers::Call call, const Indicator* indicator, int barCount) {
  const peers::Prices prices = PricesOf(MakeBars(barCount, 1, indicator->falling));
  peers::Lines lines(peers::kMostLines, Series(barCount));
  for (auto _ : state) {
    if (call(prices, lines) <= 0) state.SkipWithError("the peer's call failed");
    benchmark::DoNotOptimize(lines[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * barCount);
}

// The last bar changes, and UpdateCalc follows, as a host calls it on each tick.
void BM_Tick(benchmark::State& state, const Indicator* indicator, int barCount) {
  Bars bars = MakeBars(barCount, 1, indicator->falling);
  Chart chart;
  chart.Input(bars);
  if (!chart.Calc(indicator->text)) state.SkipWithError("Calc failed");
  const tag_HISDAT original = bars.back();
  int tick = 0;
  for (auto _ : state) {
    Tick(bars, original, tick++);
    chart.Input(bars);
    if (!chart.Update(indicator->text)) state.SkipWithError("UpdateCalc failed");
    benchmark::ClobberMemory();
  }
}

// What a tick cannot avoid: the bars into the formula's buffer, and each line's cells to the host.
void BM_Memcpy(benchmark::State& state, const Indicator* indicator, int barCount) {
  Bars bars = MakeBars(barCount, 1, indicator->falling);
  Chart chart;
  chart.Input(bars);
  if (!chart.Calc(indicator->text)) state.SkipWithError("Calc failed");
  const size_t barBytes = bars.size() * sizeof(tag_HISDAT);
  const size_t cellBytes = static_cast<size_t>(chart.Lines()) * bars.size() * sizeof(_qxvalue);
  std::vector<char> cells(cellBytes, 1);
  std::vector<char> barCopy(barBytes);
  std::vector<char> cellCopy(cellBytes);
  for (auto _ : state) {
    std::memcpy(barCopy.data(), bars.data(), barBytes);
    std::memcpy(cellCopy.data(), cells.data(), cellBytes);
    benchmark::ClobberMemory();
  }
}

// A screen over 5,000 securities of 250 bars, one calculation object for all.
void BM_Screen(benchmark::State& state) {
  constexpr int kSecurities = 5'000;
  constexpr int kSeries = 64;  // distinct histories, shared round the securities
  std::vector<Bars> histories;
  for (int i = 0; i < kSeries; ++i) histories.push_back(MakeBars(250, 100 + i));
  std::vector<std::string> codes;
  for (int i = 0; i < kSecurities; ++i) codes.push_back(std::to_string(600000 + i));
  const char* text = "XG:CROSS(MA(CLOSE,5),MA(CLOSE,20)) AND VOL>MA(VOL,5);";
  Chart chart;
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kSecurities; ++i) {
      chart.Input(histories[i % kSeries], codes[i].c_str());
      if (!chart.Calc(text)) state.SkipWithError("Calc failed");
      hits += chart.Line(0).values[249].ToBool();
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kSecurities);
}

struct Folders {
  std::string sys;
  std::string user;
};

// Writes `count` user indicators with the store's own saver.
Folders MakeStore(int count) {
  char pattern[] = "/tmp/calc_bench.XXXXXX";
  if (!mkdtemp(pattern)) Fail("no temporary folder");
  const Folders folders = {std::string(pattern) + "/sys", std::string(pattern) + "/user"};
  std::filesystem::create_directories(folders.sys);
  std::filesystem::create_directories(folders.user);

  CalcInterface::Init(kCapacity, folders.sys.c_str(), folders.user.c_str(), 1, 0);
  tovmir::QXGlobalManage& store = tovmir::theApp.store;
  for (int i = 0; i < count; ++i) {
    auto record = std::make_unique<tovmir::OwnedRecord>();
    const std::string formula = "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG); DEA:EMA(DIF," +
                                std::to_string(2 + i % 20) + "); MACD:(DIF-DEA)*2,COLORSTICK;";
    if (!record->SetTexts(formula, "", "")) Fail("a record");
    tag_INDEXINFO& rec = record->Info();
    std::snprintf(rec.name, sizeof rec.name, "B%04d", i);
    rec.type = tovmir::kTypeIndicator;
    rec.paramCount = 2;
    std::snprintf(rec.params[0].name, sizeof rec.params[0].name, "SHORT");
    rec.params[0].number.defaultValue = 12;
    std::snprintf(rec.params[1].name, sizeof rec.params[1].name, "LONG");
    rec.params[1].number.defaultValue = 26;
    tag_INDEXINFO* inserted = store.InsertIndexSorted(std::move(record));
    if (!inserted) Fail("the store took no record");
    store.SetParaSet(tovmir::NewParaSet(*inserted));
  }
  if (!store.SaveAll()) Fail("the store was not saved");
  CalcInterface::UnInit();
  return folders;
}

void BM_Init(benchmark::State& state, const Folders* folders) {
  for (auto _ : state) {
    CalcInterface::UnInit();
    if (!CalcInterface::Init(kCapacity, folders->sys.c_str(), folders->user.c_str(), 0, 0)) {
      state.SkipWithError("Init loaded nothing");
    }
  }
  if (CalcInterface::GetIndexCount() != 2'000) state.SkipWithError("not all indicators loaded");
}

// The heap that one more chart holds after a calculation, to the size of its bars; the larger of
// the figures after one Calc and after a second Calc and an UpdateCalc.
double MemoryRatio(const Indicator& indicator) {
  Bars bars = MakeBars(kShort);
  Chart first;
  first.Input(bars);
  first.Calc(indicator.text);
  first.Calc(indicator.text);
  const int64_t before = g_heapBytes;
  int64_t held = 0;
  {
    Chart another;
    another.Input(bars);
    if (!another.Calc(indicator.text)) Fail("Calc failed");
    held = g_heapBytes - before;
    another.Calc(indicator.text);
    another.Update(indicator.text);
    held = std::max(held, g_heapBytes - before);
  }
  return static_cast<double>(held) / (kShort * sizeof(tag_HISDAT));
}

// Keeps each benchmark's time per iteration, in seconds: the median of its repetitions when it has
// several. Google Benchmark's own table goes to standard error, the summary to standard output.
class Recorder : public benchmark::ConsoleReporter {
 public:
  // Without colours, so that the table may be copied as it is.
  Recorder() : ConsoleReporter(OO_Tabular) { SetOutputStream(&std::cerr); }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const std::string name = run.run_name.str();
      const double time =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Iteration && !medians.contains(name)) {
        times[name] = time;
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = time;
        medians.insert(name);
      }
    }
  }

  double Time(const std::string& name) const {
    const auto found = times.find(name);
    return found == times.end() ? kEmpty : found->second;
  }

  std::map<std::string, double> times;
  std::set<std::string> medians;
};

// A figure of a benchmark that a filter left out, or of a peer that a build lacks, stays unknown.
double Worst(double a, double b) {
  return std::isnan(a) || std::isnan(b) ? kEmpty : std::max(a, b);
}

std::string Name(const char* what, const Indicator& indicator, int barCount) {
  return std::string(what) + "/" + indicator.name + "/" + std::to_string(barCount);
}

void Register(const Folders& folders) {
  const auto add = [](const std::string& name, auto&& run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMicrosecond);
  };
  for (const int barCount : {kShort, kLong}) {
    for (const Indicator& indicator : kRows) {
      const Indicator* p = &indicator;
      add(Name("calc", indicator, barCount), [p, barCount](auto& s) { BM_Calc(s, p, barCount); });
      add(Name("tick", indicator, barCount), [p, barCount](auto& s) { BM_Tick(s, p, barCount); });
      add(Name("memcpy", indicator, barCount),
          [p, barCount](auto& s) { BM_Memcpy(s, p, barCount); });
      add(Name("plain", indicator, barCount), [p, barCount](auto& s) { BM_Plain(s, p, barCount); });
      for (const peers::Library library : peers::kLibraries) {
        const peers::Call call = peers::CallFor(library, indicator.name);
        if (!call) continue;
        add(Name(peers::NameOf(library), indicator, barCount),
            [call, p, barCount](auto& s) { BM_Peer(s, call, p, barCount); });
      }
    }
    add(Name("calc", kSmoothed, barCount),
        [barCount](auto& s) { BM_Calc(s, &kSmoothed, barCount); });
    add(Name("plain", kSmoothed, barCount),
        [barCount](auto& s) { BM_Plain(s, &kSmoothed, barCount); });
  }
  add("screen/5000x250", BM_Screen);
  add("init/2000", [&folders](auto& s) { BM_Init(s, &folders); });
}

// The summary, in ns a bar.
class Summary {
 public:
  explicit Summary(const Recorder& recorder) : m_recorder(recorder) {}

  double PerBar(const char* what, const Indicator& indicator, int barCount) const {
    return m_recorder.Time(Name(what, indicator, barCount)) * 1e9 / barCount;
  }

  // The faster of the peers; unknown when neither has the row.
  double BestPeer(const Indicator& indicator, int barCount) const {
    double best = kEmpty;
    for (const peers::Library library : peers::kLibraries) {
      const double time = PerBar(peers::NameOf(library), indicator, barCount);
      if (!std::isnan(time) && !(time >= best)) best = time;
    }
    return best;
  }

  double ToPeer(const Indicator& indicator, int barCount) const {
    return PerBar("calc", indicator, barCount) / BestPeer(indicator, barCount);
  }

  double TickToFloor(const Indicator& indicator, int barCount) const {
    return PerBar("tick", indicator, barCount) / PerBar("memcpy", indicator, barCount);
  }

  double Growth(const Indicator& indicator) const {
    return PerBar("calc", indicator, kLong) / PerBar("calc", indicator, kShort);
  }

  // A row that a filter left without any figure is left out.
  void PrintTable() const {
    std::printf(
        "| Row | Bars | Calc | Tick | memcpy | Plain | TA-Lib | Tulip | Calc to peer |"
        " Tick to memcpy |\n|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const int barCount : {kShort, kLong}) {
      for (const Indicator* p : AllRows()) {
        const double figures[] = {PerBar("calc", *p, barCount),   PerBar("tick", *p, barCount),
                                  PerBar("memcpy", *p, barCount), PerBar("plain", *p, barCount),
                                  PerBar("talib", *p, barCount),  PerBar("tulip", *p, barCount),
                                  ToPeer(*p, barCount),           TickToFloor(*p, barCount)};
        if (std::ranges::all_of(figures, [](double figure) { return std::isnan(figure); })) {
          continue;
        }
        std::printf("| %s | %d |", p->name, barCount);
        for (const double figure : figures) std::printf(" %s |", Figure(figure).c_str());
        std::printf("\n");
      }
    }
  }

  static std::vector<const Indicator*> AllRows() {
    std::vector<const Indicator*> rows;
    for (const Indicator& indicator : kRows) rows.push_back(&indicator);
    rows.push_back(&kSmoothed);
    return rows;
  }

 private:
  static std::string Figure(double value) {
    if (std::isnan(value)) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
  }

  const Recorder& m_recorder;
};

}  // namespace

int main(int argc, char** argv) {
  // Seven repetitions in random order, of which the medians count; the caller's own arguments come
  // later and take precedence. `--quick` runs each benchmark once, briefly.
  std::vector<std::string> texts = {
      argv[0], "--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true",
      "--benchmark_min_time=0.1", "--benchmark_display_aggregates_only=true"};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      texts.insert(texts.end(), {"--benchmark_min_time=0.01", "--benchmark_repetitions=1"});
    } else {
      texts.emplace_back(argv[i]);
    }
  }
  std::vector<char*> args;
  for (std::string& text : texts) args.push_back(text.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  const Folders folders = MakeStore(2'000);
  if (CalcInterface::Init(kCapacity, folders.sys.c_str(), folders.user.c_str(), 0, 0) != 1) {
    Fail("the store did not load");
  }
  // The largest difference from the plain loops of each row, and the peers' own checks, go to
  // stderr.
  for (const Indicator* p : Summary::AllRows()) {
    double largest = 0;
    for (const int barCount : {kShort, kLong}) {
      largest = std::max(largest, CheckAgainstPlain(*p, barCount));
      for (const peers::Library library : peers::kLibraries) CheckPeer(*p, library, barCount);
    }
    std::fprintf(stderr, "check %s: the largest difference from the plain loops is %.3g\n", p->name,
                 largest);
  }

  double memory = 0;
  for (const Indicator* p : kMemoryRows) {
    const double held = MemoryRatio(*p);
    std::fprintf(stderr, "memory %s %.2f\n", p->name, held);
    memory = std::max(memory, held);
  }

  Register(folders);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  const Summary summary(recorder);
  summary.PrintTable();
  std::printf("\n");
  double logSum = 0;
  double worstPeer = 0;
  for (const Indicator& indicator : kRows) {
    const double ratio = summary.ToPeer(indicator, kShort);
    std::printf("peer %s %.2f\n", indicator.name, ratio);
    logSum += std::log(ratio);
    worstPeer = Worst(worstPeer, ratio);
  }
  double tick = 0;
  double growth = 0;
  for (const Indicator* p : Summary::AllRows()) {
    if (p != &kSmoothed) tick = Worst(tick, summary.TickToFloor(*p, kShort));
    growth = Worst(growth, summary.Growth(*p));
  }
  std::printf("peers geomean %.2f\npeers worst %.2f\ntick worst %.2f\ngrowth worst %.2f\n",
              std::exp(logSum / std::size(kRows)), worstPeer, tick, growth);
  std::printf("ratio memory %.2f\n", memory);
  std::printf("screen %.1f us a security\ninit %.1f ms\n",
              recorder.Time("screen/5000x250") * 1e6 / 5'000, recorder.Time("init/2000") * 1e3);

  CalcInterface::UnInit();
  std::filesystem::remove_all(std::filesystem::path(folders.sys).parent_path());
  return 0;
}
