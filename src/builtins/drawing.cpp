// The drawing functions. Each gives a drawing record: whole planes of one cell a bar, followed by
// single values that hold for the whole drawing. The output line hands both to the host, which
// reads them by the record's draw type. A plane cell left empty draws nothing at that bar.
//
// A conditional plane, such as DRAWTEXT's, is written at the bars where the first argument is true
// and emptied at the others, so that an update of one bar undoes what the previous run drew there.
#include <array>
#include <cstdint>

#include "engine/formular.h"

namespace tovmir {
namespace {

// How the cells of one plane come about at a bar.
enum class Fill : uint8_t {
  kNone,
  kWhere,      // the argument's element, where the condition is true
  kEveryBar,   // the argument's element
  kMarkWhere,  // kOwnColour, where the condition is true
  kPairColor,  // the colour of the first (condition, colour) pair, from the argument on, that holds
  kSegments,   // DRAWLINE's starts and ends, from the four arguments from this one on
};

struct PlaneRule {
  Fill fill = Fill::kNone;
  int arg = 0;
};

// What a single value is when its argument is not given.
enum class Fallback : uint8_t { kUnwritten, kZero, kHalf };

constexpr int kNoArg = -1;   // the single value is always the fallback
constexpr int kNoCell = -2;  // there is no such single value

struct ExtraRule {
  int arg = kNoCell;
  Fallback fallback = Fallback::kUnwritten;
};

constexpr int kMaxPlanes = 4;  // a candle's high, open, low and close
constexpr int kMaxExtras = 5;  // TEXTOUT's

// Colour pairs of FILLRGN2 and PARTLINE2: their registrations allow no more.
constexpr int kMaxColourPairs = 10;

// The plane cell that asks for the line's own colour.
constexpr int32_t kOwnColour = -1;

// One kind of record. Plane k is written by rules[k]; the planes past the rules stay empty.
struct Layout {
  uint8_t drawType;
  int minArgs;
  int maxArgs;
  uint32_t numbers;  // bit k: argument k must hold numbers
  int planes;
  std::array<PlaneRule, kMaxPlanes> rules = {};
  std::array<ExtraRule, kMaxExtras> extras = {};

