// The texts of system/: lines "KEY: value", each with the lines indented by four blanks below it.
#pragma once

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/text.h"
#include "platform/platform.h"

namespace tovmir {

// A line "KEY: value", and the indented lines below it.
struct Entry {
  std::string place;
  std::string key;
  std::string value;
  std::string text;

  void Require(bool condition, const std::string& complaint) const {
    if (!condition) throw std::runtime_error(place + ": " + complaint);
  }

  template <size_t N>
  void Fill(char (&field)[N], const std::string& content) const {
    Require(!content.empty() && content.size() < N, "a name or a text is empty or too long");
    SetField(field, content);
  }

  // The position of the value among the names.
  int Choice(std::span<const wchar_t* const> names) const {
    const auto found = std::ranges::find(names, GbkToWide(value));
    Require(found != names.end(), "unknown " + key);
    return static_cast<int>(found - names.begin());
  }
};

// The indented lines of an entry are joined with "\r\n"; blank lines and lines that begin with "#"
// are skipped.
std::vector<Entry> ReadEntries(const std::string& path);

}  // namespace tovmir
