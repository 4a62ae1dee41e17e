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
  const Elements source = variable.View();
  _qxvalue* const cells = values.data();
  for (const int bar : range) cells[bar] = source[bar];
}

// The first plane of a drawing record is the line's values; all the rest is extra.
void CollectDrawing(const _qxresult& record, BarRange range, CaclOutPut& output) {
  const int barCount = output.values.size();
  const int drawType = static_cast<int>(record.subtype) - kDrawingSubtypeOffset;
  if (output.compiledDrawType != kDrawNothing)
    output.line.drawType = static_cast<uint8_t>(drawType);

  CopyValues(record, range, output.values);
  for (int i = 0; i < output.extra.size(); ++i) output.extra[i] = record.cells[barCount + i];
  // A part-line's draw type has displaced its style word, which the host still needs.
  if (output.line.drawType == kDrawPartLine && output.extra.size() > barCount) {
    output.extra[barCount].SetInt(output.compiledDrawType);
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
HostArray CopyCells(const Series& source, HostArray array) {
  if (array.capacity < source.size()) {
    const int capacity = source.size() + kSpareHostCells;
    delete[] std::exchange(array, {new _qxvalue[capacity], capacity}).cells;
  }
  std::ranges::copy(source.Cells(), array.cells);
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

  const bool whole =
      !lastBarOnly || variable.changed || !variable.IsSeries() || values.size() != barCount;
  const BarRange range(whole ? 0 : std::max(barCount - 1, 0), barCount);
  values.SetCount(barCount, pool);
  extra.SetCount(extraCount, pool);
  line.drawType = compiledDrawType;

  if (variable.IsDrawing()) {
    CollectDrawing(variable, range, *this);
  } else if (isCandles) {
    CollectCandles(bars, range, *this);
  } else if (holdsNumbers) {
    CopyValues(variable, range, values);
    if (autoHide && std::ranges::all_of(values.Cells(), &_qxvalue::IsEmpty)) {
      line.drawType = kDrawFailed;
    }
  } else {
    ClearCells(values.Cells());
    line.drawType = kDrawFailed;
  }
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

  const HostArray newValues = CopyCells(values, {entry.values, entry.valueCapacity});
  entry.values = newValues.cells;
  entry.valueCapacity = newValues.capacity;
  entry.valueCount = values.size();

  const HostArray newExtra = CopyCells(extra, {entry.extraValues, entry.extraCapacity});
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
