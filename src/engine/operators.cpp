// The operators, cell by cell.
#include <functional>

#include "engine/formular.h"

namespace tovmir {
namespace {

using Cell = const _qxvalue&;

// Two integers give an integer, which wraps; any other two numbers a double; anything else nothing.
template <class Operation>
void Arithmetic(Cell a, Cell b, _qxvalue& out, Operation operation) {
  if (a.IsDouble() && b.IsDouble()) [[likely]] {
    out.SetDouble(operation(a.ToDouble(), b.ToDouble()));
  } else if (a.IsInt() && b.IsInt()) {
    out.SetInt(static_cast<int32_t>(operation(int64_t{a.ToInt()}, int64_t{b.ToInt()})));
  } else if (a.IsNumber() && b.IsNumber()) {
    out.SetDouble(operation(a.ToDouble(), b.ToDouble()));
  } else {
    out.Clear();
  }
}

// Without the index checks where the operands allow it, and with the commonest case first: two
// doubles, or a double and a single number, which is read once. `fast(out, a, b)` takes such
// numbers into a cell without a text, `slow(a, b, out)` any two cells.
template <class Fast, class Slow>
void CombineOverBars(Elements left, Elements right, BarRange bars, _qxvalue* cells, Fast fast,
                     Slow slow) {
  const std::optional<int> leftStep = left.StepBefore(bars.End());
  const std::optional<int> rightStep = right.StepBefore(bars.End());
  if (leftStep == 1 && rightStep == 1) {
    const _qxvalue* const inputs[] = {left.Cells(), right.Cells()};
    const _qxvalue* const a = inputs[0];
    const _qxvalue* const b = inputs[1];
    ByChunks(
        bars.First(), bars.End(), inputs, 2, cells,
        [&](int bar) { fast(cells[bar], DoubleIn(a[bar]), DoubleIn(b[bar])); },
        [&](int start, int stop) {
          for (int bar = start; bar < stop; ++bar) slow(a[bar], b[bar], cells[bar]);
        });
  } else if ((leftStep == 1 && rightStep == 0) || (leftStep == 0 && rightStep == 1)) {
    const bool seriesFirst = leftStep == 1;
    const _qxvalue* const series = seriesFirst ? left.Cells() : right.Cells();
    const _qxvalue single = seriesFirst ? *right.Cells() : *left.Cells();
    const double number = single.ToDouble();
    const auto each = [&](int start, int stop) {
      for (int bar = start; bar < stop; ++bar) {
        if (seriesFirst) {
          slow(series[bar], single, cells[bar]);
        } else {
          slow(single, series[bar], cells[bar]);
        }
      }
    };
    if (!single.IsNumber()) {
      each(bars.First(), bars.End());
    } else {
      ByChunks(
          bars.First(), bars.End(), &series, 1, cells,
          [&](int bar) {
            const double value = DoubleIn(series[bar]);
            if (seriesFirst) {
              fast(cells[bar], value, number);
            } else {
              fast(cells[bar], number, value);
            }
          },
          each);
    }
  } else {
    for (const int bar : bars) slow(left[bar], right[bar], cells[bar]);
  }
}

template <class Operation>
void ArithmeticOverBars(Elements left, Elements right, BarRange bars, _qxvalue* cells,
                        Operation operation) {
  CombineOverBars(
      left, right, bars, cells,
      [operation](_qxvalue& out, double a, double b) { PutDouble(out, operation(a, b)); },
      [operation](Cell a, Cell b, _qxvalue& out) { Arithmetic(a, b, out, operation); });
}

void Divide(Cell a, Cell b, _qxvalue& out) {
  const double divisor = b.ToDouble();
  if (!a.IsNumber() || std::fabs(divisor) <= kTolerance) {
    out.Clear();
  } else {
    out.SetDouble(a.ToDouble() / divisor);
  }
}

// Two numbers, as Divide takes them.
void PutQuotient(_qxvalue& out, double a, double divisor) {
  if (std::fabs(divisor) <= kTolerance) {
    out.Clear();
  } else {
    PutDouble(out, a / divisor);
  }
}

void Concatenate(Cell a, Cell b, _qxvalue& out) {
  out.SetString((std::string(a.ToString()) + b.ToString()).c_str());
}

void SetTruth(_qxvalue& out, bool known, bool truth) {
  if (known) {
    out.SetBool(truth);
  } else {
    out.Clear();
  }
}

// Says whether it knows the operator.
bool ApplyBinary(Id id, Subtype subtype, Elements left, Elements right, BarRange bars,
                 _qxvalue* cells) {
  const auto each = [=](auto combine) {
    for (const int bar : bars) combine(left[bar], right[bar], cells[bar]);
    return true;
  };
  const auto arithmetic = [&](auto operation) {
    ArithmeticOverBars(left, right, bars, cells, operation);
    return true;
  };
  const auto needingBoth = [&](auto test) {
    return each([=](Cell a, Cell b, _qxvalue& out) {
      SetTruth(out, !a.IsEmpty() && !b.IsEmpty(), test(a, b));
    });
  };
  const auto needingOne = [&](auto test) {
    return each([=](Cell a, Cell b, _qxvalue& out) {
      SetTruth(out, !a.IsEmpty() || !b.IsEmpty(), test(a.ToBool(), b.ToBool()));
    });
  };

  switch (id) {
    case Id::kOr:
      return needingOne(std::logical_or());
    case Id::kXor:
      return needingOne(std::not_equal_to());
    case Id::kAnd:
      return needingBoth([](Cell a, Cell b) { return a.ToBool() && b.ToBool(); });
    case Id::kGreater:
      return needingBoth(std::greater());
    case Id::kLess:
      return needingBoth(std::less());
    case Id::kGreaterOrEqual:
      return needingBoth(std::greater_equal());
    case Id::kLessOrEqual:
      return needingBoth(std::less_equal());
    case Id::kEqual:
      return each([](Cell a, Cell b, _qxvalue& out) { out.SetBool(a == b); });
    case Id::kNotEqual:
      return each([](Cell a, Cell b, _qxvalue& out) { out.SetBool(a != b); });
    case Id::kAdd:
      return subtype == Subtype::kText ? each(Concatenate) : arithmetic(std::plus());
    case Id::kSubtract:
      return arithmetic(std::minus());
    case Id::kMultiply:
      return arithmetic(std::multiplies());
    case Id::kDivide:
      CombineOverBars(left, right, bars, cells, PutQuotient, Divide);
      return true;
    default:
      return false;
  }
}

void ApplyUnary(Id id, Elements operand, BarRange bars, _qxvalue* cells) {
  if (id == Id::kUnaryMinus) {
    for (const int bar : bars) operand[bar].Negate(cells[bar]);
  } else {
    for (const int bar : bars) cells[bar] = operand[bar];
  }
}

}  // namespace

// Over all bars the result comes as the previous run left it, since every cell is written anew; it
// takes as many cells as the longer operand has.
void CFormular::ApplyOperator(_qxresult& result, const FuncArgs& args) {
  const bool unary = IsUnaryOperator(args.id());
  if (args.size() != (unary ? 1 : 2)) return result.SetNull();
  const _qxresult& left = args[0];
  const _qxresult& right = args[args.size() - 1];

  const int count = std::max(left.Count(), right.Count());
  if (m_curBar == kAllBars) {
    result.scalar.Clear();
    if (result.Count() != count)
      result.cells = Series(count, m_valuePool, Series::ToBeOverwritten());
  }
  if (unary) {
    result.SetKind(left.kind, left.subtype);
  } else {
    const bool joinsTexts = args.id() == Id::kAdd &&
                            (left.subtype == Subtype::kText || right.subtype == Subtype::kText);
    result.SetKind(count > 0 ? ResultKind::kSeries : ResultKind::kScalar,
                   joinsTexts ? Subtype::kText : Subtype::kNumber);
  }
  result.Resize(count, m_valuePool);

  // A scalar is computed as a series of one cell.
  _qxvalue* const cells = count > 0 ? result.cells.data() : &result.scalar;
  const BarRange bars = count > 0 ? BarsToCompute(count) : BarRange(0, 1);
  if (unary) {
    ApplyUnary(args.id(), left.View(), bars, cells);
  } else if (!ApplyBinary(args.id(), result.subtype, left.View(), right.View(), bars, cells) &&
             m_curBar == kAllBars) {
    for (const int bar : bars) cells[bar].Clear();
  }
}

}  // namespace tovmir
