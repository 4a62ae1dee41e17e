/*
 * Cuts a text into entries in one pass, each line extending the last entry, opening a new one or
 * being skipped.
 */
#include "system_text.h"

#include <fstream>

namespace tovmir {

std::vector<Entry> ReadEntries(const std::string& path) {
  constexpr std::string_view kIndent = "    ";
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::vector<Entry> entries;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    const std::string place = path + ':' + std::to_string(++number);
    if (line.starts_with(kIndent) && !entries.empty()) {
      std::string& text = entries.back().text;
      text += (text.empty() ? "" : "\r\n") + line.substr(kIndent.size());
    } else if (!line.empty() && !line.starts_with('#')) {
      const size_t colon = line.find(':');
      Entry& entry = entries.emplace_back(Entry{place, line.substr(0, colon), "", ""});
      entry.Require(colon != line.npos, "a colon is missing");
      // Skips the colon and the blank after it. The minimum keeps substr from throwing on a bare
      // "KEY:", where colon + 2 is 5 but the size 4.
      entry.value = line.substr(std::min(colon + 2, line.size()));
    }
  }
  return entries;
}

}  // namespace tovmir
