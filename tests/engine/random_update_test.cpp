// Formulas made at random from the function table: through ticks, new bars, a window that moves on
// and fewer bars, an update gives what a full calculation of the same bars gives. The seed is
// printed; TOVMIR_UPDATE_SEED picks another, TOVMIR_UPDATE_FORMULAS runs more formulas.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string_view>

#include "engine/func_table.h"
#include "support/chart.h"
#include "support/fake_host.h"

namespace tovmir {
namespace {

// A call that the generator wrote, with the texts of its arguments.
struct Call {
  std::string name;
  std::vector<std::string> args;
  std::string text;
};

// What a rule below may look at: the formula over the bars of the step, and one of its calls.
struct Probe {
  // The values that a full calculation gives `text` over these bars, after the formula's own
  // statements.
  Values Of(const std::string& text) const {
    Chart chart;
    FakeHost host;
    chart.host = &host;
    chart.bars = bars;
    const auto record = MakeRecord(formula + " PROBE__:" + text + ";");
    record->Info().params[0].number.defaultValue = parameter;
    if (!chart.Calc(record->Info())) return {};
    return chart.Line(record->Info().outputCount - 1);
  }
  Values Arg(size_t index) const {
    return index < call.args.size() ? Of(call.args[index]) : Values{};
  }
  Values Own() const { return Of(call.text); }
  int Last() const { return static_cast<int>(bars.size()) - 1; }

