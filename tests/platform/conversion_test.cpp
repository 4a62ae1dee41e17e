/*
 * Checks conversion between wide text and GBK bytes in both directions, including a character GBK
 * lacks and embedded NULs.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace tovmir {
namespace {

using namespace std::string_literals;

TEST(Conversion, GoesBothWays) {
  EXPECT_EQ(WideToGbk(L"a中文"), "a\xD6\xD0\xCE\xC4");
  EXPECT_EQ(GbkToWide("a\xD6\xD0\xCE\xC4"), L"a中文");
  // GBK has no Hangul, so the syllable becomes one question mark.
  EXPECT_EQ(WideToGbk(L"가b"), "?b");
  EXPECT_EQ(GbkToWide(""), L"");
}

TEST(Conversion, OnlyTheStdFormsPassANul) {
  EXPECT_EQ(GbkToWideStd("a\0b"s), L"a\0b"s);
  EXPECT_EQ(WideToGbkStd(L"a\0b"s), "a\0b"s);
  EXPECT_EQ(GbkToWide("a\0b"s), L"a");
  EXPECT_EQ(WideToGbk(L"a\0b"s), "a");
}

}  // namespace
}  // namespace tovmir
