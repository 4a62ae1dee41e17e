#include "support/chart.h"

namespace tovmir {
namespace {

using EditorServicesTest = LibraryTest;

// "TEXT:class" for each word that is not blank, with the identifiers classified.
std::string Words(const CFormular& formula) {
  std::string list;
  _worditem word;
  for (int index = 0; formula.GetNextWordItem(word, index);) {
    formula.ClassifyName(word);
    if (word.wordClass == WordClass::kBlank || word.wordClass == WordClass::kOperator) continue;
    list += word.text + ':' + std::to_string(static_cast<int>(word.wordClass)) + ' ';
  }
  return list;
}

constexpr const char* kText =
    "function f(a) return a; end_function\nx:if(c,n,-1),align1; y:=zz+f(x);";

TEST_F(EditorServicesTest, AQuietParseClassifiesEvenAFaultyText) {
  CFormular formula(&MakeRecord("")->Info(), kText);
  formula.ParseQuiet();
  EXPECT_EQ(Words(formula),
            "FUNCTION:7 F:11 A:4 RETURN:7 A:4 END_FUNCTION:7 X:4 IF:6 C:6 N:5 -1:2 ALIGN1:6 "
            "Y:4 ZZ:1 F:11 X:4 ");

  formula.SetIndex(nullptr, "IF C THEN X:1; REFLINE:5;");
  formula.ParseQuiet();
  EXPECT_EQ(formula.m_error.pos, 0);
  EXPECT_EQ(formula.m_indexInfo.refLineCount, 0);
}

TEST_F(EditorServicesTest, GivesTheClassOfATokenOrOfAName) {
  CFormular formula(&MakeRecord("")->Info(), kText);
  formula.ParseQuiet();
  EXPECT_EQ(formula.GetWordClass("", 9), 6);
  EXPECT_EQ(formula.GetWordClass("", 39), 1);

  const std::pair<const char*, int> kNames[] = {
      {"drawnull", 5}, {"and", 1}, {"linethick2", 1}, {"n", 3}, {"f", 6}, {"a", 2}, {"zz", -1}};
  for (const auto& [name, kind] : kNames) EXPECT_EQ(formula.GetWordClass(name, 1000), kind) << name;
}

TEST_F(EditorServicesTest, RelexesOnlyTheRange) {
  CFormular formula(nullptr, "x:c;\ny:o;");
  formula.RelexRange(0, 1);
  EXPECT_EQ(Words(formula), "X:4 C:6 Y:4 O:6 ");
  EXPECT_EQ(formula.FindWordAtPos(5), 5);
  EXPECT_EQ(formula.FindWordAtPos(9), -1);

  formula.SetIndex(nullptr, "z:h;\ny:-5 # {cut off}");
  formula.RelexRange(5, 16);
  EXPECT_EQ(Words(formula), "X:4 C:6 Y:4 5:2 #:255 {cut:10 ");
  EXPECT_EQ(formula.m_words.back().line, 1);
  EXPECT_EQ(formula.m_error.pos, 0);

  formula.SetIndex(nullptr, "z");
  formula.RelexRange(8, 100);
  EXPECT_EQ(Words(formula), "X:4 C:6 Y:4 ");
}

}  // namespace
}  // namespace tovmir
