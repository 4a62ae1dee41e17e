// Other securities, other periods and other formulas: STKDATA reads a bar word of another series,
// STKINDI computes a stored indicator on it and STKCALC a formula text. The host delivers the other
// bars and lines them up with the own ones, so that each result has one cell per own bar.
//
// The host writes only into buffers that are zeroed first, and its counts are held to them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "builtins/bond_math.h"
#include "builtins/calendar.h"
#include "builtins/series_call.h"
#include "engine/index_record.h"
#include "engine/periods.h"
#include "engine/scoped_value.h"
#include "engine/text.h"

namespace tovmir {
namespace {

using Bar = const tag_HISDAT&;

// A referenced formula runs as a call nested in the caller's run. Beyond its program's own levels
// it costs the frames from the calling routine down to its first statement: about 1.1 KB in the
// 32-bit build and 3.3 KB under the sanitizer, so that a formula of four levels that refers to
// itself takes 1.4 KB (4 KB) a recursion.
constexpr int kNestingOfFormula = 5;

// ParseCode writes a code of at most 31 bytes and its NUL; the rest is room for a careless host.
constexpr int kParsedCodeSize = 32;
constexpr size_t kHostRecordRoom = 256;

constexpr int kDaysOfEachBar = 3;
constexpr int kDateOfEachBar = 4;

// The places of a bar among the other bars, and in the chart's visible range.
enum BarStatus : int32_t { kBetween = 0, kFirstBar = 1, kLastBar = 2 };
enum VisibleStatus : int32_t {
  kInside = 0,
  kFirstVisible = 1,
  kLastVisible = 2,
  kBefore = 3,
  kAfter = 4
};

// One bar of a computed line, as the host lines it up: it begins like a tag_HISDAT up to its index.
#pragma pack(push, 1)
struct RefRecord {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t missing;
  uint32_t index;
  std::byte cell[sizeof(_qxvalue)];  // the host's copy; the value is read from the owned line
  std::byte padding[3];
};
#pragma pack(pop)

static_assert(sizeof(RefRecord) == 24 && offsetof(RefRecord, missing) == 7 &&
              offsetof(RefRecord, index) == 8 && offsetof(RefRecord, cell) == 12);

struct BondBuffer {
  tag_BONDINFO info;
  std::byte room[kHostRecordRoom];
};

// Where and in which period the other series is.
struct Security {
  uint16_t market = kAnyMarket;
  std::string code;
  uint16_t period = kPeriodDay;

  bool operator==(const Security&) const = default;
};

std::string UpperText(const _qxresult& arg) { return UpperCase(arg.Value().ToString()); }

uint16_t PeriodOf(const CFormular& f, const _qxresult& arg) {
  return HostPeriodOf(arg.Value().ToInt(), f.m_period);
}

// STKDATA knows a security by its code alone.
Security CodedSecurity(const CFormular& f, const FuncArgs& args) {
  std::string code = UpperText(args[0]);
  if (code.empty()) return {f.m_market, f.m_code, PeriodOf(f, args[1])};
  return {kAnyMarket, std::move(code), PeriodOf(f, args[1])};
}

// STKINDI and STKCALC let the host read the code, which may name its market.
Security ParsedSecurity(const CFormular& f, const FuncArgs& args) {
  Security security = CodedSecurity(f, args);
  if (UpperText(args[0]).empty() || !f.m_pDataHost) return security;
  int market = -1;
  char code[kParsedCodeSize + kHostRecordRoom] = {};
  if (f.m_pDataHost->ParseCode(security.code.c_str(), &market, code, 0)) {
    code[kParsedCodeSize - 1] = '\0';
    security.market = static_cast<uint16_t>(market);
    security.code = code;
  }
  return security;
}

// The other bars in a buffer of the capacity, which has room for as many records as the own bars
// too.
struct OtherBars {
  WorkBuffer buffer;
  int count = 0;

