// How fast the library calculates, and how much it holds, beside plain loops that do the same work.
// After the table come four lines `ratio NAME VALUE`, each the worst of the three indicators. calc:
// Calc on 5,000 bars, compiling included, to the plain loops. update: an unchanged UpdateCalc on
// 5,000 bars to a memcpy of the bars and of the output cells that it copies. growth: the time for
// each bar at 100,000 bars to that at 5,000, also of a line that reads its own earlier bars.
// memory: the heap that one more output array holds after a calculation on 5,000 bars, to the size
// of those bars. `--quick` runs every benchmark briefly, for a smoke test; its ratios are rough.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

void PlainSmoothed(std::span<const tag_HISDAT> bars, Work& w) {
  plain::Field(bars, &tag_HISDAT::close, w.s[0]);
  plain::Smoothed(w.s[0], w.s[1]);
  w.lines = {&w.s[1]};
}

void PlainHhv60(std::span<const tag_HISDAT> bars, Work& w) {
  plain::Field(bars, &tag_HISDAT::high, w.s[0]);
  plain::Hhv(w.s[0], 60, w.s[1]);
  w.lines = {&w.s[1]};
}

const Indicator kIndicators[] = {
    {"MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;",
     PlainMacd},
    {"KDJ",
     "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100; K:SMA(RSV,3,1); D:SMA(K,3,1); "
     "J:3*K-2*D;",
     PlainKdj},
    {"BOLL", "BOLL:MA(CLOSE,20); UB:BOLL+2*STD(CLOSE,20); LB:BOLL-2*STD(CLOSE,20);", PlainBoll},
};
const Indicator kSmoothed = {"SMOOTHED", "X:IF(BARPOS=0,C,REF(X,1)*0.9+C*0.1);", PlainSmoothed};
const Indicator kHhv60 = {"HHV60_FALLING", "H60:HHV(H,60);", PlainHhv60};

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

bool Near(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(a), std::fabs(b), 1e-3});
}

// The library's lines must be the plain loops' within 1e-9 relative, empty bars included.
void CheckAgainstPlain(const Indicator& indicator, int barCount, bool falling = false) {
  Bars bars = MakeBars(barCount, 7, falling);
  Chart chart;
  chart.Input(bars);
  if (!chart.Calc(indicator.text)) Fail(std::string(indicator.name) + " does not calculate");
  Work work;
  indicator.plain(bars, work);
  if (chart.Lines() != std::ssize(work.lines)) Fail(std::string(indicator.name) + ": line count");
  for (int i = 0; i < chart.Lines(); ++i) {
    const _outputdata& line = chart.Line(i);
    const Series& expected = *work.lines[i];
    if (line.valueCount != std::ssize(expected)) Fail(std::string(indicator.name) + ": bar count");
    for (int bar = 0; bar < line.valueCount; ++bar) {
      const _qxvalue& cell = line.values[bar];
      const double actual = cell.IsNumber() ? cell.ToDouble() : kEmpty;
      if (!Near(actual, expected[bar])) {
        Fail(std::string(indicator.name) + " line " + std::to_string(i) + " bar " +
             std::to_string(bar) + ": library " + std::to_string(actual) + ", plain " +
             std::to_string(expected[bar]));
      }
    }
  }
  // An unchanged update must take the road of one bar, or its ratio would mean nothing.
  if (!chart.Update(indicator.text) || !chart.Formula().m_bIncremental) {
    Fail(std::string(indicator.name) + ": an unchanged update recomputed everything");
  }
}

