/*
 * Runs each colour word or function as a formula on one bar and compares the number it gives, with
 * red in the low byte: orange, 42495, is 0x00A5FF, full red with green 0xA5.
 */
#include "support/chart.h"

namespace tovmir {
namespace {

using ColorsTest = LibraryTest;

TEST_F(ColorsTest, AreNumbersWithRedInTheLowByte) {
  const std::pair<const char*, double> kCases[] = {
      {"COLORRED", 255},
      {"COLORORANGE", 42495},
      {"COLORGRAY", 8421504},
      {"COLORABCDEF", 0xABCDEF},
      {"COLOR('FF0000')=COLORBLUE", 1},
      {"COLOR('00ff00')", 0},
      {"COLOR('0FF00')", 0},
      {"COLOR(5)", 0},
      {"COLORRGB(256,-1,2)", 0x02FF00},
      {"COLORRGB(128.5,0,0)", 255},
      {"SYSCOLOR(3)", 0},
  };
  for (const auto& [text, color] : kCases) {
    EXPECT_THAT(Calculate(text, {1}), AreValues({color})) << text;
  }
}

}  // namespace
}  // namespace tovmir
