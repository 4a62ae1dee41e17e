/*
 * Builds daily bars either by parsing a text file or from sine waves, and both ways end in
 * MakeBar. ReadBars hands each line to ParseBar, which reports failure as an empty optional;
 * ReadBars turns that into a UserError with the path and line number, so a caller gets the whole
 * file or none of it. The two generators share GenerateDays, which gives their series identical
 * dates.
 */
#include "bars.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "console.h"

namespace {

namespace chrono = std::chrono;

chrono::year_month_day DateOf(const tag_HISDAT& bar) {
  return {chrono::year(bar.year), chrono::month(bar.month), chrono::day(bar.day)};
}

tag_HISDAT MakeBar(chrono::year_month_day date, double open, double high, double low, double close,
                   double volume) {
  // Zeroes the fields that are not set below.
  tag_HISDAT bar = {};
  bar.year = static_cast<uint16_t>(int{date.year()});
  bar.month = static_cast<uint8_t>(unsigned{date.month()});
  bar.day = static_cast<uint8_t>(unsigned{date.day()});
  bar.open = open;
  bar.high = high;
  bar.low = low;
  bar.close = close;
  bar.volume = volume;
  // The inputs carry no such figure, so it is derived as if all the volume traded at the close.
  bar.amount = volume * close;
  return bar;
}

std::optional<chrono::year_month_day> ParseDate(const std::string& text) {
  // Built once, on the first call. The separators are optional independently of each other, and
  // the whole text must match, so a blank after the date fails.
  static const std::regex pattern(R"((\d{4})[-/]?(\d\d)[-/]?(\d\d))");
  std::smatch parts;
  if (!std::regex_match(text, parts, pattern)) return std::nullopt;
  const auto date = chrono::year(std::stoi(parts[1])) / std::stoi(parts[2]) / std::stoi(parts[3]);
  // The pattern accepts 2024-02-30; ok() rejects it.
  return date.ok() ? std::optional(date) : std::nullopt;
}

std::optional<tag_HISDAT> ParseBar(const std::string& line) {
  std::istringstream fields(line);
  std::string dateText;
  std::getline(fields, dateText, ',');
  const auto date = ParseDate(dateText);

  double open, high, low, close, volume;
  // Allows blanks before a comma; at the end of the line get() gives end-of-file, which fails the
  // comparison.
  const auto comma = [&fields] { return (fields >> std::ws).get() == ','; };
  std::string rest;
  // The last extraction has to fail: a further field rejects the line, while trailing blanks or a
  // carriage return are skipped.
  if (!date || !(fields >> open && comma() && fields >> high && comma() && fields >> low &&
                 comma() && fields >> close && comma() && fields >> volume && !(fields >> rest))) {
    return std::nullopt;
  }
  return MakeBar(*date, open, high, low, close, volume);
}

// Calls `add` for the weekdays from 2 January 2024 on, with their number from 0, until it has made
// `count` bars.
template <class Add>
std::vector<tag_HISDAT> GenerateDays(size_t count, Add add) {
  std::vector<tag_HISDAT> bars;
  for (chrono::sys_days day = chrono::year(2024) / 1 / 2; bars.size() < count;
       day += chrono::days(1)) {
    if (chrono::weekday(day).iso_encoding() > 5) continue;
    // The size is read before the bar is added, so numbering starts at 0 and skips weekends:
    // Friday 5 January is 3 and Monday the 8th is 4.
    bars.push_back(add(day, static_cast<double>(bars.size())));
  }
  return bars;
}

constexpr size_t kGeneratedBars = 120;

}  // namespace

std::vector<tag_HISDAT> ReadBars(const std::wstring& path) {
  std::ifstream file{std::filesystem::path(path)};
  if (!file) throw UserError{L"cannot open " + path};

  std::vector<tag_HISDAT> bars;
  std::string line;
  // Counts blank and heading lines too, so that the number in an error is the line's place in the
  // file.
  for (int number = 1; std::getline(file, line); ++number) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
    const bool isBlank = line.find_first_not_of(" \t\r") == line.npos;
    // A first line with a digit in it is parsed as a bar, so a heading must have none.
    const bool isHeading = number == 1 && line.find_first_of("0123456789") == line.npos;
    if (isBlank || isHeading) continue;

    const std::wstring where = path + L", line " + std::to_wstring(number);
    const std::optional<tag_HISDAT> bar = ParseBar(line);
    if (!bar) throw UserError{where + L": expected date,open,high,low,close,volume"};
    // Equal dates are refused as well. DataHost::AlignData in main.cpp relies on rising times,
    // because its search only moves forward.
    if (!bars.empty() && DateOf(*bar) <= DateOf(bars.back())) {
      throw UserError{where + L": the dates must rise from line to line"};
    }
    bars.push_back(*bar);
  }
  if (bars.empty()) throw UserError{path + L" holds no bars"};
  return bars;
}

std::vector<tag_HISDAT> GenerateBars() {
  double open = 20;
  return GenerateDays(kGeneratedBars, [&open](chrono::year_month_day day, double time) {
    // Works in hundredths and rounds before dividing, which leaves two decimals. At time 0 this is
    // 2000 / 100 = 20, with a high of 20.12 and a low of 19.9.
    const double close =
        std::round(2000 + 2 * time + 150 * std::sin(time / 9) + 30 * std::sin(time)) / 100;
    const tag_HISDAT bar =
        MakeBar(day, open, std::max(open, close) + 0.12, std::min(open, close) - 0.1, close,
                std::round(50000 + 20000 * std::cos(time / 3)));
    // The captured variable carries this close into the next call as its open.
    open = close;
    return bar;
  });
}

std::vector<tag_HISDAT> GenerateIndexBars() {
  double open = 3000;
  return GenerateDays(kGeneratedBars, [&open](chrono::year_month_day day, double time) {
    // Rises by 6 points a bar on average, with a wave of 40 points either way around that.
    const double close = std::round(300000 + 600 * time + 4000 * std::sin(time / 8)) / 100;
    const tag_HISDAT bar = MakeBar(day, open, std::max(open, close) + 5, std::min(open, close) - 5,
                                   close, std::round(8e6 + 2e6 * std::sin(time / 4)));
    open = close;
    return bar;
  });
}
