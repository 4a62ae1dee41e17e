#include "fuzz_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "engine/formular.h"
#include "interface/application.h"
#include "store/file_io.h"
#include "store/func_desc.h"
#include "store/index_codec.h"

namespace tovmir::fuzz {

Input Split(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  return {data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

namespace {

constexpr double kMostPasses = 1000;

// A number written in the text, perhaps after a minus; moves past it.
std::optional<double> ReadNumber(const std::vector<_qxword>& tokens, size_t& at) {
  const bool negative = at < tokens.size() &&
                        (tokens[at].id() == Id::kSubtract || tokens[at].id() == Id::kUnaryMinus);
  at += negative;
  if (at >= tokens.size() || tokens[at].kind != TokenKind::kConstant ||
      !tokens[at].value.IsNumber()) {
    return std::nullopt;
  }
  const double value = tokens[at++].value.ToDouble();
  return negative ? -value : value;
}

bool IsName(const _qxword& token, std::string_view name) {
  return token.kind == TokenKind::kIdentifier && token.value.IsText() &&
         token.value.ToString() == name;
}

// The passes of the FOR at `at`, when its counter runs between numbers written in the text and
// nothing else in the text assigns to it.
std::optional<double> CountPasses(const std::vector<_qxword>& tokens, size_t at) {
  size_t next = at + 1;
  if (next + 1 >= tokens.size() || tokens[next].kind != TokenKind::kIdentifier ||
      !tokens[next].value.IsText() || tokens[next + 1].id() != Id::kColonEquals) {
    return std::nullopt;
  }
  const std::string counter = tokens[next].value.ToString();
  next += 2;
  const std::optional<double> start = ReadNumber(tokens, next);
  if (!start || next >= tokens.size() || tokens[next++].id() != Id::kTo) return std::nullopt;
  const std::optional<double> limit = ReadNumber(tokens, next);
  if (!limit || next >= tokens.size()) return std::nullopt;
  double step = 1;
  if (tokens[next].id() == Id::kStep) {
    const std::optional<double> given = ReadNumber(tokens, ++next);
    if (!given) return std::nullopt;
    step = *given;
  }
  if (next >= tokens.size() || tokens[next].id() != Id::kDo) return std::nullopt;

  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    const Id after = tokens[i + 1].id();
    const bool assigns =
        after == Id::kColonEquals || after == Id::kColon || after == Id::kOpenBracket;
    if (i != at + 1 && assigns && IsName(tokens[i], counter)) return std::nullopt;
  }
  if (step == 0) return 1;
  return std::floor(std::fabs(*limit - *start) / std::fabs(step)) + 1;
}

}  // namespace

bool HasLoop(const std::string& text) {
  CFormular formula(nullptr, text.c_str());
  formula.Lex();
  const std::vector<_qxword>& tokens = formula.m_tokens;
  double passes = 1;
  for (size_t at = 0; at < tokens.size(); ++at) {
    if (tokens[at].id() == Id::kWhile) return true;
    if (tokens[at].id() != Id::kFor) continue;
    const std::optional<double> count = CountPasses(tokens, at);
    if (!count) return true;
    passes *= *count;
  }
  return !(passes <= kMostPasses);
}

StoreDisk::StoreDisk() {
  for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
    Put(SysFile(name), Aes(StoredFile("QXINXSYS02", {})));
  }
}

void StoreDisk::Load() {
  // Every Init opens the remote-strategy client beside the program, and UnInit closes it. Unmapped,
  // its counters would take the fuzzer down, so it stays loaded for good.
  static const Module* const client =
      new Module(OpenModule(HostDirectory() + "\\ClientPlugin.dll"));
  (void)client;
  CalcInterface::UnInit();
  CalcInterface::Init(kCapacity, kSysDir.c_str(), kUserDir.c_str(), 1, kFeatureTrading);
  m_loaded = true;
}

void StoreDisk::Unload() {
  if (!m_loaded) return;
  CalcInterface::UnInit();
  messages.Take();
  m_loaded = false;
}

void OverBarShapes(const std::function<void(Chart& chart, bool update)>& calc) {
  // None, one, and a run with gaps, flat stretches, a zero, a negative and a huge close.
  const Values shapes[] = {
      {},
      {5},
      {3,  4,  4, 4, kEmpty, 6, 7, 0, -2, 5,      5, 1e12, 9, 8,  8, 7,
       10, 11, 9, 8, 7,      6, 5, 5, 6,  kEmpty, 7, 8,    9, 10, 9, 12},
  };
  for (const Values& closes : shapes) {
    Chart chart(closes);
    calc(chart, false);
    calc(chart, true);  // nothing changed
    if (chart.bars.empty()) continue;

    chart.bars.back().close += 0.5;  // a tick
    chart.bars.back().high += 1;
    chart.bars.back().volume += 3;
    calc(chart, true);

    tag_HISDAT next = chart.bars.back();  // a new bar
    next.day = static_cast<uint8_t>(next.day % 28 + 1);
    next.close = 4;
    chart.bars.push_back(next);
    calc(chart, true);

    if (chart.bars.size() < 3) continue;
    chart.bars.erase(chart.bars.begin());  // the window moves on
    chart.bars.push_back(chart.bars.back());
    calc(chart, true);

    chart.bars.resize(chart.bars.size() / 2);  // fewer bars
    calc(chart, true);
  }
}

std::string CatalogueBytes() {
  MemoryOutputFile out;
  const QXGlobalManage& store = theApp.store;
  // Numbered anew at each loading, so by name.
  std::map<std::string, std::string> records;
  for (int number = 1; number <= store.GetIndexCount(); ++number) {
    const tag_INDEXINFO* rec = store.GetIndexInfo(number);
    if (!rec || (rec->flags & kFlagDeleted)) continue;
    tag_INDEXINFO unnumbered = *rec;
    unnumbered.number = 0;
    MemoryOutputFile record;
    if (!WriteIndexRecord(record, unnumbered)) std::abort();
    records[rec->name] = record.Content();
  }
  for (const auto& [name, bytes] : records) {
    if (!out.Write(bytes)) std::abort();
  }
  for (const auto& [name, set] : store.AllParaSets()) {
    if (!WriteValue(out, *set)) std::abort();
  }
  // The slots mean nothing in a file.
  for (const CustFunction& entry : store.CustFunctions()) {
    qxcustfuncinfo info = entry.info;
    info.bodySlot = info.functionSlot = info.formulaSlot = 0;
    if (!WriteValue(out, info) || !out.Write(entry.body)) std::abort();
  }
  for (const DllFunction& entry : store.DllFunctions()) {
    tag_DllFuncInfo info = entry.info;
    info.moduleSlot = info.addressSlot = 0;
    if (!WriteValue(out, info) || !out.Write(entry.file)) std::abort();
  }
  // Those of the plug-in and user functions, and any of a higher category, are never saved.
  for (const auto& [name, desc] : g_funcDescMap) {
    if (desc.category >= kCategoryDllFunction) continue;
    if (!WriteValue<FuncDescHead>(out, desc) || !out.Write(desc.text)) std::abort();
  }
  return out.Content();
}

void CheckSavedWhole(StoreDisk& store) {
  const std::string loaded = CatalogueBytes();
  QXGlobalManage& saver = theApp.store;
  // A saver that fails says so in a message, and leaves its files as they were.
  if (!saver.SaveAll() || !saver.SaveCustFunctions() || !saver.SaveDllFuncDescs() ||
      !saver.SaveFuncDesc()) {
    return;
  }
  store.Unload();
  store.Load();
  if (CatalogueBytes() != loaded) {
    std::fprintf(stderr, "The catalogue differs after it was saved and loaded again\n");
    std::abort();
  }
}

void CalculateCatalogue() {
  const int count = CalcInterface::GetIndexCount();
  for (int number = 1; number <= count; ++number) {
    tag_INDEXINFO* const rec = CalcInterface::GetIndexInfo(number);
    if (!rec || !rec->formula || HasLoop(rec->formula)) continue;
    OverBarShapes(
        [rec](Chart& chart, bool update) { update ? chart.Update(*rec) : chart.Calc(*rec); });
  }
}

}  // namespace tovmir::fuzz
