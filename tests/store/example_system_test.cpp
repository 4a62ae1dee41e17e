// The system directory that the build makes for the example host.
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

}  // namespace
}  // namespace tovmir