  constexpr int RuleCount() const {
    int count = 0;
    while (count < kMaxPlanes && rules[count].fill != Fill::kNone) ++count;
    return count;
  }
  constexpr int ExtraCount() const {
    int count = 0;
    while (count < kMaxExtras && extras[count].arg != kNoCell) ++count;
    return count;
  }
};

constexpr uint32_t Numbers(int first, int last) {
  uint32_t bits = 0;
  for (int arg = first; arg <= last; ++arg) bits |= 1u << arg;
  return bits;
}

constexpr uint32_t kNoNumbers = 0;
constexpr uint32_t kAllNumbers = ~0u;

using enum Fill;
using enum Fallback;

constexpr std::array<PlaneRule, kMaxPlanes> kCandle = {
    {{kEveryBar, 0}, {kEveryBar, 1}, {kEveryBar, 2}, {kEveryBar, 3}}};

// clang-format off
constexpr Layout kDrawTextLayout = {kDrawText, 3, 4, Numbers(0, 1), 2,
    {{{kWhere, 1}, {kWhere, 2}}}, {{{3, kZero}}}};
constexpr Layout kDrawBarLineLayout = {kDrawBarStick, 4, 4, Numbers(0, 3), 4, kCandle};
constexpr Layout kDrawBkBmpLayout = {kDrawBackgroundBitmap, 2, 2, Numbers(0, 0), 1,
    {}, {{{0}, {1}}}};
constexpr Layout kDrawBmpLayout = {kDrawBitmap, 3, 4, Numbers(0, 1), 1,
    {{{kWhere, 1}}}, {{{2}, {3, kZero}}}};
constexpr Layout kDrawGbkLayout = {kDrawGradient, 2, 4, Numbers(0, 0), 1,
    {}, {{{0}, {1}, {2}, {3, kZero}}}};
constexpr Layout kDrawIconLayout = {kDrawIcon, 3, 4, Numbers(0, 1), 1,
    {{{kWhere, 1}}}, {{{2}, {3, kZero}}}};
constexpr Layout kDrawKLineLayout = {kDrawKStick, 4, 4, Numbers(0, 3), 4, kCandle};
constexpr Layout kDrawKLineExLayout = {kDrawKStick, 5, 5, Numbers(0, 4), 4,
    {{{kWhere, 1}, {kWhere, 2}, {kWhere, 3}, {kWhere, 4}}}};
constexpr Layout kDrawLineLayout = {kDrawSegment, 4, 5, Numbers(0, 3), 1,
    {{{kSegments, 0}}}, {{{4, kZero}}}};
constexpr Layout kDrawNumberLayout = {kDrawNumber, 4, 4, Numbers(0, 2), 2,
    {{{kWhere, 1}, {kWhere, 2}}}, {{{3}}}};
constexpr Layout kDrawSlLayout = {kDrawSlopedLine, 5, 5, Numbers(0, 2), 2,
    {{{kWhere, 1}, {kWhere, 2}}}, {{{3}, {4}}}};
constexpr Layout kFillRgnLayout = {kDrawFilledRegion, 3, 3, Numbers(0, 2), 3,
    {{{kMarkWhere, 0}, {kEveryBar, 1}, {kEveryBar, 2}}}};
constexpr Layout kFillRgn2Layout = {kDrawFilledRegion, 4, 22, kAllNumbers, 3,
    {{{kPairColor, 2}, {kEveryBar, 0}, {kEveryBar, 1}}}};
constexpr Layout kPartLineLayout = {kDrawPartLine, 2, 2, kNoNumbers, 2,
    {{{kEveryBar, 1}, {kMarkWhere, 0}}}, {{{kNoArg, kZero}}}};
constexpr Layout kPartLine2Layout = {kDrawPartLine, 3, 21, kAllNumbers, 2,
    {{{kEveryBar, 0}, {kPairColor, 1}}}, {{{kNoArg, kZero}}}};
constexpr Layout kPolyLineLayout = {kDrawPolyline, 2, 2, Numbers(0, 1), 1, {{{kWhere, 1}}}};
constexpr Layout kStickLineLayout = {kDrawStickLine, 5, 5, Numbers(0, 2), 2,
    {{{kWhere, 1}, {kWhere, 2}}}, {{{3}, {4}}}};
constexpr Layout kVertLineLayout = {kDrawVerticalLine, 1, 2, Numbers(0, 0), 1,
    {{{kWhere, 0}}}, {{{1, kZero}}}};
constexpr Layout kTextOutLayout = {kDrawTextOut, 2, 5, Numbers(0, 0), 1,
    {}, {{{0}, {1}, {2, kZero}, {3, kHalf}, {4, kHalf}}}};
constexpr Layout kDrawRgnGbkLayout = {kDrawRegionGradient, 3, 3, Numbers(0, 0), 1,
    {{{kEveryBar, 0}}}, {{{1}, {2}}}};
// clang-format on

bool Accepts(const FuncArgs& args, const Layout& layout) {
  if (args.size() < layout.minArgs || args.size() > layout.maxArgs) return false;
  for (int arg = 0; arg < args.size(); ++arg) {
    if ((layout.numbers >> arg & 1) && args[arg].subtype != Subtype::kNumber) return false;
  }
  return true;
}

// Either the value, where the condition holds, or nothing.
void WriteWhere(_qxvalue& cell, bool condition, const _qxvalue& value) {
  if (condition) {
    cell = value;
  } else {
    cell.Clear();
  }
}

// The colours that the (condition, colour) pairs from argument `first` on give. A last argument
// without a colour is no pair.
void FillPairColours(_qxvalue* plane, const FuncArgs& args, int first, BarRange bars) {
  struct Pair {
    Elements condition = {nullptr, 1};
    const _qxvalue* colour = nullptr;
  };
  std::array<Pair, kMaxColourPairs> pairs;
  int count = 0;
  for (int arg = first; arg + 1 < args.size() && count < kMaxColourPairs; arg += 2) {
    pairs[count++] = {args[arg].View(), &args[arg + 1].Value()};
  }

  for (const int bar : bars) {
    plane[bar].Clear();
    for (int pair = 0; pair < count; ++pair) {
      if (pairs[pair].condition[bar].ToBool()) {
        plane[bar] = *pairs[pair].colour;
        break;
      }
    }
  }
}

// DRAWLINE: a true start condition opens a segment at its price, and the next true end condition
// closes it at its price; a start met while a segment is open is ignored. Where a segment stands
// depends on every bar before, so this always covers all bars.
void FillSegments(_qxvalue* plane, const FuncArgs& args, int first, int barCount) {
  const Elements starts = args[first].View();
  const Elements startPrices = args[first + 1].View();
  const Elements ends = args[first + 2].View();
  const Elements endPrices = args[first + 3].View();
  bool open = false;
  for (int bar = 0; bar < barCount; ++bar) {
    const bool turns = open ? ends[bar].ToBool() : starts[bar].ToBool();
    WriteWhere(plane[bar], turns, open ? endPrices[bar] : startPrices[bar]);
    if (turns) open = !open;
  }
}

void FillPlane(_qxvalue* plane, const PlaneRule& rule, const FuncArgs& args, BarRange bars,
               int barCount) {
  const Elements condition = args[0].View();
  switch (rule.fill) {
    case kNone:
      break;
    case kWhere: {
      const Elements source = args[rule.arg].View();
      for (const int bar : bars) WriteWhere(plane[bar], condition[bar].ToBool(), source[bar]);
      break;
    }
    case kEveryBar: {
      const Elements source = args[rule.arg].View();
      for (const int bar : bars) plane[bar] = source[bar];
      break;
    }
    case kMarkWhere: {
      const _qxvalue mark(kOwnColour);
      for (const int bar : bars) WriteWhere(plane[bar], condition[bar].ToBool(), mark);
      break;
    }
    case kPairColor:
      FillPairColours(plane, args, rule.arg, bars);
      break;
    case kSegments:
      FillSegments(plane, args, rule.arg, barCount);
      break;
  }
}

void WriteExtra(_qxvalue& cell, const ExtraRule& rule, const FuncArgs& args) {
  if (rule.arg >= 0 && rule.arg < args.size()) {
    cell = args[rule.arg].Value();
    return;
  }
  switch (rule.fallback) {
    case kUnwritten:
      break;
    case kZero:
      cell.SetInt(0);
      break;
    case kHalf:
      cell.SetDouble(0.5);
      break;
  }
}

// The common course of every drawing function.
void Draw(CFormular& f, _qxresult& result, const FuncArgs& args, const Layout& layout) {
  if (!Accepts(args, layout)) return;
  const int barCount = f.m_barCount;
  result.SetKind(ResultKind::kSeries,
                 static_cast<Subtype>(layout.drawType + kDrawingSubtypeOffset));
  const int extraCount = layout.ExtraCount();
  result.Resize(layout.planes * barCount + extraCount, f.m_valuePool);
  _qxvalue* const cells = result.cells.data();

  const BarRange bars = f.BarsToCompute(barCount);
  for (int plane = 0; plane < layout.RuleCount(); ++plane) {
    FillPlane(cells + plane * barCount, layout.rules[plane], args, bars, barCount);
  }
  _qxvalue* const extras = cells + layout.planes * barCount;
  for (int extra = 0; extra < extraCount; ++extra) {
    WriteExtra(extras[extra], layout.extras[extra], args);
  }
}

}  // namespace

void CFormular::Func_DRAWTEXT(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawTextLayout);
}

