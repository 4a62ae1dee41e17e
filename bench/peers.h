// Two indicator libraries in C that a host could embed instead of this one: TA-Lib and Tulip
// Indicators, called on plain arrays of the same bars. Only a build that was given their sources
// (scripts/bench fetches them) has their calls; any other has none.
#pragma once

#include <string_view>
#include <vector>

namespace peers {

// The bars' prices, one array each, as a host would hand them to either library.
struct Prices {
  std::vector<double> high;
  std::vector<double> low;
  std::vector<double> close;
};

// The arrays that a call fills: three, each as long as the bars, of which a call uses one for each
// of its lines. Both libraries write a line's values from its first element on, leaving out the
// bars before their first value.
using Lines = std::vector<std::vector<double>>;
inline constexpr int kMostLines = 3;

// One library's counterpart of a row: the number of values in each line, the last that of the last
// bar, or 0 when the library refused the call.
using Call = int (*)(const Prices& prices, Lines& lines);

enum class Library { kTaLib, kTulip };
inline constexpr Library kLibraries[] = {Library::kTaLib, Library::kTulip};

inline const char* NameOf(Library library) {
  return library == Library::kTaLib ? "talib" : "tulip";
}

// The library's call for the row of the benchmark named `row`, or null when it has none.
Call CallFor(Library library, std::string_view row);

}  // namespace peers
