// make_system_dir INDICATORS FUNCTIONS FOLDER SCRATCH: turns the two texts of system/, converted to
// GBK, into the files of a system directory. Both folders must exist and be empty.
//
// It is a tool of the build, and works on the library's insides as no host could.
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "engine/text.h"
#include "store/func_desc.h"
#include "store/global_manage.h"
#include "system_text.h"

using namespace tovmir;

namespace {

// The fields are separated by blanks, as in "N 5 1 100 1", so a parameter's name cannot contain
// one.
void AddParam(tag_INDEXINFO& rec, const Entry& entry) {
  std::string name;
  double value = 0, minimum = 0, maximum = 0, step = 0;
  std::istringstream fields(entry.value);
  fields >> name >> value >> minimum >> maximum >> step;
  // The count is checked before the next line uses it as an index; a missing or non-numeric field
  // leaves the stream failed and is refused here too.
  entry.Require(fields && rec.paramCount < kMaxParams, "not a parameter, or one too many");
  tag_INDEXPARAM& param = rec.params[rec.paramCount++];
  entry.Fill(param.name, name);
  param.number = {value, minimum, maximum, step};
}

// Searches only the groups of the given type, so in the text an indicator's type line must stand
// above its group line.
int FindGroup(const QXGlobalManage& store, uint16_t type, const Entry& entry) {
  int index = 0;
  while (index < store.GetGroupNum(type) && store.GetGroupName(type, index) != entry.value) ++index;
  entry.Require(index < store.GetGroupNum(type), "this type has no such group");
  return store.GetGroupID(type, index);
}

std::unique_ptr<OwnedRecord> NewIndicator(const Entry& heading) {
  // Only the first blank splits: "MA moving average" gives the name "MA" and the description
  // "moving average".
  const size_t blank = heading.value.find(' ');
  heading.Require(heading.key == "indicator" && blank != std::string::npos,
                  "expected indicator: NAME description");
  auto record = std::make_unique<OwnedRecord>();
  tag_INDEXINFO& rec = record->Info();
  heading.Fill(rec.name, heading.value.substr(0, blank));
  heading.Fill(rec.description, heading.value.substr(blank + 1));
  // Stays in force unless a group line replaces it. The type and the style get no default here;
  // AddIndicator insists on both.
  rec.groupId = kOtherGroupId;
  rec.flags = kFlagSystem;
  rec.scope = kScopeStocks | kScopeFutures | kScopeForex | kScopeIndexes;
  rec.periodStates[kPeriodIntraday] = kPeriodUnavailable;
  return record;
}

void AddIndicator(QXGlobalManage& store, const Entry& heading, std::span<const Entry> entries) {
  // The order of both lists is binding, as positions become stored values: the third type gives
  // kTypeIndicator << 2, the third style kStyleOwnPane + 2.
  constexpr const wchar_t* kTypes[] = {L"技术指标", L"条件选股", L"交易策略", L"五彩K线"};
  constexpr const wchar_t* kStyles[] = {L"副图", L"主图叠加", L"主图", L"主图相对叠加"};

  auto record = NewIndicator(heading);
  tag_INDEXINFO& rec = record->Info();
  // The keys double as the list of text keys allowed below, and a text that is not given stays
  // empty.
  std::map<std::string, std::string> texts = {{"formula", ""}, {"wizard", ""}, {"comment", ""}};
  for (const Entry& entry : entries) {
    if (entry.key == "type") {
      rec.type = static_cast<uint16_t>(kTypeIndicator << entry.Choice(kTypes));
    } else if (entry.key == "style") {
      rec.drawStyle = static_cast<uint16_t>(kStyleOwnPane + entry.Choice(kStyles));
    } else if (entry.key == "group") {
      rec.groupId = static_cast<uint16_t>(FindGroup(store, rec.type, entry));
    } else if (entry.key == "parameter") {
      AddParam(rec, entry);
    } else {
      entry.Require(texts.contains(entry.key), "unknown key");
      texts[entry.key] = entry.text;
    }
  }
  heading.Require(rec.type != 0 && rec.drawStyle != 0, "the type or the style is missing");
  // Indicators read earlier are already in the store, so this also catches a name used twice in
  // one text.
  heading.Require(!store.FindIndexByName(rec.name), "the name is taken");
  heading.Require(record->SetTexts(texts["formula"], texts["wizard"], texts["comment"]),
                  "a text is too long");

  CFormular formula(&rec);
  // A statement of its own, because the arguments of one call are evaluated in no fixed order and
  // the message could read m_error.pos before compiling.
  const bool compiles = formula.Compile();
  heading.Require(compiles,
                  "the formula has an error at byte " + std::to_string(formula.m_error.pos));
  // Must come before the insertion, which gives away the record that rec refers to.
  rec = formula.m_indexInfo;
  store.InsertIndexSorted(std::move(record));
}

void AddIndicators(QXGlobalManage& store, const std::vector<Entry>& entries) {
  for (auto heading = entries.begin(); heading != entries.end();) {
    // Starting after the heading keeps it from finding itself, which would stop the loop from
    // advancing. The last indicator runs to the end of the entries.
    const auto next = std::ranges::find(heading + 1, entries.end(), "indicator", &Entry::key);
    AddIndicator(store, *heading, {heading + 1, next});
    heading = next;
  }
}

void AddDescriptions(const std::vector<Entry>& entries) {
  uint8_t category = 0;
  for (const Entry& entry : entries) {
    if (entry.key == "category") {
      // Categories count from 1 and positions from 0, so the first name gives 1 and 0 is left to
      // mean that none has come yet. The names from kCategoryDllFunction on are not accepted.
      const auto saved = std::span(kCategoryNames).first(kCategoryDllFunction - 1);
      category = static_cast<uint8_t>(1 + entry.Choice(saved));
      continue;
    }
    // A keyword takes precedence over a function of the same name.
    const Id keyword = FindKeyword(entry.key);
    const Id id = keyword != Id::kNone ? keyword : FindFunction(entry.key);
    entry.Require(id != Id::kNone, "no function or keyword has this name");
    entry.Require(category != 0, "a category must come first");
    // Strictly less, to leave room for a terminating zero.
    entry.Require(entry.value.size() < sizeof FuncDescHead::brief, "the brief is too long");
    AddFuncDesc(id, category, kVisibleInBoth, entry.key, entry.value, entry.text);
  }
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 5) throw std::runtime_error("usage: INDICATORS FUNCTIONS FOLDER SCRATCH");

  // The store would complain of the files that it is about to be given.
  g_showMessage = [](const Message&) {};
  QXGlobalManage store;
  store.Init(argv[3], argv[4], true, kFeatureTrading | kFeatureNoLegacyFiles);
  AddIndicators(store, ReadEntries(argv[1]));
  AddDescriptions(ReadEntries(argv[2]));
  // Reached only when both texts were accepted, since a complaint about either throws past the
  // saving. If the first save fails, the second is not tried.
  if (!store.SaveIndexFiles() || !store.SaveFuncDesc()) {
    throw std::runtime_error("cannot write the files");
  }
  return 0;
} catch (const std::exception& error) {
  std::cerr << "make_system_dir: " << error.what() << '\n';
  return 1;
}
