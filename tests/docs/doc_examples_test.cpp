// The formula examples of README.md and docs/*.md, compiled and calculated.
//
// Only fenced blocks with one of these info strings are read:
//
//   ```formula        a text that must compile as an indicator. Without a values block it runs on
//                     200 made-up bars.
//   ```values         directly after a formula block (prose between is allowed, no other block):
//                     one line a series, "NAME: v1 v2 ...", oldest bar first.
//                       C, O, H, L, V  the bars; C is required. Missing: O = C, H = max(O, C),
//                                      L = min(O, C), V = 1.
//                       any other name an output line as the formula names it ("#1", "#2", ... for
//                                      unnamed ones), one value a bar, "-" for an empty cell. A
//                                      value with decimals must match to half a unit of its last
//                                      digit; one without a point must be exact. Lines that are
//                                      not listed are not checked.
//                       N = 5          a parameter; the formula then runs as a record with these
//                                      parameters, in the order written.
//                       # ...          a comment.
//   ```formula-error  a text that must not compile.
//
// The catalogue is the example host's system directory, loaded with the trading feature; there is
// no data host. The documents together, and docs/language.md alone, must hold a formula block.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/text.h"
#include "interface/application.h"
#include "store/file_io.h"
#include "store/owned_record.h"
#include "support/chart.h"

#ifndef TOVMIR_SOURCE_DIR
#error "the build names the source folder"
#endif

namespace tovmir {
namespace {

struct Block {
  std::string info;
  std::string text;
  int line = 0;  // of the opening fence, 1-based
};

// A value as the document writes it.
struct Expected {
  double value = kEmpty;
  double tolerance = 0;
};

struct Example {
  std::string place;
  std::string formula;
  bool mustFail = false;
  bool hasValues = false;
  std::map<std::string, Values> bars;  // by "O", "H", "L", "C", "V"
  std::vector<std::pair<std::string, double>> params;
  std::vector<std::pair<std::string, std::vector<Expected>>> outputs;
};

std::string Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == text.npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

// The documents are UTF-8, formulas GBK. Characters of the basic plane are enough for both.
std::wstring Utf8ToWide(std::string_view text) {
  std::wstring wide;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : 3;
    unsigned code = length == 1 ? byte : byte & (length == 2 ? 0x1F : 0x0F);
    for (int k = 1; k < length && i + k < text.size(); ++k) code = code << 6 | (text[i + k] & 0x3F);
    wide += static_cast<wchar_t>(code);
    i += length;
  }
  return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string text;
  for (const wchar_t c : wide) {
    const auto code = static_cast<unsigned>(c);
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | code >> 6);
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | code >> 12);
      text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

// A fence opens or closes with three backticks after at most three blanks.
bool IsFence(const std::string& line, std::string* info) {
  const size_t ticks = line.find_first_not_of(' ');
  if (ticks == line.npos || ticks > 3 || line.compare(ticks, 3, "```") != 0) return false;
  *info = Trim(std::string_view(line).substr(ticks + 3));
  return true;
}

std::vector<Block> FencedBlocks(const std::string& document) {
  std::vector<Block> blocks;
  std::istringstream lines(document);
  Block* open = nullptr;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string info;
    if (!IsFence(line, &info)) {
      if (open) open->text += line + '\n';
    } else if (open) {
      open = nullptr;  // a closing fence carries no info string
    } else {
      open = &blocks.emplace_back(Block{info, "", number});
    }
  }
  return blocks;
}

bool ReadNumber(const std::string& word, Expected* expected) {
  if (word == "-") {
    *expected = {kEmpty, 0};
    return true;
  }
  std::istringstream in(word);
  double value = 0;
  if (!(in >> value) || !in.eof()) return false;
  const size_t point = word.find('.');
  const int decimals = point == word.npos ? -1 : static_cast<int>(word.size() - point - 1);
  *expected = {value, decimals < 0 ? 1e-9 : 0.5 * std::pow(10.0, -decimals) + 1e-12};
  return true;
}