  tag_HISDAT* Records() const { return buffer.As<tag_HISDAT>(); }
};

// Nothing without a buffer. A host that delivers nothing gives no bars.
std::optional<OtherBars> FetchOtherBars(CFormular& f, const Security& security) {
  OtherBars other{g_barBufferPool.Alloc()};
  const int capacity = other.buffer.Capacity();
  if (!other.buffer || capacity < f.m_barCount) return std::nullopt;
  std::memset(other.Records(), 0, sizeof(tag_HISDAT) * capacity);
  if (!f.m_pDataHost) return other;
  int count = capacity;
  if (f.m_pDataHost->GetHisData(security.market, security.code.c_str(), security.period,
                                f.m_codeExtra, other.Records(), &count, f.m_pHostContext,
                                &f.m_indexInfo, 0) > 0) {
    other.count = std::clamp(count, 0, capacity);
  }
  return other;
}

// Lines up `count` records of `Record`, in an array of at least the own bar count, with the own
// bars. False when the host cannot; then no record stands for an own bar.
template <class Record>
bool AlignRecords(CFormular& f, Record* records, int count, uint16_t period) {
  // A host that leaves the records beyond the delivered ones alone has nothing for those bars.
  for (int i = count; i < f.m_barCount; ++i) records[i].missing = 1;
  const bool aligned =
      f.m_pDataHost &&
      f.m_pDataHost->AlignData(f.Bars().data(), f.m_barCount, sizeof(tag_HISDAT), f.m_period,
                               records, count, sizeof(Record), period, 0) != 0;
  if (!aligned) {
    for (int i = 0; i < f.m_barCount; ++i) records[i].missing = 1;
  }
  return aligned;
}

void Store(_qxvalue& cell, double number) { cell.SetDouble(number); }
void Store(_qxvalue& cell, bool truth) { cell.SetBool(truth); }
void Store(_qxvalue& cell, int32_t number) { cell.SetInt(number); }
void Store(_qxvalue& cell, std::optional<int32_t> number) {
  if (number) cell.SetInt(*number);
}

std::optional<int32_t> Fit(int64_t number) {
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(number);
}

// What the position words compare an other bar's index with.
struct Positions {
  int64_t count;         // of the other bars
  int64_t firstVisible;  // of the own chart
  int64_t visibleCount;
};

// Calls `use` with a function that gives the word's value for an aligned other bar, when the word
// takes nothing but that bar and the positions.
template <class Use>
void WithField(Id id, const Positions& p, Use use) {
  switch (id) {
    case Id::kClose:
      return use([](Bar bar) { return bar.close; });
    case Id::kOpen:
      return use([](Bar bar) { return bar.open; });
    case Id::kHigh:
      return use([](Bar bar) { return bar.high; });
    case Id::kLow:
      return use([](Bar bar) { return bar.low; });
    case Id::kVol:
      return use([](Bar bar) { return bar.volume; });
    case Id::kAmount:
      return use([](Bar bar) { return bar.amount; });
    case Id::kTurnover:
      return use([](Bar bar) { return bar.turnover; });
    case Id::kAdvance:
      return use([](Bar bar) -> double { return bar.breadth.advancing; });
    case Id::kDecline:
      return use([](Bar bar) -> double { return bar.breadth.declining; });
    case Id::kIsUp:
      return use([](Bar bar) { return bar.close - bar.open >= kTolerance; });
    case Id::kIsEqual:
      return use([](Bar bar) { return std::fabs(bar.close - bar.open) < kTolerance; });
    case Id::kIsDown:
      return use([](Bar bar) { return bar.close - bar.open <= -kTolerance; });
    case Id::kZbs:
      return use([](Bar bar) -> double { return bar.tradeCount; });
    case Id::kSettlePrice:
      return use([](Bar bar) { return bar.settlePrice; });
    case Id::kBuyVol:
      return use([](Bar bar) { return bar.buyVolume; });
    case Id::kSellVol:
      return use([](Bar bar) { return bar.sellVolume; });

    case Id::kDate:
      return use([](Bar bar) { return (bar.year - 1900) * 10000 + bar.month * 100 + bar.day; });
    case Id::kTime:
      return use([](Bar bar) { return bar.hour * 10000 + bar.minute * 100 + bar.second; });
    case Id::kYear:
      return use([](Bar bar) -> int32_t { return bar.year; });
    case Id::kMonth:
      return use([](Bar bar) -> int32_t { return bar.month; });
    case Id::kDay:
      return use([](Bar bar) -> int32_t { return bar.day; });
    case Id::kHour:
      return use([](Bar bar) -> int32_t { return bar.hour; });
    case Id::kMinute:
      return use([](Bar bar) -> int32_t { return bar.minute; });
    case Id::kTime0:
      return use([](Bar bar) { return bar.hour * 3600 + bar.minute * 60 + bar.second; });
    case Id::kWeekDay:
      return use([](Bar bar) -> std::optional<int32_t> {
        if (!IsRealDate(bar.year, bar.month, bar.day)) return std::nullopt;
        return WeekdayOf(DayNumber({bar.year, bar.month, bar.day}));
      });

    case Id::kBarPos:
      return use([](Bar bar) { return Fit(bar.index); });
    case Id::kBarStatus:
      return use([p](Bar bar) {
        return bar.index == 0 ? kFirstBar : bar.index == p.count - 1 ? kLastBar : kBetween;
      });
    case Id::kIsLastBar:
      return use([p](Bar bar) { return bar.index == p.count - 1; });
    case Id::kVisBarPos:
      return use([p](Bar bar) { return Fit(bar.index - p.firstVisible); });
    case Id::kVisBarStatus:
      return use([p](Bar bar) {
        const int64_t last = p.firstVisible + p.visibleCount - 1;
        const int64_t index = bar.index;
        return index > last              ? kAfter
               : index == last           ? kLastVisible
               : index > p.firstVisible  ? kInside
               : index == p.firstVisible ? kFirstVisible
                                         : kBefore;
      });
    case Id::kIsLastVisBar:
      return use([p](Bar bar) { return bar.index == p.firstVisible + p.visibleCount - 1; });
    default:
      return;
  }
}

// The yield of the bond at each aligned bar's close, by the yield mode of its terms.
void FillBondYields(CFormular& f, const Security& security, const tag_HISDAT* aligned,
                    const SeriesCall& call) {
  BondBuffer bond = {};
  if (!f.m_pDataHost->GetBondInfo(security.market, security.code.c_str(), &bond.info)) return;
  for (const int i : BarRange(0, f.m_barCount)) {
    Bar bar = aligned[i];
    if (bar.missing) continue;
    const int date = bar.year * 10000 + bar.month * 100 + bar.day;
    call[i].SetDouble(bond.info.yieldMode == 0 ? BondYield(&bond.info, bar.close, date)
                                               : FixedBondYield(&bond.info, bar.close));
  }
}

void FillExpiry(CFormular& f, Id id, const Security& security, const tag_HISDAT* aligned,
                const SeriesCall& call) {
  std::vector<int32_t> answers(f.m_barCount);
  const int market = security.market == kAnyMarket ? -1 : security.market;
  if (!f.m_pDataHost->QueryInfo(
          QUERY_EXPIRY, id == Id::kHisExpDays ? kDaysOfEachBar : kDateOfEachBar, market,
          reinterpret_cast<intptr_t>(security.code.c_str()), reinterpret_cast<intptr_t>(aligned),
          f.m_barCount, reinterpret_cast<intptr_t>(answers.data()), 0)) {
    return;
  }
  for (const int i : BarRange(0, f.m_barCount)) call[i].SetInt(answers[i]);
}

// A computed line, lined up with the own bars. It owns the cells that its records stand for, so
// that a text stays while the entry lives, whatever the formula that gave it does next.
struct AlignedLine {
  std::vector<_qxvalue> cells;     // by other bar
  std::vector<RefRecord> records;  // by own bar, and beyond them as many as the other bars
};

AlignedLine AlignLine(CFormular& f, const Series& values, std::span<const tag_HISDAT> otherBars,
                      uint16_t period) {
  AlignedLine line;
  line.cells.assign(values.Cells().begin(), values.Cells().end());
  const int otherCount = static_cast<int>(otherBars.size());
  line.records.resize(std::max(otherCount, f.m_barCount));
  for (int j = 0; j < otherCount; ++j) {
    Bar bar = otherBars[j];
    RefRecord& record = line.records[j];
    record.year = bar.year;
    record.month = bar.month;
    record.day = bar.day;
    record.hour = bar.hour;
    record.minute = bar.minute;
    record.second = bar.second;
    record.index = static_cast<uint32_t>(j);
    if (j < values.size()) std::memcpy(record.cell, &values[j], sizeof(_qxvalue));
  }
  AlignRecords(f, line.records.data(), otherCount, period);
  return line;
}

// Cell i is the line's value for the other bar that the host gave to own bar i.
void FillFromLine(CFormular& f, _qxresult& result, const FuncArgs& args, const AlignedLine& line) {
  SeriesCall call(f, result, args);
  call.ShapeEmpty();
  for (const int i : BarRange(0, f.m_barCount)) {
    const RefRecord& record = line.records[i];
    if (!record.missing && record.index < line.cells.size()) call[i] = line.cells[record.index];
  }
}

// The data of a referenced formula: the other bars, and this formula's hosts and window.
CalcInput InputOf(const CFormular& f, const Security& security, const OtherBars& other) {
  return {security.market, security.code,    f.m_codeExtra,   security.period, f.m_pDataHost,
          f.m_pTradeHost,  f.m_pHostContext, other.Records(), other.count,     f.m_hWnd};
}

// The levels that this formula's run has taken where it calls a referenced formula, with what the
// call itself costs.
int NestedLevels(const CFormular& f) {
  return (f.m_pMain ? f.m_pMain->m_nesting : 0) + f.m_callNesting + kNestingOfFormula;
}

// The compiler may nest as deep as any program, before the sub-formula's own nesting is known.
bool MayCompile(CFormular& f) {
  if (NestedLevels(f) + kMaxNesting <= kMaxRunNesting) return true;
  f.m_bCallsCutOff = true;
  return false;
}

// Runs a referenced formula as a call nested in this formula's run. False when that goes too deep,
// here or anywhere below; every call of this formula then ends without a value until its main
// program's next statement.
bool RunNested(CFormular& f, CFormular& sub) {
  const int levels = NestedLevels(f);
  if (levels + sub.m_pMain->m_nesting > kMaxRunNesting) {
    f.m_bCallsCutOff = true;
    return false;
  }
  sub.m_bCallsCutOff = false;
  {
    const ScopedValue nesting(sub.m_callNesting, levels);
    sub.Calculate();
  }
  if (sub.m_bCallsCutOff) f.m_bCallsCutOff = true;
  return !f.m_bCallsCutOff;
}

// The index of the output named `name` among the first names of the record, or the n of a name
// "#n" below the record's output count.
std::optional<size_t> LineOf(const tag_INDEXINFO& rec, std::string_view name) {
  const int named = std::min<int>(rec.outputCount, kInlineOutputNames);
  for (int i = 0; i < named; ++i) {
    if (FieldText(rec.firstOutputNames[i]) == name) return i;
  }
  int n = -1;
  if (!name.starts_with('#')) return std::nullopt;
  const char* const end = name.data() + name.size();
  const auto [stop, error] = std::from_chars(name.data() + 1, end, n);
  if (error != std::errc() || stop != end || n < 0 || n >= rec.outputCount) return std::nullopt;
  return n;
}

template <class T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The sub-formula of the record, compiled: the one kept from earlier calls while the record is
// unchanged, else a new one; null when there is no room to compile one. `reused` tells which.
CFormular* SubFormulaOf(CFormular& f, const tag_INDEXINFO& rec, bool& reused) {
  auto& subs = f.m_subFormulas;
  const auto found = std::ranges::find_if(subs, [&rec](const std::unique_ptr<CFormular>& sub) {
    return FieldText(sub->m_indexInfo.name) == FieldText(rec.name);
  });
  reused = found != subs.end() && SameBytes((*found)->m_indexInfo, rec);
  if (reused) return found->get();
  if (found != subs.end()) subs.erase(found);
  if (!MayCompile(f)) return nullptr;

  auto sub = std::make_unique<CFormular>(&rec);
  sub->m_pDataHost = f.m_pDataHost;
  sub->m_pTradeHost = f.m_pTradeHost;
  if (!sub->Compile()) sub->m_indexInfo.flags |= kFlagCompileError;
  return subs.emplace_back(std::move(sub)).get();
}

// The record around a text of STKCALC, with the parameters of the calling formula.
struct TemporaryRecord {
  TemporaryRecord(const CFormular& f, std::string_view formula)
      : text(CutText(formula, kMaxTextLength)) {
    rec.formula = text.c_str();
    rec.formulaLength = static_cast<uint16_t>(text.size());
    rec.paramCount = f.m_indexInfo.paramCount;
    std::ranges::copy(f.m_indexInfo.params, rec.params);
    rec.paraSet = f.m_indexInfo.paraSet;
    rec.outputNames = names;
  }

