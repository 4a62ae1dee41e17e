// The system directory that the build makes for the example host.
#include <set>

#include "engine/func_table.h"
#include "engine/text.h"
#include "interface/application.h"
#include "store/func_desc.h"
#include "support/chart.h"

namespace tovmir {
namespace {

class ExampleSystemTest : public testing::Test {
 protected:
  ExampleSystemTest() {
    CalcInterface::Init(kTestCapacity, PathIn(HostDirectory(), "system").c_str(), "none", 0,
                        kFeatureTrading);
  }
  ~ExampleSystemTest() override { CalcInterface::UnInit(); }

  MessageLog m_messages;
};

TEST_F(ExampleSystemTest, EveryIndicatorGivesValuesOnEveryLine) {
  EXPECT_THAT(m_messages.Take(), testing::IsEmpty());
  Values closes;
  for (int bar = 0; bar < 100; ++bar) closes.push_back(50 + bar % 30);

  int types = 0;
  for (int number = 1; number <= CalcInterface::GetIndexCount(); ++number) {
    const tag_INDEXINFO& rec = *CalcInterface::GetIndexInfo(number);
    SCOPED_TRACE(rec.name);
    types |= rec.type;
    Chart chart(closes);
    ASSERT_TRUE(chart.Input().Calc(number, chart.out));
    for (int line = 0; line < rec.outputCount; ++line) {
      EXPECT_THAT(chart.Line(line), testing::Contains(testing::Ne(kEmpty)));
    }
    for (int param = 1; param <= rec.paramCount; ++param) {
      EXPECT_THAT(std::string(rec.wizard), testing::HasSubstr("Param#" + std::to_string(param)));
    }
  }
  EXPECT_EQ(types, 1 | 2 | 4 | 8);
}

TEST_F(ExampleSystemTest, EveryWordIsDescribedAndEveryFunctionComputes) {
  for (const auto* words : {&g_funcNameMap, &g_keywordMap}) {
    for (const auto& [name, id] : *words) {
      EXPECT_EQ(g_funcDescMap.count(name), std::isalpha(name[0]) ? 1u : 0u) << name;
    }
  }
  // The trading words and the fund flow are registered here; the style words act while compiling.
  EXPECT_TRUE(g_funcNameMap.contains("BUY") && g_funcNameMap.contains("FLZJ"));
  for (const auto& [id, data] : g_funcDataMap) {
    EXPECT_TRUE(data.routine || data.kind == FuncKind::kStyle) << ToNumber(id);
  }

  const std::string mark = WideToGbk(L"\n例：");
  int examples = 0;
  for (const auto& [name, desc] : g_funcDescMap) {
    const size_t at = desc.text.find(mark);
    if (at == std::string::npos) continue;
    ++examples;
    EXPECT_TRUE(CFormular(nullptr, desc.text.c_str() + at + mark.size()).Compile()) << name;
  }
  EXPECT_GT(examples, 0);
}

// A usage line asks for the arguments that a call must have (those before the first "[") and names
// all that it may have, unless it ends in "...".
TEST_F(ExampleSystemTest, EveryUsageTakesTheArgumentsOfItsFunction) {
  // Registered with one argument fewer than they draw with: without its first colour such a call
  // draws nothing, so the usage asks for the colour.
  const std::set<std::string, std::less<>> needOneMore = {"FILLRGN2", "PARTLINE2"};
  const std::string styleOfOutput = WideToGbk(L"输出,");
  int checked = 0;
  for (const auto& [name, desc] : g_funcDescMap) {
    const Id id = FindFunction(name);
    if (FindKeyword(name) != Id::kNone || !g_funcDataMap.contains(id)) continue;
    std::string_view usage(desc.text);
    usage = usage.substr(0, usage.find("\r\n"));
    if (usage.starts_with(styleOfOutput)) usage.remove_prefix(styleOfOutput.size());
    SCOPED_TRACE(std::string(usage));
    ASSERT_TRUE(usage.starts_with(name));
    usage.remove_prefix(name.size());

    int required = 0, written = 0;
    bool open = false;
    if (!usage.empty()) {
      ASSERT_TRUE(usage.starts_with('(') && usage.ends_with(')'));
      const std::string_view inner = usage.substr(1, usage.size() - 2);
      const size_t optional = FindChar(inner, "[");
      for (size_t from = 0; from <= inner.size();) {
        const size_t comma = std::min(FindChar(inner, ",", from), inner.size());
        std::string item(inner.substr(from, comma - from));
        std::erase_if(item, [](char c) { return c == '[' || c == ']'; });
        open |= item == "...";
        if (!item.empty() && item != "...") {
          ++written;
          required += from < optional ? 1 : 0;
        }
        from = comma + 1;
      }
    }
    const FuncData& data = GetFuncData(id);
    EXPECT_EQ(required, data.minArgs + (needOneMore.contains(name) ? 1 : 0));
    if (!open) {
      EXPECT_EQ(written, data.maxArgs);
    }
    ++checked;
  }
  EXPECT_GT(checked, 250);
}

}  // namespace
}  // namespace tovmir
