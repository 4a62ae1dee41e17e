// Every built-in, given anything at all, computes without harm: no read past a series, no overflow,
// no trap. The sanitizers of the native build turn any of these into a failure.
#include <set>

#include "engine/func_table.h"
#include "support/chart.h"

namespace tovmir {
namespace {

using AnyInputTest = LibraryTest;

constexpr double E = kEmpty;

// Series with gaps, numbers at the edges of their range, texts and nothing.
const char* const kArguments[] = {"X",     "N",      "0",   "-1",  "2147483647",
                                  "1E300", "-1E300", "'A'", "1/0", "X*1E300"};

// A call with `count` arguments: all the same one, or each the next of the list from `shift` on.
std::string Call(const std::string& name, int count, int shift, bool same) {
  std::string text = name + "(";
  for (int index = 0; index < count; ++index) {
    if (index > 0) text += ",";
    text += kArguments[(same ? shift : shift + index) % std::size(kArguments)];
  }
  return text + ")";
}

std::vector<std::string> CallsOf(const std::string& name, const FuncData& data) {
  if (data.maxArgs == 0) return {name};
  std::set<int> counts = {data.minArgs, std::min(data.minArgs + 1, data.maxArgs), data.maxArgs};
  std::vector<std::string> calls;
  for (const int count : counts) {
    if (count == 0) calls.push_back(name);
    for (int shift = 0; count > 0 && shift < std::ssize(kArguments); ++shift) {
      calls.push_back(Call(name, count, shift, true));
      calls.push_back(Call(name, count, shift, false));
    }
  }
  return calls;
}

// In full and in an update; a drawing also as its own statement, anything else also bar by bar, as
// a formula that reads its own earlier values is evaluated.
std::vector<std::string> FormulasOf(const std::string& call, bool drawing) {
  const std::string prefix = "X:=C/V; N:=O; ";
  if (drawing) return {prefix + call + ";"};
  return {prefix + "R:" + call + ";", prefix + "R:" + call + "+0*REF(R,1);"};
}

TEST_F(AnyInputTest, EveryBuiltInTakesAnyArgumentsOnAnyBars) {
  const std::vector<Values> kBars = {{}, {5}, {E, E, E}, {E, 1, E, 3, 2e9, 4}};
  int compiled = 0;
  for (const auto& [name, id] : g_funcNameMap) {
    const FuncData& data = GetFuncData(id);
    const bool callable = data.kind == FuncKind::kFunction || data.kind == FuncKind::kDrawing ||
                          data.kind == FuncKind::kBarData || data.kind == FuncKind::kSnapshot;
    // A system function would show a box on the screen.
    if (id <= Id::kNoFunction || !data.routine || !callable) continue;
    for (const std::string& call : CallsOf(name, data)) {
      for (const std::string& text : FormulasOf(call, data.kind == FuncKind::kDrawing)) {
        for (const Values& closes : kBars) {
          SCOPED_TRACE(text);
          Chart chart(closes);
          if (!chart.Calc(text)) break;  // arrays and some texts do not compile; that is fine
          ++compiled;
          if (closes.empty()) continue;
          chart.bars.back().close = -chart.bars.back().close;
          ASSERT_TRUE(chart.Update(text));
          chart.bars.push_back(chart.bars.back());
          ASSERT_TRUE(chart.Update(text));
        }
      }
    }
  }
  EXPECT_GT(compiled, 10000);
}

}  // namespace
}  // namespace tovmir