void BM_Calc(benchmark::State& state, const Indicator* indicator, int barCount, bool falling) {
  Bars bars = MakeBars(barCount, 1, falling);
  Chart chart;
  chart.Input(bars);
  for (auto _ : state) {
    if (!chart.Calc(indicator->text)) state.SkipWithError("Calc failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * barCount);
}

void BM_Plain(benchmark::State& state, const Indicator* indicator, int barCount, bool falling) {
  const Bars bars = MakeBars(barCount, 1, falling);
  Work work;
  for (auto _ : state) {
    indicator->plain(bars, work);
    benchmark::DoNotOptimize(work.lines.back()->data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * barCount);
}

void BM_Update(benchmark::State& state, const Indicator* indicator) {
  Bars bars = MakeBars(kShort);
  Chart chart;
  chart.Input(bars);
  if (!chart.Calc(indicator->text)) state.SkipWithError("Calc failed");
  for (auto _ : state) {
    if (!chart.Update(indicator->text)) state.SkipWithError("UpdateCalc failed");
    benchmark::ClobberMemory();
  }
}

// What an update cannot avoid: the bars into the formula's buffer, and each line's cells to the
// host.
void BM_Memcpy(benchmark::State& state, const Indicator* indicator) {
  Bars bars = MakeBars(kShort);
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
// several (--benchmark_repetitions).
class Recorder : public benchmark::ConsoleReporter {
 public:
  // Without colours, so that the table may be copied as it is.
  Recorder() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration && !medians.contains(name)) {
        times[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        // An aggregate's time is already per iteration.
        times[name] = run.real_accumulated_time;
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

// A ratio that a filtered-out benchmark leaves unknown stays unknown.
double Worst(double a, double b) {
  return std::isnan(a) || std::isnan(b) ? kEmpty : std::max(a, b);
}

std::string Name(const char* what, const Indicator& indicator, int barCount) {
  return std::string(what) + "/" + indicator.name + "/" + std::to_string(barCount);
}

void Register(const Folders& folders) {
  using benchmark::RegisterBenchmark;
  const auto add = [](const std::string& name, auto&& run) {
    RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMicrosecond);
  };
  for (const Indicator& indicator : kIndicators) {
    const Indicator* p = &indicator;
    add(Name("calc", indicator, kShort), [p](auto& s) { BM_Calc(s, p, kShort, false); });
    add(Name("plain", indicator, kShort), [p](auto& s) { BM_Plain(s, p, kShort, false); });
    add(Name("update", indicator, kShort), [p](auto& s) { BM_Update(s, p); });
    add(Name("memcpy", indicator, kShort), [p](auto& s) { BM_Memcpy(s, p); });
  }
  for (const Indicator* p : {&kIndicators[0], &kIndicators[1], &kIndicators[2], &kSmoothed}) {
    if (p == &kSmoothed) {
      add(Name("calc", *p, kShort), [p](auto& s) { BM_Calc(s, p, kShort, false); });
      add(Name("plain", *p, kShort), [p](auto& s) { BM_Plain(s, p, kShort, false); });
    }
    add(Name("calc", *p, kLong), [p](auto& s) { BM_Calc(s, p, kLong, false); });
    add(Name("plain", *p, kLong), [p](auto& s) { BM_Plain(s, p, kLong, false); });
  }
  add(Name("calc", kHhv60, kShort), [](auto& s) { BM_Calc(s, &kHhv60, kShort, true); });
  add(Name("plain", kHhv60, kShort), [](auto& s) { BM_Plain(s, &kHhv60, kShort, true); });
  add("screen/5000x250", BM_Screen);
  add("init/2000", [&folders](auto& s) { BM_Init(s, &folders); });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string quickTime = "--benchmark_min_time=0.02";
  const auto quick = std::ranges::find(args, std::string_view("--quick"));
  if (quick != args.end()) *quick = quickTime.data();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  const Folders folders = MakeStore(2'000);
  if (CalcInterface::Init(kCapacity, folders.sys.c_str(), folders.user.c_str(), 0, 0) != 1) {
    Fail("the store did not load");
  }
  for (const Indicator& indicator : kIndicators) {
    CheckAgainstPlain(indicator, kShort);
    CheckAgainstPlain(indicator, kLong);
  }
  CheckAgainstPlain(kSmoothed, kShort);
  CheckAgainstPlain(kHhv60, kShort, true);

  // Each indicator's own figures go to stderr, beside the table.
  double memory = 0;
  for (const Indicator& indicator : kIndicators) {
    const double held = MemoryRatio(indicator);
    std::fprintf(stderr, "memory %s %.2f\n", indicator.name, held);
    memory = std::max(memory, held);
  }

  Register(folders);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  double calc = 0;
  double update = 0;
  double growth = 0;
  for (const Indicator& indicator : kIndicators) {
    const double ownCalc = recorder.Time(Name("calc", indicator, kShort)) /
                           recorder.Time(Name("plain", indicator, kShort));
    const double ownUpdate = recorder.Time(Name("update", indicator, kShort)) /
                             recorder.Time(Name("memcpy", indicator, kShort));
    std::fprintf(stderr, "calc %s %.2f\nupdate %s %.2f\n", indicator.name, ownCalc, indicator.name,
                 ownUpdate);
    calc = Worst(calc, ownCalc);
    update = Worst(update, ownUpdate);
  }
  for (const Indicator* p : {&kIndicators[0], &kIndicators[1], &kIndicators[2], &kSmoothed}) {
    const double perBarLong = recorder.Time(Name("calc", *p, kLong)) / kLong;
    const double perBarShort = recorder.Time(Name("calc", *p, kShort)) / kShort;
    std::fprintf(stderr, "growth %s %.2f\n", p->name, perBarLong / perBarShort);
    growth = Worst(growth, perBarLong / perBarShort);
  }
  // A ratio of a benchmark that the filter left out stays NaN, and is printed as such.
  std::printf("ratio calc %.2f\nratio update %.2f\nratio growth %.2f\nratio memory %.2f\n", calc,
              update, growth, memory);

  CalcInterface::UnInit();
  std::filesystem::remove_all(std::filesystem::path(folders.sys).parent_path());
  return 0;
}