  const std::string& formula;
  const std::vector<tag_HISDAT>& bars;
  const Call& call;
  double parameter;  // the value of N
  bool mended;       // an earlier bar has changed since the update last computed every bar
};

bool IsEmptyAt(const Values& values, int bar) {
  return bar < 0 || bar >= std::ssize(values) || values[bar] == kEmpty;
}

// Where an update is meant to give another last value than a full calculation: each row applies to
// a call of one of its functions ("*": any; "": the step itself) at the step's last bar. That value
// may reach every bar of the lines, through a function that reads one value for all bars, so a step
// where the lines differ is forgiven when a row applies. Any other difference is a fault.
struct StatedDifference {
  const char* function;
  const char* reason;
  bool (*applies)(const Probe& probe);
};

// Whether an argument of the call is empty on the last bar.
bool HasEmptyArgument(const Probe& p) {
  for (size_t i = 0; i < p.call.args.size(); ++i) {
    if (IsEmptyAt(p.Arg(i), p.Last())) return true;
  }
  return false;
}

// The integer reading of the argument on the last bar, or 0.
int LengthAt(const Probe& p, size_t index) {
  const Values lengths = p.Arg(index);
  if (IsEmptyAt(lengths, p.Last())) return 0;
  const double n = lengths[p.Last()];
  if (std::isnan(n)) return 0;
  return static_cast<int>(std::clamp(n > 0 ? n + 1e-8 : n - 1e-8, -1e6, 1e6));
}

// Whether the series arguments before `length` have an empty element among the bars that a window
// of that argument's length, ending on the last bar, reaches (one more, for a cross or a
// reference); all bars for a length below 1.
bool WindowMeetsAGap(const Probe& p, size_t length) {
  const int n = LengthAt(p, length);
  const int from = n >= 1 ? std::max(p.Last() - n, 0) : 0;
  for (size_t i = 0; i < length; ++i) {
    const Values x = p.Arg(i);
    for (int bar = from; bar <= p.Last(); ++bar) {
      if (IsEmptyAt(x, bar)) return true;
    }
  }
  return false;
}

// The first bar with a value, or the count.
int FirstBar(const Values& values) {
  int bar = 0;
  while (bar < std::ssize(values) && values[bar] == kEmpty) ++bar;
  return bar;
}

const StatedDifference kStatedDifferences[] = {
    {"", "an update computes the last bar alone: it does not see an earlier bar that has changed",
     [](const Probe& p) { return p.mended; }},
    {"*", "on a bar whose element is empty, a routine writes nothing: its cell keeps what it held",
     HasEmptyArgument},
    {"EMA", "one bar starts again from its element when the cell before it is empty",
     [](const Probe& p) { return IsEmptyAt(p.Own(), p.Last() - 1); }},
    {"BARSCOUNT", "one bar counts from 0 again after an empty element",
     [](const Probe& p) { return IsEmptyAt(p.Arg(0), p.Last() - 1); }},
    {"MA HHV LLV HHVBARS LLVBARS ALL ANY REF SUM COUNT WMA AVEDEV DEVSQ FORCAST SLOPE STD STDDEV "
     "STDP VAR VARP",
     "one bar's window skips the empty elements, or leaves the cell alone, where a full "
     "calculation counts them from the first bar on",
     [](const Probe& p) { return WindowMeetsAGap(p, 1); }},
    {"LONGCROSS SLOWUPCROSS SLOWDOWNCROSS LASTCROSS",
     "one bar's window starts at the first bar where both have a value, or leaves the cell alone",
     [](const Probe& p) { return WindowMeetsAGap(p, 2); }},
    {"COVAR RELATE BETAEX", "as for the statistics, over the bars where both have a value",
     [](const Probe& p) { return WindowMeetsAGap(p, 2) || LengthAt(p, 2) < 1; }},
    {"AVEDEV DEVSQ FORCAST SLOPE STD STDDEV STDP VAR VARP",
     "a length of its own below the smallest window leaves one bar's cell alone, where a full "
     "calculation keeps the length before",
     [](const Probe& p) { return LengthAt(p, 1) < 2; }},
    {"MA",
     "a length of its own below 1 leaves one bar's cell alone, which a full calculation leaves "
     "empty",
     [](const Probe& p) { return LengthAt(p, 1) < 1; }},
    {"REF", "looking back before the first bar leaves one bar's cell alone",
     [](const Probe& p) { return p.Last() - std::max(LengthAt(p, 1), 0) < FirstBar(p.Arg(0)); }},
    {"MA SUM BETAEX",
     "a full calculation slides its sums from bar to bar, and keeps the rounding of the elements "
     "that have left the window, where one bar sums its window afresh",
     [](const Probe& p) {
       const Values own = p.Own();
       const double last = IsEmptyAt(own, p.Last()) ? 0 : std::fabs(own[p.Last()]);
       for (size_t i = 0; i < p.call.args.size(); ++i) {
         for (const double x : p.Arg(i)) {
           if (x != kEmpty && !(std::fabs(x) < 1e5 * std::max(1.0, last))) return true;
         }
       }
       return false;
     }},
    {"LASTCROSS",
     "one bar tests a cross on the first bar where both have a value, which a full "
     "calculation leaves empty",
     [](const Probe& p) {
       return p.Last() - std::max(LengthAt(p, 2), 0) <=
              std::max(FirstBar(p.Arg(0)), FirstBar(p.Arg(1)));
     }},
};

// The functions that the generator leaves out, and why.
const std::map<std::string_view, const char*> kLeftOut = {
    {"RAND", "a random source has no value to agree on"},
    {"CURRENTDATE", "the clock moves between two calculations"},
    {"CURRENTTIME", "the clock moves between two calculations"},
    {"CURRENTWEEKDAY", "the clock moves between two calculations"},
    {"STKINDI", "needs an indicator of the store by its name"},
    {"STKCALC", "needs an indicator of the store by its name"},
    {"STKDATA", "needs another security by its code"},
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : m_random(seed) {
    std::map<Id, std::string> names;
    for (const auto& [name, id] : g_funcNameMap) {
      if (!names.contains(id) || name.size() < names[id].size()) names[id] = name;
    }
    for (const auto& [id, name] : names) {
      const FuncData& data = GetFuncData(id);
      if (!data.routine || kLeftOut.contains(name)) continue;
      if (data.flags == FuncFlags::kActs) continue;  // an order or a box, not a value
      if (std::ranges::find(data.argTypes, ArgType::kArray) != data.argTypes.end()) continue;
      if (data.kind == FuncKind::kDrawing) {
        m_drawings.push_back({name, &data});
      } else if (data.maxArgs == 0) {
        m_words.push_back(name);
      } else {
        m_functions.push_back({name, &data});
        // Those that compute from the bars alone, most of the time.
        const bool series =
            data.resultType == ResultType::kSeries || data.resultType == ResultType::kLikeArgs;
        if (series && data.flags == FuncFlags::kNone && data.kind == FuncKind::kFunction &&
            data.argTypes[0] == ArgType::kAny && !name.ends_with("STR") &&
            !name.starts_with("STR")) {
          m_series.push_back(m_functions.back());
        }
      }
    }
  }

  struct Formula {
    std::string text;
    std::vector<Call> calls;
    bool byText;  // without a record, and so without N
  };

  Formula Make() {
    m_byText = Chance(0.25);
    m_calls.clear();
    m_variables.clear();
    std::string text;
    m_hasFunction = false;
    if (Chance(0.15)) {
      // A function of the text, which runs over all bars at each call.
      m_inFunction = true;
      text = "FUNCTION F(ARRAY A) S:=" + Expr(2) + "; RETURN S; END_FUNCTION ";
      m_inFunction = false;
      m_hasFunction = true;
    }
    const int statements = Pick(1, 5);
    for (int i = 0; i < statements; ++i) text += Statement(i, i == statements - 1);
    if (Chance(0.1)) {
      text += "ENTERLONG:" + Expr(2) + ">" + Expr(1) + "; EXITLONG:" + Expr(2) + "<" + Expr(1) +
              ";" + (Chance(0.5) ? " AUTOFILTER;" : "");
    }
    return {text, m_calls, m_byText};
  }

  int Pick(int low, int high) { return std::uniform_int_distribution(low, high)(m_random); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(m_random); }
  // Mostly near 10; now and then a gap in C/V, or a jump.
  double Close() {
    if (!Pick(0, 19)) return kEmpty;
    return Pick(0, 4) ? Pick(20, 60) / 4.0 : Pick(0, 3);
  }

 private:
  struct Function {
    std::string name;
    const FuncData* data;
  };

  std::string Statement(int index, bool last) {
    const std::string name = "V" + std::to_string(index);
    const bool output = last || Chance(0.5);
    std::string value;
    if (output && Chance(0.08)) {
      // A drawing has no name.
      return CallOf(m_drawings[Pick(0, static_cast<int>(m_drawings.size()) - 1)], 2) + "; ";
    }
    if (!output && Chance(0.08)) {
      // A loop, or a choice by the last bar: the run computes every bar then.
      std::string text;
      if (Chance(0.5)) {
        m_loop = true;
        text = name + ":=0; FOR I:=1 TO " + std::to_string(Pick(1, 3)) + " DO " + name +
               ":=" + name + "+" + Expr(2) + "; ";
        m_loop = false;
      } else {
        const char* kScalars[] = {"C[0]", "O[2]", "DATACOUNT", "H[0]-L[1]"};
        text = "IF " + std::string(kScalars[Pick(0, std::size(kScalars) - 1)]) + ">" +
               std::to_string(Pick(1, 12)) + " THEN " + name + ":=" + Expr(2) + "; ELSE " + name +
               ":=" + Expr(2) + "; ";
      }
      m_variables.push_back(name);
      return text;
    }
    if (Chance(0.2)) {
      // A series that reads its own earlier bars.
      m_self = name;
      value = Expr(3);
      m_self.clear();
    } else {
      value = Expr(Pick(1, 4));
    }
    m_variables.push_back(name);
    std::string style;
    if (output && Chance(0.15)) {
      const char* kStyles[] = {", COLORSTICK", ", NODRAW", ", KSTICK", ", LINETHICK2", ", DASH"};
      style = kStyles[Pick(0, std::size(kStyles) - 1)];
    }
    return name + (output ? ":" : ":=") + value + style + "; ";
  }

  bool HasN() const { return !m_inFunction && !m_byText; }

  std::string Leaf() {
    if (m_loop && Chance(0.2)) return "I";
    if (m_inFunction && Chance(0.4)) return "A";
    if (m_hasFunction && Chance(0.1)) return "F(" + Expr(1) + ")";
    if (!m_self.empty() && Chance(0.3)) {
      return Chance(0.8) ? "REF(" + m_self + "," + std::to_string(Pick(1, 3)) + ")" : m_self;
    }
    switch (Pick(0, 9)) {
      case 0:
        return std::to_string(Pick(-2, 6));
      case 1:
        return Chance(0.5) && HasN() ? "N" : std::to_string(Pick(1, 40) / 8.0).substr(0, 5);
      case 2:
        if (!m_variables.empty() && !m_inFunction) {
          const std::string& variable = m_variables[Pick(0, std::ssize(m_variables) - 1)];
          return Chance(0.2) ? variable + "[" + std::to_string(Pick(0, 3)) + "]" : variable;
        }
        return "C";
      case 3:
        return Chance(0.5) ? m_words[Pick(0, std::ssize(m_words) - 1)] : "C";
      case 4:
        return Chance(0.1) ? "DRAWNULL" : Chance(0.2) ? "'AB'" : "C/V";
      case 5:
        return "O";
      case 6:
        return "H";
      case 7:
        return "L";
      default:
        return "C";
    }
  }

  std::string Number() {
    if (Chance(0.15)) return Expr(1);
    return Chance(0.3) && HasN() ? "N" : std::to_string(Pick(0, 6));
  }

  std::string Expr(int depth) {
    if (depth <= 0 || Chance(0.25)) return Leaf();
    if (Chance(0.35)) {
      const char* kOperators[] = {"+",  "-",  "*", "/",  ">",     "<",
                                  ">=", "<=", "=", "<>", " AND ", " OR "};
      const std::string op = kOperators[Pick(0, std::size(kOperators) - 1)];
      if (Chance(0.1)) return "-" + Expr(depth - 1);
      return "(" + Expr(depth - 1) + op + Expr(depth - 1) + ")";
    }
    const auto& functions = Chance(0.75) ? m_series : m_functions;
    return CallOf(functions[Pick(0, std::ssize(functions) - 1)], depth);
  }

  std::string CallOf(const Function& function, int depth) {
    const FuncData& data = *function.data;
    Call call{function.name, {}, {}};
    const int count = Pick(data.minArgs, std::min(data.maxArgs, data.minArgs + 2));
    for (int i = 0; i < count; ++i) {
      const ArgType type = i < std::ssize(data.argTypes) ? data.argTypes[i] : ArgType::kAny;
      const bool number = type == ArgType::kNumber || (i > 0 && Chance(0.5));
      call.args.push_back(number ? Number() : Expr(depth - 1));
    }
    call.text = function.name + "(";
    for (size_t i = 0; i < call.args.size(); ++i) call.text += (i ? "," : "") + call.args[i];
    call.text += ")";
    m_calls.push_back(call);
    return call.text;
  }

  std::mt19937 m_random;
  std::vector<Function> m_functions;
  std::vector<Function> m_series;
  std::vector<Function> m_drawings;
  std::vector<std::string> m_words;
  std::vector<std::string> m_variables;
  std::vector<Call> m_calls;
  std::string m_self;  // the target of a series that reads its own earlier bars
  bool m_loop = false;
  bool m_inFunction = false;
  bool m_hasFunction = false;
  bool m_byText = false;
};

uint32_t FromEnvironment(const char* name, uint32_t otherwise) {
  const char* text = std::getenv(name);
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

// The largest differences between two doubles that counted as the same: relative to the larger,
// with the two, and relative to the larger or 1, as the tolerance is.
struct Difference {
  double relative = 0;
  double first = 0;
  double second = 0;
  double scaled = 0;
};
Difference g_largest;

bool SameCell(const _qxvalue& a, const _qxvalue& b) {
  if (a.GetTag() != b.GetTag()) return false;
  if (a.IsText()) return std::string_view(a.ToString()) == b.ToString();
  if (!a.IsDouble()) return a.IsEmpty() || a.ToDouble() == b.ToDouble();
  const double x = a.ToDouble();
  const double y = b.ToDouble();
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  if (x == y) return true;
  const double scale = std::max({1.0, std::fabs(x), std::fabs(y)});
  if (std::fabs(x - y) > 1e-9 * scale) return false;
  const double relative = std::fabs(x - y) / std::max(std::fabs(x), std::fabs(y));
  if (relative > g_largest.relative) g_largest = {relative, x, y, g_largest.scaled};
  g_largest.scaled = std::max(g_largest.scaled, std::fabs(x - y) / scale);
  return true;
}

std::string Show(const _qxvalue& cell) {
  if (cell.IsEmpty()) return "empty";
  if (cell.IsText()) return "'" + std::string(cell.ToString()) + "'";
  char text[40];
  std::snprintf(text, sizeof text, cell.IsDouble() ? "%.17g" : "%.0f int", cell.ToDouble());
  return text;
}

// The first cell where two runs of cells differ, or -1; the shorter length when only the lengths
// differ.
int FirstDifference(std::span<const _qxvalue> a, std::span<const _qxvalue> b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (!SameCell(a[i], b[i])) return static_cast<int>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int>(std::min(a.size(), b.size()));
}

// Where the two charts' lines differ, as text, or empty.
std::string Compare(const Chart& updated, const Chart& fresh) {
  const auto& updatedLines = updated.Formula().m_outputs;
  const auto& freshLines = fresh.Formula().m_outputs;
  if (updatedLines.size() != freshLines.size()) return "the line counts differ";
  for (int k = 0; k < std::ssize(freshLines); ++k) {
    const std::string line = "line " + std::to_string(k) + ": ";
    if (updated.out[k].drawType != fresh.out[k].drawType) {
      return line + "draw type " + std::to_string(updated.out[k].drawType) + " for " +
             std::to_string(fresh.out[k].drawType);
    }
    const std::span<const _qxvalue> a(updated.out[k].values, updated.out[k].valueCount);
    const std::span<const _qxvalue> b(fresh.out[k].values, fresh.out[k].valueCount);
    const int bars = static_cast<int>(b.size());
    int at = FirstDifference(a, b);
    if (at >= 0) {
      return line + "bar " + std::to_string(at) + " is " +
             (at < std::ssize(a) ? Show(a[at]) : "missing") + " for " +
             (at < bars ? Show(b[at]) : "missing");
    }
    const auto extraA = updatedLines[k].extra.Cells();
    const auto extraB = freshLines[k].extra.Cells();
    at = FirstDifference(extraA, extraB);
    if (at >= 0) {
      return line + "extra " + std::to_string(at) + " is " +
             (at < std::ssize(extraA) ? Show(extraA[at]) : "missing") + " for " +
             (at < std::ssize(extraB) ? Show(extraB[at]) : "missing");
    }
  }
  return "";
}

// Whether the list of names, or "*", takes in the name.
bool Names(std::string_view list, const std::string& name) {
  if (list == "*") return true;
  if (list.empty()) return false;
  for (size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' ')) return true;
  }
  return false;
}

// Whether a stated difference applies to the formula at this step.
const StatedDifference* StatedFor(const Generator::Formula& formula,
                                  const std::vector<tag_HISDAT>& bars, double parameter,
                                  bool mended) {
  // The rows without a function are about the step.
  const Call none;
  for (const StatedDifference& difference : kStatedDifferences) {
    if (!*difference.function &&
        difference.applies(Probe{formula.text, bars, none, parameter, mended})) {
      return &difference;
    }
  }
  for (const Call& call : formula.calls) {
    for (const StatedDifference& difference : kStatedDifferences) {
      if (Names(difference.function, call.name) &&
          difference.applies(Probe{formula.text, bars, call, parameter, mended})) {
        return &difference;
      }
    }
  }
  return nullptr;
}

using RandomUpdateTest = LibraryTest;

TEST_F(RandomUpdateTest, AnUpdateGivesWhatAFullCalculationGives) {
  const uint32_t seed = FromEnvironment("TOVMIR_UPDATE_SEED", 20261229);
  const uint32_t formulas = FromEnvironment("TOVMIR_UPDATE_FORMULAS", 150);
  std::printf("seed %u, %u formulas\n", seed, formulas);
  Generator generator(seed);
  int compiled = 0;
  int steps = 0;
  int forgiven = 0;

  for (uint32_t n = 0; n < formulas; ++n) {
    const Generator::Formula formula = generator.Make();
    std::vector<double> closes;
    for (int i = generator.Pick(4, 24); i > 0; --i) closes.push_back(generator.Close());
    int firstDay = 1;
    std::string history;  // a letter a step
    std::string trail;    // the closes of each step
    bool mended = false;  // an earlier bar has changed since the update last computed every bar

    const auto updatedRecord = MakeRecord(formula.text);
    const auto freshRecord = MakeRecord(formula.text);
    Chart updated, fresh;
    FakeHost updatedHost, freshHost;
    updated.host = &updatedHost;
    fresh.host = &freshHost;
    for (int step = 0; step < 14; ++step) {
      if (step > 0) {
        switch (generator.Pick(0, 12)) {
          case 0:  // a new bar
            history += 'n';
            closes.push_back(generator.Close());
            break;
          case 1:  // a new bar, and the oldest goes
            history += 'w';
            closes.push_back(generator.Close());
            closes.erase(closes.begin());
            ++firstDay;
            break;
          case 2:  // fewer bars
            history += 'f';
            if (closes.size() > 2) closes.resize(closes.size() - generator.Pick(1, 2));
            break;
          case 3:  // the same again
            history += '=';
            break;
          case 5:  // the chart shows other bars
            history += 'v';
            updatedHost.visibleCount = freshHost.visibleCount = generator.Pick(1, 6);
            updatedHost.firstVisible = freshHost.firstVisible = generator.Pick(0, 5);
            break;
          case 6:  // the parameter's value
            history += 'p';
            updatedRecord->Info().params[0].number.defaultValue =
                freshRecord->Info().params[0].number.defaultValue = generator.Pick(0, 5);
            break;
          case 4:  // the host mends an earlier bar
            history += 'r';
            if (closes.size() > 1) {
              closes[generator.Pick(0, static_cast<int>(closes.size()) - 2)] = generator.Close();
              mended = true;
            }
            break;
          default:  // a tick
            history += 't';
            closes.back() = generator.Close();
        }
      }
      // Another count, or another first bar, makes the update compute every bar.
      if (updated.bars.size() != closes.size() || history.ends_with('w')) mended = false;
      updated.bars = fresh.bars = MakeBars(closes, firstDay);
      trail += "|@" + std::to_string(firstDay);
      for (const double close : closes) {
        trail += close == kEmpty ? " _" : " " + std::to_string(close).substr(0, 5);
      }
      const bool compiles =
          formula.byText ? fresh.Calc(formula.text) : fresh.Calc(freshRecord->Info());
      ASSERT_EQ(
          formula.byText ? updated.Update(formula.text) : updated.Update(updatedRecord->Info()),
          compiles)
          << formula.text;
      if (!compiles) break;
      compiled += step == 0;
      ++steps;

      std::string difference = Compare(updated, fresh);
      if (!difference.empty() &&
          StatedFor(formula, fresh.bars, freshRecord->Info().params[0].number.defaultValue,
                    mended)) {
        ++forgiven;
        continue;
      }
      ASSERT_EQ(difference, "") << "seed " << seed << ", formula " << n << " at step " << step
                                << " (" << history << "), " << closes.size() << " bars\n"
                                << formula.text << "\nover" << trail;
    }
  }
  std::printf("%d of %u formulas compiled, %d steps, %d forgiven\n", compiled, formulas, steps,
              forgiven);
  std::printf(
      "the largest difference of an update from a full calculation: %.3g relative (%.17g and "
      "%.17g), %.3g relative to the larger or 1\n",
      g_largest.relative, g_largest.first, g_largest.second, g_largest.scaled);
  EXPECT_GT(compiled, static_cast<int>(formulas) / 2);
}

}  // namespace
}  // namespace tovmir
