/*
 * Holds the formula language's vocabulary as constant tables and loads it into three global maps:
 * names to ids, ids to function data, and keywords to ids. BuildFuncTable empties the maps and
 * fills them from the tables, choosing some by feature bits, and must run before a built-in name
 * can be found. RegisterFunc and UnregisterFunc change single entries later, and a rebuild drops
 * what they added. A lookup goes from name to id and then from id to data, so several names can
 * share one function. Each change raises g_funcTableGeneration, so it can be noticed by comparing
 * that number.
 */
#include "engine/func_table.h"

#include <span>
#include <string_view>

#include "engine/formular.h"
#include "tovmir/calc_interface.h"

namespace tovmir {
namespace {

using enum ResultType;
using enum FuncKind;
// ResultType and FuncKind are opened with using enum above, so a bare kNone is already the result
// type of the attribute rows, and the flag needs a name of its own. Rows spell it out where
// valueArgs follows, because the fields are given by position and flags comes before valueArgs.
constexpr FuncFlags kNoFlags = FuncFlags::kNone;
constexpr FuncFlags kLooksAhead = FuncFlags::kLooksAhead;
// Set on the index rows, on those that take another security's data or option lists, and on the
// fund flow rows. RAND has it too, though its row is otherwise like the other Func_MATH rows.
constexpr FuncFlags kReadsOutside = FuncFlags::kReadsOutside;
// Set on MESSAGEBOX, BUY, SELL and DELETEORDER. The trading rows that ask for equity, margins,
// positions or order status use the same Func_TRADE routine without it, so the flag belongs to the
// row and not to the routine.
constexpr FuncFlags kActs = FuncFlags::kActs;

// One letter an argument: "n" a number, "a" an array, "x" any value or series.
struct Args {
  // The common case, in which each letter is a required argument: Args("n") takes exactly one and
  // Args() takes none. Being explicit, it keeps a bare string in a row from turning into an
  // argument list.
  constexpr explicit Args(std::string_view letters = "")
      : Args(letters, static_cast<int>(letters.size())) {}
  // Used where trailing arguments may be left out. Args("xxnn", 3) accepts three or four, and
  // Args("n", 0) accepts one or none. atLeast must not exceed the number of letters, or no call
  // could satisfy both limits.
  constexpr Args(std::string_view letters, int atLeast) : types(letters), required(atLeast) {}

