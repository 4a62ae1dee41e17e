// What the benchmark's formulas compute, written as plain loops over arrays of doubles: one pass
// for each function or operator, each with the library's rule for the bars it leaves empty and the
// same order of arithmetic. An empty cell is NaN here.
#pragma once

#include <span>
#include <vector>

#include "tovmir/bar.h"

namespace plain {

using Series = std::vector<double>;

// A field of each bar.
void Field(std::span<const tag_HISDAT> bars, double tag_HISDAT::*field, Series& out);

// Bar by bar; an empty operand gives an empty bar. A divisor within the tolerance of 0 does too.
void Add(const Series& a, const Series& b, Series& out);
void Subtract(const Series& a, const Series& b, Series& out);
void Divide(const Series& a, const Series& b, Series& out);
void Times(double factor, const Series& x, Series& out);  // the factor first, as `2*X` reads

// REF(X,N) with a constant N: the element N bars back; the first N bars are empty.
void Ref(const Series& x, int n, Series& out);

// MAX(X,C) with a constant C, compared without the tolerance; empty where X is.
void Max(const Series& x, double c, Series& out);
void Abs(const Series& x, Series& out);

// The averages.
void Ema(const Series& x, int n, Series& out);
void Sma(const Series& x, int n, int m, Series& out);
void Ma(const Series& x, int n, Series& out);

// The extremes of the last n bars, rescanning a window only when its extreme has left it.
void Hhv(const Series& x, int n, Series& out);
void Llv(const Series& x, int n, Series& out);

// The sample standard deviation of the last n bars, each window summed afresh.
void Std(const Series& x, int n, Series& out);

// X:IF(BARPOS=0,C,REF(X,1)*0.9+C*0.1);
void Smoothed(const Series& close, Series& out);

}  // namespace plain