// Fills the example from a values block; gives what is wrong with it, or nothing.
std::string ReadValues(const std::string& text, Example* example) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.empty() || line.starts_with("# ")) continue;
    if (const size_t equals = line.find('='); equals != line.npos && line.find(':') == line.npos) {
      Expected value;
      const std::string name = UpperCase(Trim(line.substr(0, equals)));
      if (name.empty() || !ReadNumber(Trim(line.substr(equals + 1)), &value)) {
        return "not a parameter: " + line;
      }
      example->params.emplace_back(name, value.value);
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == line.npos || colon == 0) return "neither NAME: values nor NAME = value: " + line;
    const std::string name = UpperCase(Trim(line.substr(0, colon)));
    std::istringstream words(line.substr(colon + 1));
    std::vector<Expected> values;
    for (std::string word; words >> word;) {
      if (!ReadNumber(word, &values.emplace_back())) return "not a value: " + word;
    }
    if (std::string("OHLCV").find(name) != std::string::npos && name.size() == 1) {
      Values& series = example->bars[name];
      for (const Expected& value : values) {
        if (value.value == kEmpty) return "a bar without a value in " + name;
        series.push_back(value.value);
      }
    } else {
      example->outputs.emplace_back(name, std::move(values));
    }
  }
  if (!example->bars.contains("C")) return "no closes (C:)";
  for (const auto& [name, series] : example->bars) {
    if (series.size() != example->bars["C"].size()) return name + " and C differ in length";
  }
  for (const auto& [name, values] : example->outputs) {
    if (values.size() != example->bars["C"].size()) return name + " and C differ in length";
  }
  return {};
}

std::vector<tag_HISDAT> BarsOf(std::map<std::string, Values> series) {
  const Values& closes = series["C"];
  if (!series.contains("O")) series["O"] = closes;
  std::vector<tag_HISDAT> bars = MakeBars(closes);
  for (size_t i = 0; i < bars.size(); ++i) {
    tag_HISDAT& bar = bars[i];
    const double open = series["O"][i], close = closes[i];  // the bar is packed
    bar.open = open;
    bar.high = series.contains("H") ? series["H"][i] : std::max(open, close);
    bar.low = series.contains("L") ? series["L"][i] : std::min(open, close);
    bar.volume = series.contains("V") ? series["V"][i] : 1;
  }
  return bars;
}

// Prices that rise and fall, for an example that gives no bars of its own.
std::map<std::string, Values> MadeUpBars() {
  Values closes;
  for (int bar = 0; bar < 200; ++bar) closes.push_back(20 + 5 * std::sin(bar / 7.0) + bar % 3);
  return {{"C", closes}};
}

std::vector<Example> ExamplesOf(const std::string& name, const std::string& document,
                                std::vector<std::string>* complaints) {
  std::vector<Example> examples;
  const std::vector<Block> blocks = FencedBlocks(document);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    const std::string place = name + ":" + std::to_string(block.line);
    if (block.info == "formula" || block.info == "formula-error") {
      Example& example = examples.emplace_back();
      example.place = place;
      example.formula = block.text;
      example.mustFail = block.info == "formula-error";
      if (i + 1 < blocks.size() && blocks[i + 1].info == "values") {
        example.hasValues = true;
        if (example.mustFail) complaints->push_back(place + ": values after formula-error");
        const std::string wrong = ReadValues(blocks[++i].text, &example);
        if (!wrong.empty())
          complaints->push_back(name + ":" + std::to_string(blocks[i].line) + ": " + wrong);
      }
    } else if (block.info == "values") {
      complaints->push_back(place + ": values without a formula block before them");
    }
  }
  return examples;
}

