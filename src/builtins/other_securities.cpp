// Other securities, other periods and other formulas: STKDATA reads a bar word of another series,
// STKINDI computes a stored indicator on it and STKCALC a formula text. The host delivers the other
// bars and lines them up with the own ones, so that each result has one cell per own bar.
//
// The host writes only into buffers that are zeroed first, and its counts are held to them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "builtins/bar_fields.h"
#include "builtins/host_calls.h"
#include "engine/index_record.h"
#include "engine/periods.h"
#include "engine/scoped_value.h"
#include "engine/text.h"

namespace tovmir {
namespace {

// A referenced formula runs as a call nested in the caller's run. Beyond its program's own levels
// it costs the frames from the calling routine down to its first statement: about 1.1 KB in the
// 32-bit build and 3.3 KB under the sanitizer, so that a formula of four levels that refers to
// itself takes 1.4 KB (4 KB) a recursion.
constexpr int kNestingOfFormula = 5;

// One bar of a computed line, as the host lines it up: it begins like a tag_HISDAT up to its index.
#pragma pack(push, 1)
struct RefRecord {
  uint8_t time[7];  // the bar's first seven bytes: its date and time
  uint8_t missing;
  uint32_t index;
  std::byte cell[sizeof(_qxvalue)];  // the host's copy; the value is read from the owned line
  std::byte padding[3];
};
#pragma pack(pop)

static_assert(sizeof(RefRecord) == 24 && offsetof(RefRecord, missing) == 7 &&
              offsetof(RefRecord, index) == 8 && offsetof(RefRecord, cell) == 12);

// Where and in which period the other series is.
struct OtherSeries {
  uint16_t market = kAnyMarket;
  std::string code;
  uint16_t period = kPeriodDay;

  bool operator==(const OtherSeries&) const = default;
};

std::string UpperText(const _qxresult& arg) { return UpperCase(arg.Value().ToString()); }

uint16_t PeriodOf(const CFormular& f, const _qxresult& arg) {
  return HostPeriodOf(arg.Value().ToInt(), f.m_period);
}

// STKDATA knows a security by its code alone.
OtherSeries CodedSecurity(const CFormular& f, const FuncArgs& args) {
  std::string code = UpperText(args[0]);
  if (code.empty()) return {f.m_market, f.m_code, PeriodOf(f, args[1])};
  return {kAnyMarket, std::move(code), PeriodOf(f, args[1])};
}

// STKINDI and STKCALC let the host read the code, which may name its market.
OtherSeries ParsedSecurity(const CFormular& f, const FuncArgs& args) {
  OtherSeries series = CodedSecurity(f, args);
  Security parsed;
  if (!UpperText(args[0]).empty() && f.m_pDataHost &&
      ParseCodeOf(*f.m_pDataHost, series.code, parsed)) {
    series.market = parsed.market;
    series.code = parsed.code;
  }
  return series;
}

// The other bars in a buffer of the capacity, which has room for as many records as the own bars
// too.
struct OtherBars {
  WorkBuffer buffer;
  int count = 0;

