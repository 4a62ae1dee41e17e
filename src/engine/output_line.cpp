#include "engine/output_line.h"

#include <algorithm>
#include <utility>

namespace tovmir {
namespace {

// So that a host's growing series is seldom reallocated.
constexpr int kSpareHostCells = 100;

// Opens, lows and closes.
constexpr int kCandlePlanes = 3;

void CopyValues(const _qxresult& variable, BarRange range, Series& values) {
  _qxvalue* const cells = values.data();
  if (range.size() > 0 && range.End() <= variable.Count()) {
    return CopyCells(variable.cells.Cells().subspan(range.First(), range.size()),
                     cells + range.First());
  }
  const Elements source = variable.View();
  for (const int bar : range) cells[bar] = source[bar];
}

// What a line takes from a drawing record, by the record's draw type.
enum class ExtraCopy : uint8_t {
  kNone,
  kAll,              // on every run
  kLastOfEachPlane,  // the extras are whole planes; an update copies the last bar's cell of each
};

struct DrawingCopy {
  bool values;  // the record's first plane; otherwise the line's values stay empty
  ExtraCopy extra;
};

DrawingCopy CopyOf(int drawType) {
  switch (drawType) {
    case kDrawBarStick:
    case kDrawKStick:
      return {true, ExtraCopy::kLastOfEachPlane};
    case kDrawBackgroundBitmap:
    case kDrawGradient:
    case kDrawTextOut:
      return {false, ExtraCopy::kAll};
    case kDrawBitmap:
    case kDrawIcon:
    case kDrawSegment:
    case kDrawNumber:
    case kDrawSlopedLine:
    case kDrawText:
    case kDrawFilledRegion:
    case kDrawPartLine:
    case kDrawPolyline:
    case kDrawStickLine:
    case kDrawVerticalLine:
    case kDrawRegionGradient:
      return {true, ExtraCopy::kAll};
    default:  // no drawing function makes such a record
      return {false, ExtraCopy::kNone};
  }
}

// The first plane of a drawing record is the line's values; the rest is extra.
void CollectDrawing(const _qxresult& record, BarRange range, bool whole, CaclOutPut& output) {
  const int barCount = output.values.size();
  const int drawType = static_cast<int>(record.subtype) - kDrawingSubtypeOffset;
  if (output.compiledDrawType != kDrawNothing)
    output.line.drawType = static_cast<uint8_t>(drawType);

  const DrawingCopy copy = CopyOf(drawType);
  if (copy.values) {
    CopyValues(record, range, output.values);
  } else if (whole) {
    ClearCells(output.values.Cells());
  }

  const Elements source = record.View();
  Series& extra = output.extra;
  switch (copy.extra) {
    case ExtraCopy::kNone:
      if (whole) ClearCells(extra.Cells());
      break;
    case ExtraCopy::kAll:
      for (int i = 0; i < extra.size(); ++i) extra[i] = source[barCount + i];
      break;
    case ExtraCopy::kLastOfEachPlane:
      for (int plane = 0; barCount > 0 && plane < extra.size() / barCount; ++plane) {
        for (const int bar : range) {
          extra[plane * barCount + bar] = source[(plane + 1) * barCount + bar];
        }
      }
      break;
  }
  // A part-line's draw type has displaced its style word, which the host still needs.
  if (drawType == kDrawPartLine && extra.size() > barCount) {
    extra[barCount].SetInt(output.compiledDrawType);
  }
}

void CollectCandles(std::span<const tag_HISDAT> bars, BarRange range, CaclOutPut& output) {
  const int barCount = output.values.size();
  for (const int bar : range) {
    output.values[bar].SetDouble(bars[bar].high);
    output.extra[bar].SetDouble(bars[bar].open);
    output.extra[barCount + bar].SetDouble(bars[bar].low);
    output.extra[2 * barCount + bar].SetDouble(bars[bar].close);
  }
}

struct HostArray {
  _qxvalue* cells;
  int32_t capacity;
};

// Takes and returns the array by value, because the entry's packed fields cannot be referred to.
HostArray CopyToHost(std::span<const _qxvalue> source, HostArray array) {
  const int count = static_cast<int>(source.size());
  if (array.capacity < count) {
    const int capacity = count + kSpareHostCells;
    delete[] std::exchange(array, {new _qxvalue[capacity], capacity}).cells;
  }
  CopyCells(source, array.cells);
  return array;
}

}  // namespace

void CaclOutPut::Collect(const _qxresult& variable, std::span<const tag_HISDAT> bars,
                         bool lastBarOnly, ValuePool& pool) {
  const int barCount = static_cast<int>(bars.size());
  const bool holdsNumbers = variable.subtype == Subtype::kNumber;
  const bool isCandles =
      holdsNumbers && (compiledDrawType == kDrawBarStick || compiledDrawType == kDrawKStick);
  const int extraCount = variable.IsDrawing() ? std::max(variable.Count() - barCount, 0)
                         : isCandles          ? kCandlePlanes * barCount
                                              : 0;

  // A line of numbers that is the variable's series as it stands reads the variable's cells; only
  // a signal, which the filter may change, keeps a copy.
  line.drawType = compiledDrawType;
  if (holdsNumbers && !isCandles && !IsSignalType(compiledDrawType) && variable.IsSeries() &&
      variable.Count() == barCount) {
    source = &variable;
    values = Series();
    extra.SetCount(0, pool);
    return HideIfEmpty();
  }
  source = nullptr;

  const bool whole =
      !lastBarOnly || variable.changed || !variable.IsSeries() || values.size() != barCount;
  const BarRange range(whole ? 0 : std::max(barCount - 1, 0), barCount);
  // A whole collection writes every value cell, whatever the variable holds.
  if (whole && values.size() != barCount) {
    values = Series(barCount, pool, Series::ToBeOverwritten());
  } else {
    values.SetCount(barCount, pool);
  }
  extra.SetCount(extraCount, pool);

  if (variable.IsDrawing()) {
    CollectDrawing(variable, range, whole, *this);
  } else if (isCandles) {
    CollectCandles(bars, range, *this);
  } else if (holdsNumbers) {
    CopyValues(variable, range, values);
    HideIfEmpty();
  } else {
    ClearCells(values.Cells());
    line.drawType = kDrawFailed;
  }
}

void CaclOutPut::HideIfEmpty() {
  if (autoHide && std::ranges::all_of(Values(), &_qxvalue::IsEmpty)) line.drawType = kDrawFailed;
}

void CaclOutPut::CopyTo(_outputdata& entry) const {
  std::ranges::copy(line.name, entry.name);
  entry.drawType = line.drawType;
  entry.color = line.color;
  entry.lineThick = line.lineThick;
  entry.align = line.align;
  entry.valign = line.valign;
  entry.fontSize = line.fontSize;
  entry.precision = line.precision;
  entry.firstSingle = line.firstSingle;
  entry.secondSingle = line.secondSingle;

  const HostArray newValues = CopyToHost(Values(), {entry.values, entry.valueCapacity});
  entry.values = newValues.cells;
  entry.valueCapacity = newValues.capacity;
  entry.valueCount = static_cast<int>(Values().size());

  const HostArray newExtra = CopyToHost(extra.Cells(), {entry.extraValues, entry.extraCapacity});
  entry.extraValues = newExtra.cells;
  entry.extraCapacity = newExtra.capacity;
}

void FreeOutputArrays(_outputdata& entry) {
  delete[] entry.values;
  delete[] entry.extraValues;
  entry.values = entry.extraValues = nullptr;
  entry.valueCount = entry.valueCapacity = entry.extraCapacity = 0;
}

void FilterSignals(std::span<CaclOutPut> outputs, int barCount) {
  std::vector<CaclOutPut*> signals;
  for (CaclOutPut& output : outputs) {
    if (output.IsSignal()) signals.push_back(&output);
  }

  uint8_t lastLong = kDrawPlain;
  uint8_t lastShort = kDrawPlain;
  for (int bar = 0; bar < barCount && !signals.empty(); ++bar) {
    for (CaclOutPut* signal : signals) {
      if (!signal->values[bar].ToBool()) continue;
      const uint8_t type = signal->line.drawType;
      uint8_t& last = type <= kDrawExitLong ? lastLong : lastShort;
      if (std::exchange(last, type) == type) signal->values[bar].SetInt(0);
    }
  }
}

}  // namespace tovmir