void CFormular::Func_DRAWBARLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawBarLineLayout);
}

void CFormular::Func_DRAWBKBMP(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawBkBmpLayout);
}

void CFormular::Func_DRAWBMP(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawBmpLayout);
}

void CFormular::Func_DRAWGBK(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawGbkLayout);
}

void CFormular::Func_DRAWICON(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawIconLayout);
}

void CFormular::Func_DRAWKLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawKLineLayout);
}

void CFormular::Func_DRAWKLINEEX(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawKLineExLayout);
}

void CFormular::Func_DRAWLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawLineLayout);
}

void CFormular::Func_DRAWNUMBER(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawNumberLayout);
}

void CFormular::Func_DRAWSL(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawSlLayout);
}

void CFormular::Func_FILLRGN(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kFillRgnLayout);
}

void CFormular::Func_FILLRGN2(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kFillRgn2Layout);
}

void CFormular::Func_PARTLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kPartLineLayout);
}

void CFormular::Func_PARTLINE2(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kPartLine2Layout);
}

void CFormular::Func_POLYLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kPolyLineLayout);
}

void CFormular::Func_STICKLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kStickLineLayout);
}

void CFormular::Func_VERTLINE(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kVertLineLayout);
}

void CFormular::Func_TEXTOUT(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kTextOutLayout);
}

void CFormular::Func_DRAWRGNGBK(_qxresult& result, const FuncArgs& args) {
  Draw(*this, result, args, kDrawRgnGbkLayout);
}

}  // namespace tovmir
