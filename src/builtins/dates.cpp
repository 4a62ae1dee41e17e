// The date and time words: the local clock, the date, time and place of each bar, parts of date
// and time numbers, day arithmetic and the lunar calendar. Every value is an integer.
#include <optional>

#include "builtins/bar_fields.h"
#include "builtins/calendar.h"
#include "platform/platform.h"

namespace tovmir {
namespace {

constexpr int kDaysPerWeek = 7;

// Gives `part` of the bar's lunar date YYYYMMDD, when it has one.
template <class Part>
auto LunarPart(Part part) {
  return [part](Bar bar) -> std::optional<int32_t> {
    // The fields are checked first: a month of 112 would carry into the year.
    if (!IsRealDate(bar.year, bar.month, bar.day)) return std::nullopt;
    const std::optional<int32_t> lunar = SolarToLunar(bar.year * 10000 + bar.month * 100 + bar.day);
    if (!lunar) return std::nullopt;
    return part(*lunar);
  };
}

// Calls `use` with a function that gives the word's part of a bar's lunar date.
template <class Use>
void WithLunarField(Id id, Use use) {
  switch (id) {
    case Id::kLYear:
      return use(LunarPart([](int32_t lunar) { return lunar / 10000 - 1900; }));
    case Id::kLMonth:
      return use(LunarPart([](int32_t lunar) { return lunar % 10000 / 100; }));
    case Id::kLDay:
      return use(LunarPart([](int32_t lunar) { return lunar % 100; }));
    default:
      return;
  }
}

// The parts of a date or time number that DATEPART gives.
std::optional<int32_t> DatePart(Id id, int32_t number) {
  const int32_t high = number / 10000;
  const int32_t low = number % 10000;
  switch (id) {
    case Id::kYearOfDate:
      return high + 1900;
    case Id::kMonthOfDate:
    case Id::kMinuteOfTime:
      return low / 100;
    case Id::kDayOfDate:
    case Id::kSecondOfTime:
      return low % 100;
    case Id::kHourOfTime:
      return high;
    default:
      return std::nullopt;
  }
}

// Applies `convert` to each element of the one numeric argument: a scalar gives a scalar, a
// series a series. Empty elements read as 0.
template <class Convert>
void ConvertEach(CFormular& f, _qxresult& result, const FuncArgs& args, Convert convert) {
  if (args[0].subtype != Subtype::kNumber) return;
  if (args[0].Count() == 0) {
    result.SetKind(ResultKind::kScalar, Subtype::kNumber);
    return Store(result.scalar, convert(args[0].scalar.ToInt()));
  }
  SeriesCall call(f, result, args);
  call.Shape();
  const Elements x = call.Arg(0);
  for (const int bar : call.Bars()) Store(call[bar], convert(x[bar].ToInt()));
}

std::optional<int32_t> DaysBetween(const _qxvalue& from, const _qxvalue& to) {
  if (from.IsEmpty() || to.IsEmpty()) return std::nullopt;
  const std::optional<CivilDate> start = ReadDateNumber(from.ToInt());
  const std::optional<CivilDate> end = ReadDateNumber(to.ToInt());
  if (!start || !end) return std::nullopt;
  return Fit(DayNumber(*end) - DayNumber(*start));
}

}  // namespace

void CFormular::Func_CURRENTDATETIME(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  const LocalTime now = ReadLocalTime();
  switch (args.id()) {
    case Id::kCurrentDate:
      return result.SetValue(_qxvalue((now.year - 1900) * 10000 + now.month * 100 + now.day));
    case Id::kCurrentTime:
      return result.SetValue(_qxvalue(now.hour * 10000 + now.minute * 100 + now.second));
    case Id::kCurrentWeekDay:
      return result.SetValue(_qxvalue(now.weekday));
    default:
      return;
  }
}

void CFormular::Func_BARINFO(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.Shape();
  const int bars = m_barCount;
  const int64_t first = m_firstVisBar;
  const int64_t count = m_visBarCount;
  switch (args.id()) {
    case Id::kBarPos:
      for (const int bar : call.Bars()) call[bar].SetInt(bar);
      return;
    case Id::kVisBarPos:
      for (const int bar : call.Bars()) Store(call[bar], Fit(bar - first));
      return;
    case Id::kBarStatus:
      // Whichever way it is computed, a bar's status follows from its place alone.
      for (const int bar : call.Bars()) {
        call[bar].SetInt(bar == bars - 1 ? kLastBar : bar == 0 ? kFirstBar : kBetween);
      }
      return;
    case Id::kIsLastBar:
      for (const int bar : call.Bars()) call[bar].SetBool(bar == bars - 1);
      return;
    case Id::kIsLastVisBar:
      for (const int bar : call.Bars()) call[bar].SetBool(bar == first + count - 1);
      return;
    case Id::kVisBarStatus:
      for (const int bar : call.Bars()) {
        call[bar].SetInt(VisibleStatusOf(bar, first, count, call.IsFull()));
      }
      return;
    default:
      break;
  }
  const auto store = [call, bars = Bars()](auto field) {
    for (const int bar : call.Bars()) Store(call[bar], field(bars[bar]));
  };
  if (!WithDateField(args.id(), store)) WithLunarField(args.id(), store);
}

void CFormular::Func_LUNARDATE(_qxresult& result, const FuncArgs& args) {
  Func_BARINFO(result, args);
}

void CFormular::Func_DATEPART(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  // A part of nothing, or of a text, is nothing.
  const _qxvalue& value = args[0].Value();
  if (args[0].subtype != Subtype::kNumber || !value.IsNumber()) return;
  Store(result.scalar, DatePart(args.id(), value.ToInt()));
}

void CFormular::Func_TIMETOT0(_qxresult& result, const FuncArgs& args) {
  ConvertEach(*this, result, args, [](int32_t time) {
    const int32_t hours = time / 10000;
    const int32_t minutes = (time - hours * 10000) / 100;
    return hours * kSecondsPerHour + minutes * kSecondsPerMinute + time % 100;
  });
}

// Hours beyond what a time number can hold give nothing.
void CFormular::Func_T0TOTIME(_qxresult& result, const FuncArgs& args) {
  ConvertEach(*this, result, args, [](int32_t seconds) {
    const int64_t hours = seconds / kSecondsPerHour;
    const int64_t minutes = (seconds - hours * kSecondsPerHour) / kSecondsPerMinute;
    return Fit(hours * 10000 + minutes * 100 + seconds % kSecondsPerMinute);
  });
}

void CFormular::Func_DATEDIFF(_qxresult& result, const FuncArgs& args) {
  if (args[0].subtype != Subtype::kNumber || args[1].subtype != Subtype::kNumber) return;
  if (args[0].Count() == 0 && args[1].Count() == 0) {
    result.SetKind(ResultKind::kScalar, Subtype::kNumber);
    return Store(result.scalar, DaysBetween(args[0].scalar, args[1].scalar));
  }
  SeriesCall call(*this, result, args);
  call.Shape();
  const Elements from = call.Arg(0);
  const Elements to = call.Arg(1);
  for (const int bar : call.Bars()) Store(call[bar], DaysBetween(from[bar], to[bar]));
}

void CFormular::Func_PREVNEXTDATE(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  call.Shape();
  const Id id = args.id();
  const int64_t days =
      int64_t{call.IntArg(0)} * (id == Id::kPrevWeek || id == Id::kNextWeek ? kDaysPerWeek : 1);
  const int64_t shift = id == Id::kPrevDate || id == Id::kPrevWeek ? -days : days;
  const std::span<const tag_HISDAT> bars = Bars();
  for (const int bar : call.Bars()) {
    const std::optional<int64_t> day = DayNumberOf(bars[bar]);
    if (day) Store(call[bar], MakeDateNumber(DateOfDayNumber(*day + shift)));
  }
}

}  // namespace tovmir
