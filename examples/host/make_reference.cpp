// make_reference FUNCTIONS OUTPUT: writes the function reference for formula writers, in Markdown,
// from the descriptions in system/functions.txt (UTF-8, as it is kept in the sources).
//
// An entry's first line is its usage, a last line that begins with "例：" its example, and the
// lines between them its description; the reference shows them as the description holds them.
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>

#include "store/func_desc.h"
#include "system_text.h"

using namespace tovmir;

namespace {

// What each category is called in English, beside the name the editor shows.
constexpr const char* kCategoryGlosses[] = {
    "Live quotes",
    "Basic data of the security",
    "Fund flow",
    "Bar data",
    "Detailed finance data",
    "Extended data",
    "References to other bars, securities and indicators",
    "Counts, sums, extremes and moving averages",
    "Calendar and clock",
    "Dates and times of the bars",
    "Exchange clock",
    "Mathematics",
    "Logic",
    "Statistics",
    "Indicator functions",
    "Drawing",
    "Styles of an output line",
    "Colours",
    "Strings",
    "Security and market information",
    "System",
    "Lists",
    "Trading signals and orders",
    "Statements and keywords",
    "Plug-in functions",
    "User functions",
};
static_assert(std::size(kCategoryGlosses) == std::size(kCategoryNames));

constexpr std::string_view kExampleMark = "例：";

// Characters of the Basic Multilingual Plane only, which is all that the category names hold.
std::string ToUtf8(std::wstring_view text) {
  std::string bytes;
  for (const wchar_t c : text) {
    const auto code = static_cast<char16_t>(c);
    if (code < 0x80) {
      bytes += static_cast<char>(code);
    } else if (code < 0x800) {
      bytes += static_cast<char>(0xC0 | code >> 6);
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      bytes += static_cast<char>(0xE0 | code >> 12);
      bytes += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return bytes;
}

struct Description {
  std::string name;
  std::string brief;
  std::string usage;
  std::vector<std::string> lines;
  std::string example;
};

struct Category {
  int number;
  std::vector<Description> descriptions;
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from <= text.size();) {
    const size_t end = std::min(text.find("\r\n", from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

int FindCategory(const Entry& entry) {
  for (int number = 1; number < kCategoryDllFunction; ++number) {
    if (entry.value == ToUtf8(kCategoryNames[number - 1])) return number;
  }
  entry.Require(false, "unknown category");
  return 0;
}

std::vector<Category> Group(const std::vector<Entry>& entries) {
  std::vector<Category> categories;
  for (const Entry& entry : entries) {
    if (entry.key == "category") {
      categories.push_back({FindCategory(entry), {}});
      continue;
    }
    entry.Require(!categories.empty(), "a category must come first");
    std::vector<std::string> lines = SplitLines(entry.text);
    entry.Require(!lines.front().empty(), "the usage is missing");
    Description& desc = categories.back().descriptions.emplace_back(
        Description{entry.key, entry.value, lines.front(), {lines.begin() + 1, lines.end()}, ""});
    if (!desc.lines.empty() && desc.lines.back().starts_with(kExampleMark)) {
      desc.example = desc.lines.back().substr(kExampleMark.size());
      desc.lines.pop_back();
    }
  }
  return categories;
}

bool IsOneOf(char c, std::string_view set) { return set.find(c) != set.npos; }

// A line of description as Markdown shows it: as it stands, not as emphasis, code or a link.
std::string Escape(std::string_view line) {
  std::string shown;
  for (const char c : line) {
    if (IsOneOf(c, "\\`*_[]<~")) shown += '\\';
    shown += c;
  }
  // What would begin a heading, a quote, a list or an underline at the start of a line.
  const size_t digits = shown.find_first_not_of("0123456789");
  if (!shown.empty() && IsOneOf(shown.front(), "#>-+=")) {
    shown.insert(0, "\\");
  } else if (digits > 0 && digits != shown.npos && IsOneOf(shown[digits], ".)")) {
    shown.insert(digits, "\\");
  }
  return shown;
}

// Markdown names the anchor of a heading after its text, in lower case.
std::string Anchor(std::string_view name) {
  std::string anchor(name);
  for (char& c : anchor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return anchor;
}

void WriteIntroduction(std::ostream& out, const std::vector<Category>& categories) {
  size_t count = 0, examples = 0;
  for (const Category& category : categories) {
    count += category.descriptions.size();
    examples += std::ranges::count_if(
        category.descriptions, [](const Description& desc) { return !desc.example.empty(); });
  }
  out << "# Function reference\n\n"
         "Generated from `examples/host/system/functions.txt` by `make_reference`; do not edit.\n"
         "Regenerate it with `cmake --preset native && cmake --build --preset native --target "
         "reference`.\n\n"
         "Every named word of the formula language, as the formula editor describes it in its tips "
         "and in the function picker: "
      << count << " words in the categories below, each with its usage and what it does, and "
      << examples
      << " of them with an example (the tests compile every example). The texts are the "
         "system's own, in Chinese; the English beside a category only names it.\n\n"
         "Some words depend on the host: the fund-flow words (主力资金) are there unless the host "
         "switches them off, and the account and order words of 交易系统 (BUY to REMOTETACTICS) "
         "only when the host enables trading. The host's plug-in functions (插件函数) and the user "
         "functions (自定义函数) are described when they are registered, and are not listed "
         "here.\n\n"
         "| Category | | Words |\n|---|---|---|\n";
  for (const Category& category : categories) {
    out << "| " << ToUtf8(kCategoryNames[category.number - 1]) << " | "
        << kCategoryGlosses[category.number - 1] << " |";
    for (const Description& desc : category.descriptions) {
      out << (&desc == &category.descriptions.front() ? " " : ", ") << '[' << Escape(desc.name)
          << "](#" << Anchor(desc.name) << ')';
    }
    out << " |\n";
  }
}

void WriteDescription(std::ostream& out, const Description& desc) {
  out << "\n### " << Escape(desc.name) << "\n\n**" << Escape(desc.brief) << "**\n\n`" << desc.usage
      << "`\n";
  if (!desc.lines.empty()) {
    out << '\n';
    for (const std::string& line : desc.lines) {
      // A backslash at the end keeps the next line on a line of its own.
      out << Escape(line) << (&line == &desc.lines.back() ? "\n" : "\\\n");
    }
  }
  if (!desc.example.empty()) out << "\n" << kExampleMark << '`' << desc.example << "`\n";
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) throw std::runtime_error("usage: FUNCTIONS OUTPUT");

  const std::vector<Category> categories = Group(ReadEntries(argv[1]));
  std::ofstream out(argv[2], std::ios::binary);
  if (!out) throw std::runtime_error(std::string("cannot create ") + argv[2]);
  WriteIntroduction(out, categories);
  for (const Category& category : categories) {
    out << "\n## " << ToUtf8(kCategoryNames[category.number - 1]) << " ("
        << kCategoryGlosses[category.number - 1] << ")\n";
    for (const Description& desc : category.descriptions) WriteDescription(out, desc);
  }
  out.close();
  if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  return 0;
} catch (const std::exception& error) {
  std::cerr << "make_reference: " << error.what() << '\n';
  return 1;
}