  std::string text;
  OutputName names[kMaxOutputs] = {};
  tag_INDEXINFO rec = {};
};

}  // namespace

// One computed request of STKINDI, kept until the next run.
struct CFormular::RefIndiInfo {
  std::string name;
  Security security;
  std::vector<_qxvalue> params;  // as given
  std::vector<AlignedLine> lines;

  bool Answers(std::string_view otherName, const Security& other,
               std::span<const _qxvalue> given) const {
    return name == otherName && security == other &&
           std::ranges::equal(params, given,
                              [](const _qxvalue& a, const _qxvalue& b) { return a == b; });
  }
};

void CFormular::Func_STKDATA(_qxresult& result, const FuncArgs& args) {
  const Id field = FindFunction(UpperText(args[2]));
  if (field == Id::kNone) return;
  const Security security = CodedSecurity(*this, args);
  const std::optional<OtherBars> other = FetchOtherBars(*this, security);
  if (!other) return;
  if (field == Id::kDataCount) return result.SetScalar(_qxvalue(other->count));

  tag_HISDAT* const aligned = other->Records();
  const bool isAligned = AlignRecords(*this, aligned, other->count, security.period);
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  if (!isAligned) return;
  if (field == Id::kBondYield) return FillBondYields(*this, security, aligned, call);
  if (field == Id::kHisExpDays || field == Id::kHisExpDate) {
    return FillExpiry(*this, field, security, aligned, call);
  }
  const Positions positions = {other->count, m_firstVisBar, m_visBarCount};
  WithField(field, positions, [this, &call, aligned](auto value) {
    for (const int i : BarRange(0, m_barCount)) {
      if (!aligned[i].missing) Store(call[i], value(aligned[i]));
    }
  });
}

void CFormular::Func_STKINDI(_qxresult& result, const FuncArgs& args) {
  constexpr int kFirstParam = 3;
  if (m_bCallsCutOff) return;
  const std::string_view text = args[2].Value().ToString();
  const size_t dot = FindChar(text, ".");
  const std::string name = UpperCase(text.substr(0, dot));

  const StoreLink* const store = GetStoreLink();
  const tag_INDEXINFO* const rec = store ? store->FindIndex(name) : nullptr;
  if (!rec) return;
  // Without a line name, the first line.
  const std::optional<size_t> line =
      dot == text.npos ? 0 : LineOf(*rec, UpperCase(text.substr(dot + 1)));
  if (!line) return;

  const Security security = ParsedSecurity(*this, args);
  std::vector<_qxvalue> given;
  for (int i = kFirstParam; i < args.size() && i < kFirstParam + kMaxParams; ++i) {
    given.push_back(args[i].Value());
  }
  for (const std::shared_ptr<RefIndiInfo>& entry : m_refIndis) {
    if (!entry->Answers(name, security, given)) continue;
    if (*line < entry->lines.size()) FillFromLine(*this, result, args, entry->lines[*line]);
    return;
  }

  std::optional<OtherBars> other = FetchOtherBars(*this, security);
  if (!other) return;
  bool reused = false;
  CFormular* const found = SubFormulaOf(*this, *rec, reused);
  if (!found || !found->m_pMain) return;
  CFormular& sub = *found;

  if (reused) sub.m_bIncremental = m_bIncremental;
  sub.SetData(InputOf(*this, security, *other));
  other.reset();  // the sub-formula has its own copy
  for (int i = 0; i < std::ssize(ParamsOf(*rec)); ++i) {
    sub.SetParam(i, i < std::ssize(given) ? given[i] : ParamValue(*rec, i, security.period));
  }
  if (!RunNested(*this, sub)) {
    // A run that broke off has left its variables half done: no update may build on them.
    if (sub.m_bCallsCutOff) {
      std::erase_if(m_subFormulas, [&sub](const auto& kept) { return kept.get() == &sub; });
    }
    return;
  }

  auto entry = std::make_shared<RefIndiInfo>(RefIndiInfo{name, security, std::move(given), {}});
  for (const CaclOutPut& output : sub.m_outputs) {
    entry->lines.push_back(AlignLine(*this, output.values, sub.Bars(), security.period));
  }
  m_refIndis.push_back(entry);
  if (*line < entry->lines.size()) FillFromLine(*this, result, args, entry->lines[*line]);
}

void CFormular::Func_STKCALC(_qxresult& result, const FuncArgs& args) {
  if (m_bCallsCutOff) return;
  // On the heap, as the sub-formula is: its run stands on this frame.
  const auto temporary = std::make_unique<TemporaryRecord>(*this, args[2].Value().ToString());
  const tag_INDEXINFO& rec = temporary->rec;

  const Security security = ParsedSecurity(*this, args);
  std::optional<OtherBars> other = FetchOtherBars(*this, security);
  if (!other || !MayCompile(*this)) return;
  const auto sub = std::make_unique<CFormular>(&rec);
  sub->m_pDataHost = m_pDataHost;
  sub->m_pTradeHost = m_pTradeHost;
  if (!sub->Compile()) return;

  sub->SetData(InputOf(*this, security, *other));
  other.reset();
  for (int i = 0; i < std::ssize(ParamsOf(rec)); ++i) {
    sub->SetParam(i, ParamValue(rec, i, m_period));
  }
  if (!RunNested(*this, *sub) || sub->m_outputs.empty()) return;
  FillFromLine(*this, result, args,
               AlignLine(*this, sub->m_outputs.front().values, sub->Bars(), security.period));
}

}  // namespace tovmir
