#include <sstream>

#include "support/chart.h"

namespace tovmir {
namespace {

using LexerTest = LibraryTest;

// One item a token: #id, an integer, a double with "d", 'text', @parameter, ?name or "null".
std::wstring Tokens(const std::wstring& text) {
  CFormular formula(&MakeRecord("")->Info(), WideToGbk(text).c_str());
  if (!formula.Lex()) return L"error";
  std::ostringstream list;
  for (const _qxword& token : formula.m_tokens) {
    if (list.tellp() > 0) list << ' ';
    if (token.id() != Id::kNone) {
      list << '#' << ToNumber(token.id());
    } else if (token.kind == TokenKind::kParameter) {
      list << '@' << token.value.ToInt();
    } else if (token.kind != TokenKind::kConstant) {
      list << '?' << token.value.ToString();
    } else if (token.value.IsNumber()) {
      list << token.value.ToDouble() << (token.value.IsDouble() ? "d" : "");
    } else if (token.value.IsText()) {
      list << '\'' << token.value.ToString() << '\'';
    } else {
      list << "null";
    }
  }
  return GbkToWide(list.str());
}

TEST_F(LexerTest, MakesTokens) {
  const std::pair<const wchar_t*, const wchar_t*> kCases[] = {
      {L"", L""},
      {L"000000009 0000000009 5. .5 1e3 2.5E-1 .", L"9 9d 5d 0.5d 1000d 0.25d 0d"},
      {L"(-5) 3-5 x*- {} 5", L"#3002 -5 #3001 3 #1802 5 ?X #1901 -5"},
      {L"--5 ,+c THEN -c", L"#2901 #1802 5 #1301 #2902 #5301 #10002 #2901 #5301"},
      {L"<> >< != && || and xor := <= >=",
       L"#1706 #1706 #1706 #1601 #1501 #1601 #1502 #1401 #1704 #1703"},
      {L"ema2 isstock llv2 settle if drawnull enterlong",
       L"#5715 #6710 #5706 #5314 #10001 null ?ENTERLONG"},
      {L"n n1 a%b_? a.5", L"@0 ?N1 ?A%B_? ?A 0.5d"},
      {L"'a{B' // 1\n2 { 3", L"'a{B' 2"},
      {L"\"sh600000$close\"", L"#5605 #3002 'SH600000' #1301 0 #1301 'CLOSE' #3001"},
      // The second bytes of these are "|", "}", "N", "\", "@", "{" and "a".
      {L"東a 倉 昇 誠 丂 亄 乤", L"?東A ?倉 ?昇 ?誠 ?丂 ?亄 ?乤"},
      {L"{倉 1} 2 \"丂$乤\"", L"2 #5605 #3002 '丂' #1301 0 #1301 '乤' #3001"},
  };
  for (const auto& [text, tokens] : kCases) EXPECT_EQ(Tokens(text), tokens);
}

TEST_F(LexerTest, KnowsTheFunctionsThatTheHostSelected) {
  EXPECT_EQ(Tokens(L"flzj buy remotetactics"), L"#5201 ?BUY ?REMOTETACTICS");
  RegisterFunc("LIB@FN", {.id = static_cast<Id>(9000), .argTypes = {}});
  EXPECT_EQ(Tokens(L"\"lib@fn\""), L"#9000");

  BuildFuncTable(kFeatureTrading | kFeatureNoFundFlow);
  EXPECT_EQ(Tokens(L"flzj buy remotetactics"), L"?FLZJ #7201 #7229");
  EXPECT_EQ(Tokens(L"\"lib@fn\""), L"error");
}

TEST_F(LexerTest, WordsCoverTheTextDespiteAnError) {
  CFormular formula(nullptr, "ab:- 5{\n}#'x\nma'Ab'");
  EXPECT_FALSE(formula.Lex());
  std::ostringstream words;
  for (const _worditem& word : formula.m_words) {
    words << word.text << '|' << word.start << '-' << word.end << " class "
          << static_cast<int>(word.wordClass) << " line " << word.line << ';';
  }
  EXPECT_EQ(words.str(),
            "AB|0-1 class 1 line 0;:|2-2 class 3 line 0;- 5|3-5 class 2 line 0;"
            "{\n}|6-8 class 10 line 0;#|9-9 class 255 line 1;'x\n|10-12 class 0 line 1;"
            "MA|13-14 class 6 line 2;'Ab'|15-18 class 8 line 2;");
}

}  // namespace
}  // namespace tovmir
