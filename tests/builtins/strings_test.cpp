// The string words.
#include <cstring>
#include <memory>

#include "support/series_cases.h"

namespace tovmir {
namespace {

using StringsTest = LibraryTest;

constexpr double E = kEmpty;

// A formula's variable T, a text for each bar; a cell without a text shows as "<none>".
std::vector<std::string> TextsOfT(const Chart& chart) {
  const _qxresult& t = chart.Formula().m_pMain->m_variables.at("T").value;
  std::vector<std::string> texts;
  for (int bar = 0; bar < std::ssize(chart.bars); ++bar) {
    const _qxvalue& cell = t.GetAt(bar);
    texts.emplace_back(cell.IsText() ? cell.ToString() : "<none>");
  }
  return texts;
}

// As SeriesCase, for a word that gives texts. The formula and the texts are written in UTF-16.
struct TextCase {
  const wchar_t* expression;
  Values x;
  std::vector<std::wstring> expected;
  Values n = {};
  int updatesFrom = 0;
};

// As CheckSeriesCases, with the texts of T:=expression.
void CheckTextCases(std::span<const TextCase> cases) {
  for (const TextCase& row : cases) {
    const std::string expression = WideToGbk(row.expression);
    SCOPED_TRACE(expression);
    const std::string text = "X:=C/V; N:=O; T:=" + expression + "; R:C;";
    std::vector<std::string> expected;
    for (const std::wstring& texts : row.expected) expected.push_back(WideToGbk(texts));

    CheckFullAndUpdates(
        text, row.x, row.n, row.updatesFrom, [&expected](const Chart& chart, int bars) {
          EXPECT_EQ(TextsOfT(chart), std::vector(expected.begin(), expected.begin() + bars));
        });
  }
}

TEST_F(StringsTest, CaseWordsChangeOnlyAsciiLetters) {
  const TextCase kCases[] = {
      {L"LOWERSTR('AbZ@[`1')", {1}, {L"abz@[`1"}},
      {L"UPPERSTR('azA`{')", {1}, {L"AZA`{"}},
      {L"UPPERSTR('中文a')", {1}, {L"中文A"}},
      // The second bytes of these characters are 'N', 'a' and 'A'.
      {L"LOWERSTR('昇N')", {1}, {L"昇n"}},
      {L"UPPERSTR('乤a')", {1}, {L"乤A"}},
      {L"LOWERSTR('罙A罙')", {1}, {L"罙a罙"}},
      {L"LOWERSTR('A'+NUMTOSTR(X,0)+'B')", {1, E, 3}, {L"a1b", L"a0b", L"a3b"}},
      {L"UPPERSTR(X)", {1, 2}, {L"", L""}},
  };
  CheckTextCases(kCases);
}

TEST_F(StringsTest, CaseWordsLeaveTheirArgumentAlone) {
  Chart chart({1, 2});
  const std::string text =
      "X:=C/V; S:='AB'; U:='ab'+NUMTOSTR(X,0); T:=LOWERSTR(S)+UPPERSTR(U); R:C;";
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(chart.Calc(text));
    const VariableMap& variables = chart.Formula().m_pMain->m_variables;
    EXPECT_STREQ(variables.at("S").value.Value().ToString(), "AB");
    EXPECT_STREQ(variables.at("U").value.Value().ToString(), "ab2");
    EXPECT_EQ(TextsOfT(chart), (std::vector<std::string>{"abAB1", "abAB2"}));
  }
}

TEST_F(StringsTest, Trims) {
  const TextCase kCases[] = {
      {L"TRIM('  a b  ')", {1}, {L"a b"}},
      {L"TRIM(' \ta\t ')", {1}, {L"\ta\t"}},
      {L"TRIM('   ')", {1}, {L""}},
      {L"LTRIM('\t a ')", {1}, {L"a "}},
      {L"LTRIM(' \t ')", {1}, {L""}},
      {L"RTRIM(' a  ')", {1}, {L" a"}},
      {L"RTRIM(' a \t')", {1}, {L" a \t"}},
      {L"RTRIM(' 中 ')", {1}, {L" 中"}},
      {L"LTRIM(' '+NUMTOSTR(X,0)+' ')", {E, 2}, {L"0 ", L"2 "}},
      {L"TRIM(X)", {1}, {L""}},
  };
  CheckTextCases(kCases);
}

// The decimal digits of 2 to the power `exponent`, by doubling.
std::string PowerOfTwo(int exponent) {
  std::string digits = "1";  // least significant first
  for (int step = 0; step < exponent; ++step) {
    int carry = 0;
    for (char& digit : digits) {
      const int doubled = (digit - '0') * 2 + carry;
      digit = static_cast<char>('0' + doubled % 10);
      carry = doubled / 10;
    }
    if (carry) digits += '1';
  }
  return {digits.rbegin(), digits.rend()};
}

TEST_F(StringsTest, NumToStr) {
  const std::wstring huge = GbkToWide(PowerOfTwo(1023) + ".0000000000");
  const TextCase kCases[] = {
      {L"NUMTOSTR(2.5,20)", {1}, {L"2.5000000000"}},
      {L"NUMTOSTR(2.5,-3)", {1}, {L"2"}},
      {L"NUMTOSTR(2.99999999999,1.99999999999)", {1}, {L"3.00"}},
      {L"NUMTOSTR(-7,1)", {1}, {L"-7.0"}},
      {L"NUMTOSTR('A',2)", {1}, {L"0.00"}},
      {L"NUMTOSTR(X,'A')", {E, 2.5, 3.5}, {L"0", L"2", L"4"}},
      // The decimals come from the last bar.
      {L"NUMTOSTR(X,N)", {1, 2}, {L"1.000", L"2.000"}, {1, 3}, 1},
      {L"NUMTOSTR(8.9884656743115795e307,10)", {1}, {huge}},
      {L"NUMTOSTR(1e308*10,1)", {1}, {L"inf"}},
      {L"NUMTOSTR(-1e308*10,0)", {1}, {L"-inf"}},
  };
  CheckTextCases(kCases);

  Chart chart;
  ASSERT_TRUE(chart.Calc("T:=NUMTOSTR(1e308*10-1e308*10,2); R:C;"));
  EXPECT_THAT(TextsOfT(chart), testing::Each(testing::EndsWith("nan")));
}

TEST_F(StringsTest, NumberResults) {
  const SeriesCase kCases[] = {
      {"STRLEN('ab\xD6\xD0')", {1, 2}, {4, 4}},
      {"STRLEN(NUMTOSTR(X,2))", {1, 10.5, E}, {4, 5, 4}},
      {"STRLEN(X)", {1}, {0}},
      {"STRLEN(NUMTOSTR(-1.7976931348623157e308,10))", {1}, {321}},

      {"STRTONUM('  12.5abc')", {1}, {12.5}},
      {"STRTONUM('-1e3')", {1}, {-1000}},
      {"STRTONUM('abc')", {1}, {0}},
      {"STRTONUM(X)", {3}, {0}},
      {"STRTONUM(NUMTOSTR(X,1))", {1.25, E, 3}, {1.2, 0, 3}},

      {"STRCMP('abc','abd')", {1}, {-1}},
      {"STRCMP('b','abc')", {1}, {1}},
      {"STRCMP('ab','abc')", {1}, {-1}},
      {"STRCMP('ab','ab')", {1}, {0}},
      {"STRCMP(X,'')", {1}, {0}},
      {"STRCMP(NUMTOSTR(X,0),'2')", {1, 2, 3}, {-1, 0, 1}},

      {"STRFIND('ABC','C',1)", {1}, {3}},
      {"STRFIND('ABC','C',0)", {1}, {3}},
      {"STRFIND('ABC','C',-5)", {1}, {3}},
      {"STRFIND('ABC','C',3)", {1}, {3}},
      {"STRFIND('ABC','C',4)", {1}, {0}},
      {"STRFIND('ABC','C',1e10)", {1}, {0}},
      {"STRFIND('ABC','A',2)", {1}, {0}},
      {"STRFIND('ABCABC','BC',2.99999999999)", {1}, {5}},
      {"STRFIND('ABC','C','A')", {1}, {3}},
      {"STRFIND('ABC','',2)", {1}, {2}},
      {"STRFIND('','',1)", {1}, {0}},
      {"STRFIND('A'+NUMTOSTR(X,0),'2',N)", {1, 2, 22}, {0, 2, 2}, {1, 1, 1}},

      {"LIKE('ABC','A')", {1}, {1}},
      {"LIKE('ABC','%C')", {1}, {1}},
      {"LIKE('ABCABD','%ABD')", {1}, {0}},
      {"LIKE('ABC','')", {1}, {1}},
      {"LIKE(X,'')", {1}, {1}},
      {"LIKE(X,'?')", {1}, {0}},
      {"LIKE(NUMTOSTR(X,0),'1%')", {12, 2}, {1, 0}},
  };
  CheckSeriesCases(kCases);

  Chart chart;
  ASSERT_TRUE(chart.Calc("STRCMP('a','b'); STRFIND(C,'',C); LIKE(C,''); STRLEN(C); STRTONUM(C);"));
  for (int line = 0; line < 4; ++line) EXPECT_TRUE(chart.out[line].values[2].IsInt()) << line;
  EXPECT_TRUE(chart.out[4].values[2].IsDouble());
}

TEST_F(StringsTest, StrCmpRanksDoubleByteCharactersAboveAscii) {
  EXPECT_EQ(Calculate(WideToGbk(L"STRCMP('中','z')")), Values(3, 1));
  EXPECT_EQ(Calculate(WideToGbk(L"STRCMP('z','中')")), Values(3, -1));
}

TEST_F(StringsTest, MatchLike) {
  struct Case {
    std::string text;
    std::string pattern;
    int expected;
  };
  const Case kCases[] = {
      {"", "", 1},
      {"", "%", 1},
      {"", "?", 0},
      {"", "A", 0},
      {"ABC", "ABCD", 0},
      {"ABC", "A?C", 1},
      {"ABC", "%?C", 1},
      {"ABC", "%D", 0},
      {"AB", "AB%?", 1},
      // '?' wants a byte of its own.
      {"AB", "AB?", 0},
      // Both bytes of a double-byte character count.
      {WideToGbk(L"中"), WideToGbk(L"种"), 0},
      {WideToGbk(L"中种"), WideToGbk(L"%种"), 1},
      {WideToGbk(L"中种"), WideToGbk(L"中种"), 1},
      // '?' matches the first byte of one.
      {WideToGbk(L"中"), "?", 1},
      {WideToGbk(L"中A"), "?A", 0},
      // '%' steps over a character whose second byte is 'A'.
      {WideToGbk(L"罙B"), "%AB", 0},
      {WideToGbk(L"罙AB"), "%AB", 1},
      // A text that ends after a lead byte ends there.
      {"\xD6", WideToGbk(L"中"), 0},
      {"A\xD6", "%B", 0},
      {"A\xD6", "A?", 1},
  };
  for (const Case& row : kCases) {
    // Buffers of their exact size, so that a read past the end is caught.
    const auto copy = [](const std::string& source) {
      auto bytes = std::make_unique<char[]>(source.size() + 1);
      std::memcpy(bytes.get(), source.c_str(), source.size() + 1);
      return bytes;
    };
    EXPECT_EQ(CFormular::MatchLike(copy(row.text).get(), copy(row.pattern).get()), row.expected)
        << row.text << " / " << row.pattern;
  }
}

// Numbers, empty elements and no bars at all harm none of the words; each writes every bar.
TEST_F(StringsTest, AnyInputIsTaken) {
  const char* const kWords[] = {"LOWERSTR(X)",   "UPPERSTR(X)", "TRIM(X)",     "LTRIM(X)",
                                "RTRIM(X)",      "STRCMP(X,X)", "LIKE(X,X)",   "STRFIND(X,X,X)",
                                "NUMTOSTR(X,X)", "STRLEN(X)",   "STRTONUM(X)", "TRIM(MA(X,'A'))"};
  const Values kInputs[] = {{}, {7}, {E, E, E}, {E, 3}};
  for (const char* word : kWords) {
    for (const Values& input : kInputs) {
      SCOPED_TRACE(std::string(word) + " over " + std::to_string(input.size()) + " bars");
      const std::string text = std::string("X:=C/V; T:=") + word + "; R:C;";
      Chart chart(input);
      ASSERT_TRUE(chart.Calc(text));
      ASSERT_TRUE(chart.Update(text));
      const _qxresult& t = chart.Formula().m_pMain->m_variables.at("T").value;
      EXPECT_EQ(t.Count(), std::ssize(input));
      for (const _qxvalue& cell : t.cells.Cells()) EXPECT_FALSE(cell.IsEmpty());
    }
  }
}

}  // namespace
}  // namespace tovmir