  std::string_view types;
  int required;
};

// One line of a function table, written as an aggregate: values go to the fields by position, and
// trailing ones may be left out to take their defaults. A new field therefore belongs at the end,
// with a default, or the values in the existing rows shift.
struct Row {
  // The key in the data map. A second row with the same id would replace the first one's data,
  // though both names would still lead to that id.
  Id id;
  // Null for operations that have no spelling to look up, such as assignment and reading or
  // setting an array element. Those are registered by id alone.
  const char* name;
  ResultType result;
  Args args;
  // Colours and attributes share kStyle, but colours have a kScalar result and a routine, so the
  // kind alone does not tell the two apart.
  FuncKind kind;
  // Stays null for the attribute rows such as ALIGN and NODRAW, so it has to be tested before a
  // call. Many rows share one routine: CLOSE and OPEN both name Func_HISDATA, SLOPE names
  // Func_FORCAST and WINNER names Func_COST. A change in such a routine reaches every row that
  // names it.
  Routine routine = nullptr;
  FuncFlags flags = FuncFlags::kNone;
  // One bit for an argument position, bit 0 for the first, built with ValueArgs. STRFIND has
  // ValueArgs(2), so its third argument is marked. Zero marks none.
  uint32_t valueArgs = 0;
};

// The arguments from `first` on, every `step`-th one, up to FuncArgs' most.
constexpr uint32_t ValueArgs(int first, int step = 32) {
  uint32_t bits = 0;
  // The default step of 32 leaves the range after one round, so ValueArgs(2) sets bit 2 alone and
  // gives 4. ValueArgs(0, 1) sets all 32 bits, and ValueArgs(3, 2) sets bits 3, 5, 7 and so on up
  // to 31. arg stays below 32 because a longer shift would be undefined, and step has to be
  // positive for the loop to end.
  for (int arg = first; arg < 32; arg += step) bits |= 1u << arg;
  return bits;
}

struct Name {
  const char* text;
  Id id;
};

// The functions registered whatever the features are. The letters of Args and the bits of
// ValueArgs have to agree by position: FILLRGN2 has its n letters at 3, 5, 7 and onwards, counted
// from 0, and ValueArgs(3, 2) marks the same places. A call of variable length is written with as
// many letters as the longest one may have, so MAX asks for two arguments and ends where its
// letters end. A row whose name is also an alias would lose that name, as the aliases are stored
// later.
constexpr Row kFunctions[] = {
    // Quotes and finance data
    {Id::kDynaInfo, "DYNAINFO", kScalar, Args("n"), kSnapshot, &CFormular::Func_DYNAINFO},
    {Id::kDynaInfo2, "DYNAINFO2", kScalar, Args("nn"), kSnapshot, &CFormular::Func_DYNAINFO2},
    {Id::kFinance, "FINANCE", kScalar, Args("n"), kSnapshot, &CFormular::Func_FINANCE},
    {Id::kFinance2, "FINANCE2", kScalar, Args("nn"), kSnapshot, &CFormular::Func_FINANCE2},
    {Id::kCapital, "CAPITAL", kScalar, Args(), kSnapshot, &CFormular::Func_CAPITAL},
    {Id::kBondsInfo, "BONDSINFO", kScalar, Args("n"), kSnapshot, &CFormular::Func_BONDSINFO},
    {Id::kBondsInfo2, "BONDSINFO2", kScalar, Args("nn"), kSnapshot, &CFormular::Func_BONDSINFO2},
    {Id::kOptionInfo, "OPTIONINFO", kScalar, Args("n"), kSnapshot, &CFormular::Func_OPTIONINFO},
    {Id::kOptionInfo2, "OPTIONINFO2", kScalar, Args("nn"), kSnapshot, &CFormular::Func_OPTIONINFO2},
    {Id::kConverFactor, "CONVERFACTOR", kScalar, Args("n"), kSnapshot,
     &CFormular::Func_CONVERFACTOR},
    {Id::kConverFactor2, "CONVERFACTOR2", kScalar, Args("nn"), kSnapshot,
     &CFormular::Func_CONVERFACTOR2},

    // Bar data
    {Id::kClose, "CLOSE", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kOpen, "OPEN", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kHigh, "HIGH", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kLow, "LOW", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kVol, "VOL", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kAmount, "AMOUNT", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kTurnover, "TURNOVER", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kAdvance, "ADVANCE", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kDecline, "DECLINE", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kIsUp, "ISUP", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kIsEqual, "ISEQUAL", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kIsDown, "ISDOWN", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kZbs, "ZBS", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kSettlePrice, "SETTLEPRICE", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kBuyVol, "BUYVOL", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kSellVol, "SELLVOL", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kDataCount, "DATACOUNT", kScalar, Args(), kSnapshot, &CFormular::Func_DATACOUNT},
    {Id::kIndexA, "INDEXA", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA, kReadsOutside},
    {Id::kIndexAdv, "INDEXADV", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA,
     kReadsOutside},
    {Id::kIndexDec, "INDEXDEC", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA,
     kReadsOutside},
    {Id::kIndexC, "INDEXC", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA, kReadsOutside},
    {Id::kIndexH, "INDEXH", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA, kReadsOutside},
    {Id::kIndexL, "INDEXL", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA, kReadsOutside},
    {Id::kIndexO, "INDEXO", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA, kReadsOutside},
    {Id::kIndexV, "INDEXV", kSeries, Args(), kBarData, &CFormular::Func_INDEXDATA, kReadsOutside},
    {Id::kBondYield, "BONDYIELD", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kHisExpDays, "HISEXPDAYS", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kHisExpDate, "HISEXPDATE", kSeries, Args(), kBarData, &CFormular::Func_HISDATA},
    {Id::kVisBarCount, "VISBARCOUNT", kScalar, Args(), kSnapshot, &CFormular::Func_VISBARCOUNT},

    // References and filters
    {Id::kRef, "REF", kSeries, Args("xx"), kFunction, &CFormular::Func_REF},
    {Id::kBackSet, "BACKSET", kSeries, Args("xx"), kFunction, &CFormular::Func_BACKSET,
     kLooksAhead},
    {Id::kAltFilter, "ALTFILTER", kSeries, Args("xx"), kFunction, &CFormular::Func_ALTFILTER},
    {Id::kStkIndi, "STKINDI", kSeries, Args("nnnnnnnnnnnnnnnnnnn", 3), kFunction,
     &CFormular::Func_STKINDI, kReadsOutside},
    {Id::kStkData, "STKDATA", kSeries, Args("nnn"), kFunction, &CFormular::Func_STKDATA,
     kReadsOutside},
    {Id::kRefX, "REFX", kSeries, Args("xx"), kFunction, &CFormular::Func_REFX, kLooksAhead},
    {Id::kFilter, "FILTER", kSeries, Args("xx"), kFunction, &CFormular::Func_FILTER},
    {Id::kTFilter, "TFILTER", kSeries, Args("xxn"), kFunction, &CFormular::Func_TFILTER, kNoFlags,
     ValueArgs(2)},
    {Id::kStkCalc, "STKCALC", kSeries, Args("nnn"), kFunction, &CFormular::Func_STKCALC,
     kReadsOutside},
    {Id::kRefDate, "REFDATE", kSeries, Args("xx"), kFunction, &CFormular::Func_REFDATE,
     kLooksAhead},
    {Id::kFilterX, "FILTERX", kSeries, Args("xx"), kFunction, &CFormular::Func_FILTERX,
     kLooksAhead},

    // Windows over the bars, and option analytics
    {Id::kBarsCount, "BARSCOUNT", kSeries, Args("x"), kFunction, &CFormular::Func_BARSCOUNT},
    {Id::kBarsLast, "BARSLAST", kSeries, Args("x"), kFunction, &CFormular::Func_BARSLAST},
    {Id::kBarsSince, "BARSSINCE", kSeries, Args("x"), kFunction, &CFormular::Func_BARSSINCE},
    {Id::kHhv, "HHV", kSeries, Args("xx"), kFunction, &CFormular::Func_HHV},
    {Id::kHhvBars, "HHVBARS", kSeries, Args("xx"), kFunction, &CFormular::Func_HHVBARS},
    {Id::kLlv, "LLV", kSeries, Args("xx"), kFunction, &CFormular::Func_LLV},
    {Id::kLlvBars, "LLVBARS", kSeries, Args("xx"), kFunction, &CFormular::Func_LLVBARS},
    {Id::kCount, "COUNT", kSeries, Args("xx"), kFunction, &CFormular::Func_COUNT},
    {Id::kMa, "MA", kSeries, Args("xx"), kFunction, &CFormular::Func_MA},
    {Id::kSum, "SUM", kSeries, Args("xx"), kFunction, &CFormular::Func_SUM},
    {Id::kDma, "DMA", kSeries, Args("xx"), kFunction, &CFormular::Func_DMA},
    {Id::kEma, "EMA", kSeries, Args("xx"), kFunction, &CFormular::Func_EMA},
    {Id::kMema, "MEMA", kSeries, Args("xx"), kFunction, &CFormular::Func_MEMA},
    {Id::kSma, "SMA", kSeries, Args("xxx"), kFunction, &CFormular::Func_SMA},
    {Id::kWma, "WMA", kSeries, Args("xx"), kFunction, &CFormular::Func_WMA},
    {Id::kVolatility, "VOLATILITY", kSeries, Args("xn", 1), kFunction, &CFormular::Func_VOLATILITY,
     kLooksAhead},
    {Id::kImpliedVolatility, "IMPLIEDVOLATILITY", kSeries, Args("xna", 2), kFunction,
     &CFormular::Func_IMPLIEDVOLATILITY, kNoFlags, ValueArgs(0) | ValueArgs(1)},
    {Id::kOptionGreekValue, "OPTIONGREEKVALUE", kSeries, Args("xnna", 3), kFunction,
     &CFormular::Func_OPTIONGREEKVALUE, kReadsOutside},
    {Id::kSumBars, "SUMBARS", kSeries, Args("xx"), kFunction, &CFormular::Func_SUMBARS},

    // Dates and times
    {Id::kCurrentDate, "CURRENTDATE", kScalar, Args(), kSnapshot, &CFormular::Func_CURRENTDATETIME},
    {Id::kCurrentTime, "CURRENTTIME", kScalar, Args(), kSnapshot, &CFormular::Func_CURRENTDATETIME},
    {Id::kCurrentWeekDay, "CURRENTWEEKDAY", kScalar, Args(), kSnapshot,
     &CFormular::Func_CURRENTDATETIME},
    {Id::kYearOfDate, "YEAROFDATE", kScalar, Args("n"), kFunction, &CFormular::Func_DATEPART},
    {Id::kMonthOfDate, "MONTHOFDATE", kScalar, Args("n"), kFunction, &CFormular::Func_DATEPART},
    {Id::kDayOfDate, "DAYOFDATE", kScalar, Args("n"), kFunction, &CFormular::Func_DATEPART},
    {Id::kHourOfTime, "HOUROFTIME", kScalar, Args("n"), kFunction, &CFormular::Func_DATEPART},
    {Id::kMinuteOfTime, "MINUTEOFTIME", kScalar, Args("n"), kFunction, &CFormular::Func_DATEPART},
    {Id::kSecondOfTime, "SECONDOFTIME", kScalar, Args("n"), kFunction, &CFormular::Func_DATEPART},
    {Id::kDate, "DATE", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kTime, "TIME", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kYear, "YEAR", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kMonth, "MONTH", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kDay, "DAY", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kWeekDay, "WEEKDAY", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kHour, "HOUR", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kMinute, "MINUTE", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kBarPos, "BARPOS", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kBarStatus, "BARSTATUS", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kDateDiff, "DATEDIFF", kLikeArgs, Args("xx"), kFunction, &CFormular::Func_DATEDIFF},
    {Id::kTime0, "TIME0", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kTimeToT0, "TIMETOT0", kLikeArgs, Args("x"), kFunction, &CFormular::Func_TIMETOT0},
    {Id::kT0ToTime, "T0TOTIME", kLikeArgs, Args("x"), kFunction, &CFormular::Func_T0TOTIME},
    {Id::kLYear, "LYEAR", kSeries, Args(), kBarData, &CFormular::Func_LUNARDATE},
    {Id::kLMonth, "LMONTH", kSeries, Args(), kBarData, &CFormular::Func_LUNARDATE},
    {Id::kLDay, "LDAY", kSeries, Args(), kBarData, &CFormular::Func_LUNARDATE},
    {Id::kPrevDate, "PREVDATE", kSeries, Args("n"), kFunction, &CFormular::Func_PREVNEXTDATE,
     kNoFlags, ValueArgs(0)},
    {Id::kNextDate, "NEXTDATE", kSeries, Args("n"), kFunction, &CFormular::Func_PREVNEXTDATE,
     kNoFlags, ValueArgs(0)},
    {Id::kPrevWeek, "PREVWEEK", kSeries, Args("n"), kFunction, &CFormular::Func_PREVNEXTDATE,
     kNoFlags, ValueArgs(0)},
    {Id::kNextWeek, "NEXTWEEK", kSeries, Args("n"), kFunction, &CFormular::Func_PREVNEXTDATE,
     kNoFlags, ValueArgs(0)},
    {Id::kMarketDate, "MARKETDATE", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kMarketTime, "MARKETTIME", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kTimePoint, "TIMEPOINT", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kTotalPoint, "TOTALPOINT", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kOpenTime, "OPENTIME", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kCloseTime, "CLOSETIME", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kMarketStatus, "MARKETSTATUS", kScalar, Args(), kSnapshot, &CFormular::Func_MARKETINFO},
    {Id::kVisBarPos, "VISBARPOS", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kVisBarStatus, "VISBARSTATUS", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},

    // Mathematics
    {Id::kAbs, "ABS", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kAcos, "ACOS", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kAsin, "ASIN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kAtan, "ATAN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kCeiling, "CEILING", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kCos, "COS", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kExp, "EXP", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kFloor, "FLOOR", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kFracPart, "FRACPART", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kIntPart, "INTPART", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kLn, "LN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kLog, "LOG", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kMax, "MAX", kLikeArgs, Args("xxxxxxxxxxxxxxxx", 2), kFunction, &CFormular::Func_MATH},
    {Id::kMod, "MOD", kLikeArgs, Args("xx"), kFunction, &CFormular::Func_MATH},
    {Id::kPow, "POW", kLikeArgs, Args("xx"), kFunction, &CFormular::Func_MATH},
    {Id::kRand, "RAND", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH, kReadsOutside},
    {Id::kReverse, "REVERSE", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kRound, "ROUND", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kSin, "SIN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kSqrt, "SQRT", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kSgn, "SGN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kTan, "TAN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_MATH},
    {Id::kMin, "MIN", kLikeArgs, Args("xxxxxxxxxxxxxxxx", 2), kFunction, &CFormular::Func_MATH},

    // Logic
    {Id::kNot, "NOT", kLikeArgs, Args("x"), kFunction, &CFormular::Func_NOT},
    {Id::kBetween, "BETWEEN", kLikeArgs, Args("xxx"), kFunction, &CFormular::Func_BETWEEN},
    {Id::kAll, "ALL", kSeries, Args("xx"), kFunction, &CFormular::Func_ALL},
    {Id::kAny, "ANY", kSeries, Args("xx"), kFunction, &CFormular::Func_ANY},
    {Id::kIfElse, "IFELSE", kLikeArgs, Args("xxx"), kFunction, &CFormular::Func_IF},
    {Id::kIfS, "IFS", kLikeArgs, Args("xxx"), kFunction, &CFormular::Func_IFS},
    {Id::kRange, "RANGE", kLikeArgs, Args("xxx"), kFunction, &CFormular::Func_RANGE},
    {Id::kCross, "CROSS", kSeries, Args("xx"), kFunction, &CFormular::Func_CROSS},
    {Id::kLongCross, "LONGCROSS", kSeries, Args("xxx"), kFunction, &CFormular::Func_LONGCROSS},
    {Id::kLast, "LAST", kSeries, Args("x"), kFunction, &CFormular::Func_LAST},
    {Id::kValueWhen, "VALUEWHEN", kSeries, Args("xx"), kFunction, &CFormular::Func_VALUEWHEN},
    {Id::kIsLastBar, "ISLASTBAR", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},
    {Id::kLastCross, "LASTCROSS", kSeries, Args("xxx"), kFunction, &CFormular::Func_LASTCROSS},
    {Id::kIsLastVisBar, "ISLASTVISBAR", kSeries, Args(), kBarData, &CFormular::Func_BARINFO},

    // Statistics
    {Id::kAveDev, "AVEDEV", kSeries, Args("xx"), kFunction, &CFormular::Func_AVEDEV},
    {Id::kDevSq, "DEVSQ", kSeries, Args("xx"), kFunction, &CFormular::Func_DEVSQ},
    {Id::kForcast, "FORCAST", kSeries, Args("xx"), kFunction, &CFormular::Func_FORCAST},
    {Id::kSlope, "SLOPE", kSeries, Args("xx"), kFunction, &CFormular::Func_FORCAST},
    {Id::kStd, "STD", kSeries, Args("xx"), kFunction, &CFormular::Func_STD},
    {Id::kStdDev, "STDDEV", kSeries, Args("xx"), kFunction, &CFormular::Func_STDDEV},
    {Id::kStdP, "STDP", kSeries, Args("xx"), kFunction, &CFormular::Func_STDP},
    {Id::kVar, "VAR", kSeries, Args("xx"), kFunction, &CFormular::Func_VAR},
    {Id::kVarP, "VARP", kSeries, Args("xx"), kFunction, &CFormular::Func_VARP},
    {Id::kCovar, "COVAR", kSeries, Args("xxx"), kFunction, &CFormular::Func_COVAR},
    {Id::kRelate, "RELATE", kSeries, Args("xxx"), kFunction, &CFormular::Func_RELATE},
    {Id::kBeta, "BETA", kSeries, Args("x"), kFunction, &CFormular::Func_BETA},
    {Id::kBetaEx, "BETAEX", kSeries, Args("xxx"), kFunction, &CFormular::Func_BETAEX},

    // Trend and cost distribution
    {Id::kCost, "COST", kSeries, Args("n"), kFunction, &CFormular::Func_COST, kLooksAhead},
    {Id::kZig, "ZIG", kSeries, Args("nnn", 2), kFunction, &CFormular::Func_ZIG, kLooksAhead},
    {Id::kSar, "SAR", kSeries, Args("nnn"), kFunction, &CFormular::Func_SAR, kNoFlags,
     ValueArgs(0, 1)},
    {Id::kPeak, "PEAK", kSeries, Args("nnnn", 3), kFunction, &CFormular::Func_PEAKTROUGH,
     kLooksAhead},
    {Id::kPeakBars, "PEAKBARS", kSeries, Args("nnnn", 3), kFunction, &CFormular::Func_PEAKTROUGH,
     kLooksAhead},
    {Id::kSarTurn, "SARTURN", kSeries, Args("nnn"), kFunction, &CFormular::Func_SARTURN, kNoFlags,
     ValueArgs(0, 1)},
    {Id::kSlowDownCross, "SLOWDOWNCROSS", kSeries, Args("xxx"), kFunction,
     &CFormular::Func_LONGCROSS},
    {Id::kSlowUpCross, "SLOWUPCROSS", kSeries, Args("xxx"), kFunction, &CFormular::Func_LONGCROSS},
    {Id::kTrough, "TROUGH", kSeries, Args("nnnn", 3), kFunction, &CFormular::Func_PEAKTROUGH,
     kLooksAhead},
    {Id::kTroughBars, "TROUGHBARS", kSeries, Args("nnnn", 3), kFunction,
     &CFormular::Func_PEAKTROUGH, kLooksAhead},
    {Id::kWinner, "WINNER", kSeries, Args("x"), kFunction, &CFormular::Func_COST, kLooksAhead},
    {Id::kSarVesk, "SAR_VESK", kSeries, Args("nnn"), kFunction, &CFormular::Func_SAR_VESK, kNoFlags,
     ValueArgs(0, 1)},

    // Drawing
    {Id::kDrawBarLine, "DRAWBARLINE", kSeries, Args("xxxx"), kDrawing,
     &CFormular::Func_DRAWBARLINE},
    {Id::kDrawBkBmp, "DRAWBKBMP", kSeries, Args("xn"), kDrawing, &CFormular::Func_DRAWBKBMP},
    {Id::kDrawBmp, "DRAWBMP", kSeries, Args("xxnn", 3), kDrawing, &CFormular::Func_DRAWBMP},
    {Id::kDrawGbk, "DRAWGBK", kSeries, Args("xnnn", 2), kDrawing, &CFormular::Func_DRAWGBK},
    {Id::kDrawIcon, "DRAWICON", kSeries, Args("xxnn", 3), kDrawing, &CFormular::Func_DRAWICON},
    {Id::kDrawKLine, "DRAWKLINE", kSeries, Args("xxxx"), kDrawing, &CFormular::Func_DRAWKLINE},
    {Id::kDrawLine, "DRAWLINE", kSeries, Args("xxxxn", 4), kDrawing, &CFormular::Func_DRAWLINE},
    {Id::kDrawNumber, "DRAWNUMBER", kSeries, Args("xxxn"), kDrawing, &CFormular::Func_DRAWNUMBER},
    {Id::kDrawSl, "DRAWSL", kSeries, Args("xxxnn"), kDrawing, &CFormular::Func_DRAWSL},
    {Id::kDrawText, "DRAWTEXT", kSeries, Args("xxxn", 3), kDrawing, &CFormular::Func_DRAWTEXT},
    {Id::kFillRgn, "FILLRGN", kSeries, Args("xxx"), kDrawing, &CFormular::Func_FILLRGN},
    {Id::kPartLine, "PARTLINE", kSeries, Args("xx"), kDrawing, &CFormular::Func_PARTLINE},
    {Id::kPolyLine, "POLYLINE", kSeries, Args("xx"), kDrawing, &CFormular::Func_POLYLINE},
    {Id::kStickLine, "STICKLINE", kSeries, Args("xxxnn"), kDrawing, &CFormular::Func_STICKLINE},
    {Id::kVertLine, "VERTLINE", kSeries, Args("xn", 1), kDrawing, &CFormular::Func_VERTLINE},
    {Id::kDrawKLineEx, "DRAWKLINEEX", kSeries, Args("xxxxx"), kDrawing,
     &CFormular::Func_DRAWKLINEEX},
    {Id::kTextOut, "TEXTOUT", kSeries, Args("xnnnn", 2), kDrawing, &CFormular::Func_TEXTOUT},
    {Id::kDrawRgnGbk, "DRAWRGNGBK", kSeries, Args("xnn"), kDrawing, &CFormular::Func_DRAWRGNGBK},
    {Id::kFillRgn2, "FILLRGN2", kSeries, Args("xxxnxnxnxnxnxnxnxnxnxn", 3), kDrawing,
     &CFormular::Func_FILLRGN2, kNoFlags, ValueArgs(3, 2)},
    {Id::kPartLine2, "PARTLINE2", kSeries, Args("xxnxnxnxnxnxnxnxnxnxn", 2), kDrawing,
     &CFormular::Func_PARTLINE2, kNoFlags, ValueArgs(2, 2)},

    // Attributes and styles
    {Id::kAlign, "ALIGN", kNone, Args("n"), kStyle},
    {Id::kVAlign, "VALIGN", kNone, Args("n"), kStyle},
    {Id::kFontSize, "FONTSIZE", kNone, Args("n"), kStyle},
    {Id::kPrecision, "PRECISION", kNone, Args("n"), kStyle},
    {Id::kLineThick, "LINETHICK", kNone, Args("n"), kStyle},
    {Id::kAutoHide, "AUTOHIDE", kNone, Args(), kStyle},
    {Id::kNoDraw, "NODRAW", kNone, Args(), kStyle},
    {Id::kCircleDot, "CIRCLEDOT", kNone, Args(), kStyle},
    {Id::kColorStick, "COLORSTICK", kNone, Args(), kStyle},
    {Id::kCrossDot, "CROSSDOT", kNone, Args(), kStyle},
    {Id::kPointDot, "POINTDOT", kNone, Args(), kStyle},
    {Id::kStick, "STICK", kNone, Args(), kStyle},
    {Id::kVolStick, "VOLSTICK", kNone, Args(), kStyle},
    {Id::kFlagBuy, "FLAGBUY", kNone, Args(), kStyle},
    {Id::kFlagSell, "FLAGSELL", kNone, Args(), kStyle},
    {Id::kFlagBuyShort, "FLAGBUYSHORT", kNone, Args(), kStyle},
    {Id::kFlagSellShort, "FLAGSELLSHORT", kNone, Args(), kStyle},
    {Id::kBarStick, "BARSTICK", kNone, Args(), kStyle},
    {Id::kKStick, "KSTICK", kNone, Args(), kStyle},
    {Id::kDash, "DASH", kNone, Args(), kStyle},
    {Id::kSslVeskInternal, "SSL_VESKINTERNAL", kNone, Args(), kStyle},

    // Colours
    {Id::kColor, "COLOR", kScalar, Args("n"), kStyle, &CFormular::Func_COLOR},
    {Id::kColorRgb, "COLORRGB", kScalar, Args("nnn"), kStyle, &CFormular::Func_COLOR},
    {Id::kSysColor, "SYSCOLOR", kScalar, Args("n"), kStyle, &CFormular::Func_COLOR},
    {Id::kColorRed, "COLORRED", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorGreen, "COLORGREEN", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorBlue, "COLORBLUE", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorYellow, "COLORYELLOW", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorOrange, "COLORORANGE", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorPurple, "COLORPURPLE", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorBlack, "COLORBLACK", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorWhite, "COLORWHITE", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorMagenta, "COLORMAGENTA", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorCyan, "COLORCYAN", kScalar, Args(), kStyle, &CFormular::Func_COLOR},
    {Id::kColorGray, "COLORGRAY", kScalar, Args(), kStyle, &CFormular::Func_COLOR},

    // Strings
    {Id::kLowerStr, "LOWERSTR", kLikeArgs, Args("x"), kFunction, &CFormular::Func_LOWERSTR},
    {Id::kUpperStr, "UPPERSTR", kLikeArgs, Args("x"), kFunction, &CFormular::Func_UPPERSTR},
    {Id::kTrim, "TRIM", kLikeArgs, Args("x"), kFunction, &CFormular::Func_TRIM},
    {Id::kLTrim, "LTRIM", kLikeArgs, Args("x"), kFunction, &CFormular::Func_LTRIM},
    {Id::kRTrim, "RTRIM", kLikeArgs, Args("x"), kFunction, &CFormular::Func_RTRIM},
    {Id::kStrCmp, "STRCMP", kLikeArgs, Args("xx"), kFunction, &CFormular::Func_STRCMP},
    {Id::kStrFind, "STRFIND", kLikeArgs, Args("xxn"), kFunction, &CFormular::Func_STRFIND, kNoFlags,
     ValueArgs(2)},
    {Id::kLike, "LIKE", kLikeArgs, Args("xx"), kFunction, &CFormular::Func_LIKE},
    {Id::kStrLen, "STRLEN", kLikeArgs, Args("x"), kFunction, &CFormular::Func_STRLEN},
    {Id::kStrToNum, "STRTONUM", kLikeArgs, Args("x"), kFunction, &CFormular::Func_STRTONUM},
    {Id::kNumToStr, "NUMTOSTR", kLikeArgs, Args("xn"), kFunction, &CFormular::Func_NUMTOSTR,
     kNoFlags, ValueArgs(1)},

    // The security and its market
    {Id::kGetMarketId, "GETMARKETID", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetMarketName, "GETMARKETNAME", kScalar, Args("n"), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetGroupId, "GETGROUPID", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetGroupName, "GETGROUPNAME", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetTradeUnit, "GETTRADEUNIT", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetCode, "GETCODE", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetName, "GETNAME", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kGetNameByCode, "GETNAMEBYCODE", kScalar, Args("n"), kFunction, &CFormular::Func_GETINFO},
    {Id::kDataPeriod, "DATAPERIOD", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kIsContract, "ISCONTRACT", kScalar, Args("n"), kFunction, &CFormular::Func_GETINFO},
    {Id::kStkType, "STKTYPE", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kExpiredDate, "EXPIREDDATE", kScalar, Args("n"), kFunction, &CFormular::Func_GETINFO},
    {Id::kDaysToExpired, "DAYSTOEXPIRED", kScalar, Args("n"), kFunction, &CFormular::Func_GETINFO},
    {Id::kRiskFreeRate, "RISKFREERATE", kScalar, Args(), kFunction, &CFormular::Func_GETINFO},
    {Id::kFindOption, "FINDOPTION", kScalar, Args("nnnn"), kFunction, &CFormular::Func_GETINFO},
    {Id::kVolMultiplier, "VOLMULTIPLIER", kScalar, Args("n", 0), kFunction,
     &CFormular::Func_GETINFO},
    {Id::kPricePrecision, "PRICEPRECISION", kScalar, Args("n", 0), kFunction,
     &CFormular::Func_GETINFO},
    {Id::kRefVixCode, "REFVIXCODE", kScalar, Args("n", 0), kFunction, &CFormular::Func_GETINFO},

    // Conversions
    {Id::kFxToRmb, "FXTORMB", kScalar, Args("n"), kFunction, &CFormular::Func_FXCONVERT},
    {Id::kRmbToFx, "RMBTOFX", kScalar, Args("n"), kFunction, &CFormular::Func_FXCONVERT},
    {Id::kFxToFx, "FXTOFX", kScalar, Args("nn"), kFunction, &CFormular::Func_FXCONVERT},
    {Id::kFxToUsd, "FXTOUSD", kScalar, Args("n"), kFunction, &CFormular::Func_FXCONVERT},
    {Id::kUnitToKg, "UNITTOKG", kScalar, Args("n"), kFunction, &CFormular::Func_KGTOUNIT},
    {Id::kKgToUnit, "KGTOUNIT", kScalar, Args("n"), kFunction, &CFormular::Func_KGTOUNIT},

    // Assignment, array elements and the message box
    {Id::kAssign, nullptr, kNone, Args("xx"), kFunction, &CFormular::Func_ASSIGN},
    {Id::kMessageBox, "MESSAGEBOX", kScalar, Args("nnn"), kSystem, &CFormular::Func_MESSAGEBOX,
     kActs},
    {Id::kGetArrayItem, nullptr, kScalar, Args("an"), kFunction, &CFormular::Func_GETARRAYITEM},
    {Id::kSetArrayItem, nullptr, kScalar, Args("ann"), kFunction, &CFormular::Func_SETARRAYITEM},

    // Option lists
    {Id::kListSize, "LISTSIZE", kScalar, Args("a"), kFunction, &CFormular::Func_LISTSIZE,
     kReadsOutside},
    {Id::kOptionList, "OPTIONLIST", kSeries, Args("nnn"), kFunction, &CFormular::Func_OPTIONLIST,
     kReadsOutside},
};

// Registered unless kFeatureNoFundFlow is set, so a features value of 0 includes them. The bit is
// a refusal and not a request, unlike the trading bit. When these rows are left out, FindFunction
// does not know their names and their ids yield the default FuncData.
constexpr Row kFundFlowFunctions[] = {
    {Id::kFlzj, "FLZJ", kSeries, Args("nnn"), kFunction, &CFormular::Func_FLZJ, kReadsOutside},
    {Id::kZljz, "ZLJZ", kSeries, Args(), kFunction, &CFormular::Func_ZLJZ, kReadsOutside},
    {Id::kZljz2, "ZLJZ2", kSeries, Args("n"), kFunction, &CFormular::Func_ZLJZ2, kReadsOutside},
};

// Registered only when kFeatureTrading is set. BUY and SELL need five arguments and take a sixth.
// Rows with Args("n", 0), such as TOTALEQUITY, can be called with or without their argument. The
// rows lead to Func_TRADE, which has to tell the ids apart, except for REMOTETACTICS, which has a
// routine of its own and is the one row here with a series result.
constexpr Row kTradingFunctions[] = {
    {Id::kBuy, "BUY", kScalar, Args("xnnnnx", 5), kFunction, &CFormular::Func_TRADE, kActs},
    {Id::kSell, "SELL", kScalar, Args("xnnnnx", 5), kFunction, &CFormular::Func_TRADE, kActs},
    {Id::kDeleteOrder, "DELETEORDER", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE, kActs},
    {Id::kTotalEquity, "TOTALEQUITY", kScalar, Args("n", 0), kFunction, &CFormular::Func_TRADE},
    {Id::kCurrentCapital, "CURRENTCAPITAL", kScalar, Args("n", 0), kFunction,
     &CFormular::Func_TRADE},
    {Id::kTotalMargin, "TOTALMARGIN", kScalar, Args("n", 0), kFunction, &CFormular::Func_TRADE},
    {Id::kLongMargin, "LONGMARGIN", kScalar, Args("n", 0), kFunction, &CFormular::Func_TRADE},
    {Id::kShortMargin, "SHORTMARGIN", kScalar, Args("n", 0), kFunction, &CFormular::Func_TRADE},
    {Id::kAccountId, "ACCOUNTID", kScalar, Args(), kFunction, &CFormular::Func_TRADE},
    {Id::kBuyAvgPrice, "BUYAVGPRICE", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kBuyAvgPriceBefore, "BUYAVGPRICEBEFORE", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kBuyAvgPriceToday, "BUYAVGPRICETODAY", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kBuyPosition, "BUYPOSITION", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kBuyPositionBefore, "BUYPOSITIONBEFORE", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kBuyPositionToday, "BUYPOSITIONTODAY", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kSellAvgPrice, "SELLAVGPRICE", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kSellAvgPriceBefore, "SELLAVGPRICEBEFORE", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kSellAvgPriceToday, "SELLAVGPRICETODAY", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kSellPosition, "SELLPOSITION", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kSellPositionBefore, "SELLPOSITIONBEFORE", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kSellPositionToday, "SELLPOSITIONTODAY", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kOrderStatus, "ORDERSTATUS", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kAvailBuyPos, "AVAILBUYPOS", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kAvailBuyPosBefore, "AVAILBUYPOSBEFORE", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kAvailBuyPosToday, "AVAILBUYPOSTODAY", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kAvailSellPos, "AVAILSELLPOS", kScalar, Args("n"), kFunction, &CFormular::Func_TRADE},
    {Id::kAvailSellPosBefore, "AVAILSELLPOSBEFORE", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kAvailSellPosToday, "AVAILSELLPOSTODAY", kScalar, Args("n"), kFunction,
     &CFormular::Func_TRADE},
    {Id::kRemoteTactics, "REMOTETACTICS", kSeries, Args("nnnnnnn", 5), kFunction,
     &CFormular::Func_REMOTETACTICS, kReadsOutside},
};

// Further spellings for functions that have a row in kFunctions. An alias adds a name only, so
// argument limits, flags and routine come from the row of the id: EMA2 leads to the WMA row, not
// to EMA, and COUNT2 gets the same data as COUNT. IF leads to IFELSE here and is also a keyword
// with another id; the two do not clash because keywords have a map of their own.
constexpr Name kAliases[] = {
    {"C", Id::kClose},
    {"O", Id::kOpen},
    {"H", Id::kHigh},
    {"L", Id::kLow},
    {"V", Id::kVol},
    {"SETTLE", Id::kSettlePrice},
    {"IF", Id::kIfElse},
    {"COUNT2", Id::kCount},
    {"EMA2", Id::kWma},
    {"LLV2", Id::kLlv},
    {"ISLASTPERIOD", Id::kIsLastBar},
    {"ISSTOCK", Id::kIsContract},
};

// Operators and punctuation share g_funcNameMap with the functions, so FindFunction answers for
// them too. They have ids but no rows, and after a build GetFuncData returns the default data for
// them. Several spellings can meet in one id: !=, >< and <> all give kNotEqual, and AND and &&
// both give kAnd. The map knows only whole spellings, so >= has to be taken from the text as one
// piece before asking; > and = alone lead to other ids.
constexpr Name kOperators[] = {
    {"[", Id::kOpenBracket},
    {"]", Id::kCloseBracket},
    {"(", Id::kOpenParen},
    {")", Id::kCloseParen},
    {"*", Id::kMultiply},
    {"/", Id::kDivide},
    {"+", Id::kAdd},
    {"-", Id::kSubtract},
    {">", Id::kGreater},
    {"<", Id::kLess},
    {">=", Id::kGreaterOrEqual},
    {"<=", Id::kLessOrEqual},
    {"=", Id::kEqual},
    {"!=", Id::kNotEqual},
    {"><", Id::kNotEqual},
    {"<>", Id::kNotEqual},
    {"AND", Id::kAnd},
    {"&&", Id::kAnd},
    {"OR", Id::kOr},
    {"||", Id::kOr},
    {"XOR", Id::kXor},
    {":=", Id::kColonEquals},
    {",", Id::kComma},
    {":", Id::kColon},
    {";", Id::kSemicolon},
};

// Reserved words, kept apart in g_keywordMap so that a word can be both keyword and function. IF
// is kIf here and kIfElse as an alias, and the order of lookup decides which one a caller gets;
// GetWordClass asks for keywords first. The table is written in upper case, which is why
// GetWordClass converts a name before it asks. These words are registered whatever the features
// are, so ENTERLONG and EXITLONG are reserved even without the trading functions.
constexpr Name kKeywords[] = {
    {"IF", Id::kIf},
    {"THEN", Id::kThen},
    {"ELSE", Id::kElse},
    {"FOR", Id::kFor},
    {"TO", Id::kTo},
    {"STEP", Id::kStep},
    {"DO", Id::kDo},
    {"WHILE", Id::kWhile},
    {"BEGIN", Id::kBegin},
    {"END", Id::kEnd},
    {"VARIABLE", Id::kVariable},
    {"FUNCTION", Id::kFunction},
    {"END_FUNCTION", Id::kEndFunction},
    {"BREAK", Id::kBreak},
    {"CONTINUE", Id::kContinue},
    {"RETURN", Id::kReturn},
    {"ENTERLONG", Id::kEnterLong},
    {"EXITLONG", Id::kExitLong},
    {"ENTERSHORT", Id::kEnterShort},
    {"EXITSHORT", Id::kExitShort},
    {"REFLINE", Id::kRefLine},
    {"ARRAY", Id::kArray},
    {"DRAWNULL", Id::kDrawNull},
    {"GLOBAL", Id::kGlobal},
    {"AUTOFILTER", Id::kAutoFilter},
};

// Letters other than n and a give kAny, x among them. A mistyped letter in a row is therefore not
// reported but widens the argument to any type.
ArgType ToArgType(char letter) {
  return letter == 'n' ? ArgType::kNumber : letter == 'a' ? ArgType::kArray : ArgType::kAny;
}

// Turns each row into a FuncData and hands it to RegisterFunc, so built-in functions go through
// the same entry as ones added later. For STRFIND, with the letters xxn, that gives the types any,
// any and number and both limits at 3; for DRAWTEXT, with xxxn and 3, the limits are 3 and 4.
void RegisterRows(std::span<const Row> rows) {
  for (const Row& row : rows) {
    std::vector<ArgType> types;
    for (const char letter : row.args.types) types.push_back(ToArgType(letter));
    // The designators have to follow the order in which FuncData declares its members, or the code
    // does not compile. row.name may be null, which RegisterFunc accepts.
    RegisterFunc(row.name, {.id = row.id,
                            .resultType = row.result,
                            .minArgs = row.args.required,
                            .maxArgs = static_cast<int>(types.size()),
                            .kind = row.kind,
                            .flags = row.flags,
                            .argTypes = types,
                            .routine = row.routine,
                            .valueArgs = row.valueArgs});
  }
}

// Both name maps are read through this one function. kNone is the answer for an unknown name, so
// it must not be given to a real entry, which would then look absent.
Id Find(const NameMap& map, std::string_view name) {
  const auto found = map.find(name);
  return found == map.end() ? Id::kNone : found->second;
}

}  // namespace

// Can be called again when the features change. Everything in the three maps goes, including
// functions added with RegisterFunc, which have to be registered again afterwards. No lock is
// taken here, so no other thread may read the maps during the rebuild. With features 0 the result
// has the main table and the fund flow functions; with kFeatureTrading alone it has the trading
// functions as well.
void BuildFuncTable(uint32_t features) {
  ++g_funcTableGeneration;
  // The maps are emptied and not just overwritten, because a rebuild with fewer features would
  // otherwise leave the trading names and data of the former one in place.
  g_funcNameMap.clear();
  g_funcDataMap.clear();
  g_keywordMap.clear();

  // Stores spellings and ids without any data. Later steps write into the same map with the index
  // operator, so a function or alias spelled like an operator would replace it.
  for (const Name& name : kOperators) g_funcNameMap[name.text] = name.id;
  RegisterRows(kFunctions);
  // Aliases follow the rows, so an alias takes over a row's name if the two are equal. They do not
  // depend on the optional tables, as each alias id has its row in kFunctions.
  for (const Name& name : kAliases) g_funcNameMap[name.text] = name.id;
  if (!(features & kFeatureNoFundFlow)) RegisterRows(kFundFlowFunctions);
  if (features & kFeatureTrading) RegisterRows(kTradingFunctions);
  for (const Name& name : kKeywords) g_keywordMap[name.text] = name.id;
}

// Adds a function, or replaces the data of one whose id is already there. data comes by value, so
// it can be moved into the map without touching the caller's object. Replacing an id's data does
// not remove a former name: registering id 7 as A and then as B leaves both names leading to the
// data given with B.
void RegisterFunc(const char* name, FuncData data) {
  // A null name is left out of the name map, since such an operation is reached by its id alone. A
  // name already in the map is taken over by the new id.
  if (name) g_funcNameMap[name] = data.id;
  const Id id = data.id;
  g_funcDataMap[id] = std::move(data);
  ++g_funcTableGeneration;
}

// Needs both the name and the id, because the name alone may by now belong to another function. If
// X was registered with id 100 and then with 101, unregistering X with 100 leaves the name with
// 101 and removes only the data of 100. Unregistering 101 then removes the name as well; it does
// not go back to an earlier owner.
void UnregisterFunc(const std::string& name, Id id) {
  // Two registrations may share a name; the one registered later took it over.
  const auto found = g_funcNameMap.find(name);
  if (found != g_funcNameMap.end() && found->second == id) g_funcNameMap.erase(found);
  // Goes by id whether or not the name was removed, and does nothing for an unknown id. References
  // that GetFuncData gave out for this id end here. Other spellings of the id stay in the name map
  // and then lead to the default data.
  g_funcDataMap.erase(id);
  ++g_funcTableGeneration;
}

// Answers for functions, aliases, operators and punctuation alike, so a result other than kNone
// does not prove that the name can be called. GetFuncData with that id gives the details.
// GetWordClass passes upper-case text, as the built-in names are stored that way.
Id FindFunction(std::string_view name) { return Find(g_funcNameMap, name); }

Id FindKeyword(std::string_view name) { return Find(g_keywordMap, name); }

// The result always refers to an object, so no null test is needed: an id without an entry, an
// operator for instance, yields one shared default FuncData. A reference to a stored entry is good
// only until UnregisterFunc or a rebuild erases that entry, so it should be fetched again after
// g_funcTableGeneration has changed.
const FuncData& GetFuncData(Id id) {
  // Static because a reference to it is returned and has to outlive the call; it is built on the
  // first call.
  static const FuncData unregistered;
  const auto found = g_funcDataMap.find(id);
  return found == g_funcDataMap.end() ? unregistered : found->second;
}

}  // namespace tovmir