// Calculates one example; gives what differs from the document.
std::vector<std::string> Check(const Example& example) {
  std::vector<std::string> complaints;
  auto complain = [&](const std::string& what) {
    complaints.push_back(example.place + ": " + what);
  };

  std::vector<tag_HISDAT> bars = BarsOf(example.hasValues ? example.bars : MadeUpBars());
  OwnedRecord record;
  if (!record.SetTexts(WideToGbk(Utf8ToWide(example.formula)), "", "")) {
    complain("too long for a record");
    return complaints;
  }
  tag_INDEXINFO& rec = record.Info();
  SetField(rec.name, "DOCEXAMPLE");
  rec.type = kTypeIndicator;
  for (const auto& [name, value] : example.params) {
    tag_INDEXPARAM& param = rec.params[rec.paramCount++];
    SetField(param.name, WideToGbk(Utf8ToWide(name)));
    param.number = {value, -1e9, 1e9, 1};
  }

  CalcInterface calc;
  _outputdata* out = CalcInterface::CreateOutObject();
  calc.InputData(1, "600000", 0, kPeriodDay, nullptr, nullptr, nullptr, bars.data(),
                 static_cast<int>(bars.size()), nullptr);
  const bool compiled = calc.Calc(&rec, out) != 0;
  const Diagnosis& error = g_outputFormularMap.FormulaOf(out).m_error;
  if (example.mustFail && compiled) complain("compiles, but the document says it must not");
  if (!example.mustFail && !compiled) {
    complain("does not compile: " + WideToUtf8(GbkToWide(error.text)) + " at byte " +
             std::to_string(error.pos));
  }
  for (const auto& [name, expected] : example.outputs) {
    if (!compiled) break;
    int line = 0;
    // The document's names are UTF-8, the library's GBK.
    const std::string gbkName = WideToGbk(Utf8ToWide(name));
    while (line < rec.outputCount && UpperCase(out[line].name) != gbkName) ++line;
    if (line == rec.outputCount) {
      complain("no output " + name);
      continue;
    }
    const Values actual = ValuesOf({out[line].values, static_cast<size_t>(out[line].valueCount)});
    std::ostringstream shown;
    bool differs = actual.size() != expected.size();
    for (size_t bar = 0; bar < actual.size(); ++bar) {
      shown << ' ' << (actual[bar] == kEmpty ? std::string("-") : std::to_string(actual[bar]));
      if (bar >= expected.size()) continue;
      const bool bothEmpty = actual[bar] == kEmpty && expected[bar].value == kEmpty;
      differs |=
          !bothEmpty && (actual[bar] == kEmpty || expected[bar].value == kEmpty ||
                         std::abs(actual[bar] - expected[bar].value) > expected[bar].tolerance);
    }
    if (differs) complain(name + " gives" + shown.str());
  }
  CalcInterface::DestroyOutObject(&out);
  return complaints;
}

class DocExamplesTest : public testing::Test {
 protected:
  DocExamplesTest() {
    CalcInterface::Init(kTestCapacity, PathIn(HostDirectory(), "system").c_str(), "none", 0,
                        kFeatureTrading);
  }
  ~DocExamplesTest() override { CalcInterface::UnInit(); }

  MessageLog m_messages;
};

std::vector<std::filesystem::path> Documents() {
  const std::filesystem::path source = TOVMIR_SOURCE_DIR;
  std::vector<std::filesystem::path> paths = {source / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(source / "docs")) {
    if (entry.path().extension() == ".md") paths.push_back(entry.path());
  }
  std::sort(paths.begin() + 1, paths.end());
  return paths;
}

TEST_F(DocExamplesTest, EveryFormulaOfTheDocumentsGivesWhatTheySay) {
  int examples = 0, inLanguage = 0;
  for (const std::filesystem::path& path : Documents()) {
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    const std::string document{std::istreambuf_iterator<char>(file), {}};
    const std::string name = path.parent_path().filename() == "docs"
                                 ? "docs/" + path.filename().string()
                                 : path.filename().string();
    std::vector<std::string> complaints;
    for (const Example& example : ExamplesOf(name, document, &complaints)) {
      std::ranges::move(Check(example), std::back_inserter(complaints));
      ++examples;
      inLanguage += name == "docs/language.md";
    }
    EXPECT_THAT(complaints, testing::IsEmpty());
  }
  EXPECT_GT(examples, 0) << "no formula block in " << TOVMIR_SOURCE_DIR;
  EXPECT_GT(inLanguage, 0) << "no formula block in docs/language.md";
}

// The reader itself: a wrong value, a wrong name and a text that compiles after all are caught.
TEST_F(DocExamplesTest, AWrongExampleIsReported) {
  const std::string document =
      "Prose.\n"
      "```formula\nA:C*2;\nB:C/3;\n```\n"
      "Between.\n"
      "```values\nC: 1 2\nA: 2 4.5\nB: 0.33 0.67\nX: 1 1\n```\n"
      "```formula-error\nA:C;\n```\n"
      "```formula\nA:;\n```\n"
      "```values\nC: 1\nA: 1 2\n```\n"
      "```text\nnot read\n```\n"
      "```values\nC: 1\n```\n";
  std::vector<std::string> complaints;
  for (const Example& example : ExamplesOf("doc.md", document, &complaints)) {
    std::ranges::move(Check(example), std::back_inserter(complaints));
  }
  EXPECT_THAT(complaints,
              testing::ElementsAre("doc.md:19: A and C differ in length",
                                   "doc.md:26: values without a formula block before them",
                                   "doc.md:2: A gives 2.000000 4.000000", "doc.md:2: no output X",
                                   "doc.md:13: compiles, but the document says it must not",
                                   testing::StartsWith("doc.md:16: does not compile: ")));
}

}  // namespace
}  // namespace tovmir