  tag_HISDAT* Records() const { return buffer.As<tag_HISDAT>(); }
};

// Nothing without a buffer. A host that delivers nothing gives no bars.
std::optional<OtherBars> FetchOtherBars(CFormular& f, const OtherSeries& series) {
  OtherBars other{BufferForBars(g_barBufferPool, f)};
  if (!other.buffer) return std::nullopt;
  other.count =
      FetchHostBars(f, series.market, series.code.c_str(), series.period, other.buffer, 0);
  return other;
}

// What the position words compare an other bar's index with.
struct Positions {
  int64_t count;         // of the other bars
  int64_t firstVisible;  // of the own chart
  int64_t visibleCount;
};

// Calls `use` with a function that gives the word's value for an aligned other bar from its place
// among the other bars and the positions.
template <class Use>
void WithPositionField(Id id, const Positions& p, Use use) {
  switch (id) {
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
      // Every bar is computed on every call, so the statuses are always those of a full
      // calculation.
      return use([p](Bar bar) {
        return VisibleStatusOf(bar.index, p.firstVisible, p.visibleCount, /*full=*/true);
      });
    case Id::kIsLastVisBar:
      return use([p](Bar bar) { return bar.index == p.firstVisible + p.visibleCount - 1; });
    default:
      return;
  }
}

// A computed line, lined up with the own bars. It owns the cells that its records stand for, so
// that a text stays while the entry lives, whatever the formula that gave it does next.
struct AlignedLine {
  std::vector<_qxvalue> cells;     // by other bar
  std::vector<RefRecord> records;  // by own bar, and beyond them as many as the other bars
};

AlignedLine AlignLine(CFormular& f, std::span<const _qxvalue> values,
                      std::span<const tag_HISDAT> otherBars, uint16_t period) {
  AlignedLine line;
  line.cells.assign(values.begin(), values.end());
  const int otherCount = static_cast<int>(otherBars.size());
  line.records.resize(std::max(otherCount, f.m_barCount));
  for (int j = 0; j < otherCount; ++j) {
    Bar bar = otherBars[j];
    RefRecord& record = line.records[j];
    std::memcpy(record.time, &bar, sizeof record.time);
    record.index = static_cast<uint32_t>(j);
    // Only the bytes, uncounted: the value itself stays in the line.
    if (j < std::ssize(values)) {
      std::memcpy(record.cell, static_cast<const void*>(&values[j]), sizeof(_qxvalue));
    }
  }
  LineUpWithOwnBars(f, line.records.data(), otherCount, period);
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
CalcInput InputOf(const CFormular& f, const OtherSeries& security, const OtherBars& other) {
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

// The sub-formula of the record, compiled: the one kept from earlier calls while the record is
// as it was then, else a new one; null when there is no room to compile one. `reused` tells which.
// The record is compared with what it was, not with the sub-formula's copy, into which compiling
// writes: a record that the store never compiled would never equal that.
CFormular* SubFormulaOf(CFormular& f, const tag_INDEXINFO& rec, bool& reused) {
  auto& subs = f.m_subFormulas;
  const auto found = std::ranges::find_if(subs, [&rec](const CFormular::SubFormula& sub) {
    return FieldText(sub.source.name) == FieldText(rec.name);
  });
  reused = found != subs.end() && SameBytes(found->source, rec);
  if (reused) return found->formula.get();
  if (found != subs.end()) subs.erase(found);
  if (!MayCompile(f)) return nullptr;

  auto sub = std::make_unique<CFormular>(&rec);
  sub->m_pDataHost = f.m_pDataHost;
  sub->m_pTradeHost = f.m_pTradeHost;
  if (!sub->Compile()) sub->m_indexInfo.flags |= kFlagCompileError;
  return subs.emplace_back(CFormular::SubFormula{rec, std::move(sub)}).formula.get();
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
  OtherSeries security;
  std::vector<_qxvalue> params;  // as given
  std::vector<AlignedLine> lines;

  bool Answers(std::string_view otherName, const OtherSeries& other,
               std::span<const _qxvalue> given) const {
    return name == otherName && security == other &&
           std::ranges::equal(params, given,
                              [](const _qxvalue& a, const _qxvalue& b) { return a == b; });
  }
};

void CFormular::Func_STKDATA(_qxresult& result, const FuncArgs& args) {
  const Id field = FindFunction(UpperText(args[2]));
  if (field == Id::kNone) return;
  const OtherSeries security = CodedSecurity(*this, args);
  const std::optional<OtherBars> other = FetchOtherBars(*this, security);
  if (!other) return;
  if (field == Id::kDataCount) return result.SetScalar(_qxvalue(other->count));

  tag_HISDAT* const aligned = other->Records();
  const bool isAligned = LineUpWithOwnBars(*this, aligned, other->count, security.period);
  SeriesCall call(*this, result, args);
  call.ShapeEmpty();
  if (!isAligned) return;
  // The own bars that the host found an other bar for.
  std::vector<int> linedUp;
  for (int i = 0; i < m_barCount; ++i) {
    if (!aligned[i].missing) linedUp.push_back(i);
  }
  if (field == Id::kBondYield) {
    return FillBondYields(*this, security.market, security.code, aligned, linedUp, call);
  }
  if (field == Id::kHisExpDays || field == Id::kHisExpDate) {
    return FillExpiry(*this, field, security.market, security.code, aligned,
                      BarRange(0, m_barCount), call);
  }
  const auto store = [&call, &linedUp, aligned](auto value) {
    for (const int i : linedUp) Store(call[i], value(aligned[i]));
  };
  if (WithPriceField(field, store) || WithDateField(field, store)) return;
  WithPositionField(field, {other->count, m_firstVisBar, m_visBarCount}, store);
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
  const std::optional<int> line =
      dot == text.npos ? 0 : FindOutputLine(*rec, UpperCase(text.substr(dot + 1)));
  if (!line) return;

  const OtherSeries security = ParsedSecurity(*this, args);
  std::vector<_qxvalue> given;
  for (int i = kFirstParam; i < args.size() && i < kFirstParam + kMaxParams; ++i) {
    given.push_back(args[i].Value());
  }
  for (const std::shared_ptr<RefIndiInfo>& entry : m_refIndis) {
    if (!entry->Answers(name, security, given)) continue;
    if (*line < std::ssize(entry->lines)) FillFromLine(*this, result, args, entry->lines[*line]);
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
      std::erase_if(m_subFormulas, [&sub](const auto& kept) { return kept.formula.get() == &sub; });
    }
    return;
  }

  auto entry = std::make_shared<RefIndiInfo>(RefIndiInfo{name, security, std::move(given), {}});
  for (const CaclOutPut& output : sub.m_outputs) {
    entry->lines.push_back(AlignLine(*this, output.Values(), sub.Bars(), security.period));
  }
  m_refIndis.push_back(entry);
  if (*line < std::ssize(entry->lines)) FillFromLine(*this, result, args, entry->lines[*line]);
}

void CFormular::Func_STKCALC(_qxresult& result, const FuncArgs& args) {
  if (m_bCallsCutOff) return;
  // On the heap, as the sub-formula is: its run stands on this frame.
  const auto temporary = std::make_unique<TemporaryRecord>(*this, args[2].Value().ToString());
  const tag_INDEXINFO& rec = temporary->rec;

  const OtherSeries security = ParsedSecurity(*this, args);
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
               AlignLine(*this, sub->m_outputs.front().Values(), sub->Bars(), security.period));
}

}  // namespace tovmir
