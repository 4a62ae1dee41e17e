// Calls that leave the built-ins: functions that users added to the store, written in the language
// or exported by a plug-in library, and the message box.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/formula_box.h"
#include "engine/formular.h"
#include "engine/scoped_value.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/added_function.h"
#include "tovmir/plugin.h"

namespace tovmir {
namespace {

// What GetSysVersion gives; a plug-in may tell the library's generation by it.
constexpr uint32_t kLibraryVersion = 201;

static_assert(TOVMIR_PLUGIN_MAX_ARGS == kMaxAddedFunctionArgs);

// The slot that a call's id names in its range, or -1 below the range.
int SlotOf(Id id, Id first) { return std::max(ToNumber(id) - ToNumber(first), -1); }

// Empties a cell without releasing what it held.
void Forget(_qxvalue& cell) { std::memset(static_cast<void*>(&cell), 0, sizeof cell); }

// Makes what a plug-in left in a result cell a value of our own. Its text may lack our block, or be
// one of ours that it copied without counting it, so a text is copied and never released; a copy
// that it did count is then never freed, which is the harmless side. A reference, or a tag that no
// value has, reads as empty.
void Adopt(_qxvalue& cell) {
  unsigned char raw[sizeof(_qxvalue)];
  std::memcpy(raw, static_cast<const void*>(&cell), sizeof raw);
  switch (static_cast<_qxvalue::Tag>(raw[0])) {
    case _qxvalue::Tag::kEmpty:
    case _qxvalue::Tag::kInt:
    case _qxvalue::Tag::kDouble:
      return;
    case _qxvalue::Tag::kText: {
      const char* text;
      std::memcpy(&text, raw + 1, sizeof text);
      Forget(cell);
      if (text) cell.SetString(text);
      return;
    }
    case _qxvalue::Tag::kReference:
      break;
  }
  Forget(cell);
}

MessageButtons ButtonsOf(int type) {
  switch (type) {
    case 1:
      return MessageButtons::kYesNo;
    case 2:
      return MessageButtons::kOkCancel;
    case 3:
      return MessageButtons::kYesNoCancel;
    default:
      return MessageButtons::kOk;
  }
}

}  // namespace

void CFormular::CallCustFunc(_qxresult& result, const FuncArgs& args) {
  const StoreLink* const store = GetStoreLink();
  const int slot = SlotOf(args.id(), Id::kFirstCustFunction);
  int paramCount = -1;
  const qxfunction* const declared =
      store && slot >= 0 ? store->FindCustFunction(slot, paramCount) : nullptr;
  if (!declared || paramCount != args.size()) return;

  // Like a function of the text it runs on a fresh copy, over all bars, in an update too; and it
  // shares their limit on nested calls, so that one which calls itself ends without a value.
  result.SetNull();
  if (m_bCallsCutOff) return;
  const ScopedValue current(m_curBar, kAllBars);
  const auto copy = std::make_unique<qxfunction>(*declared);
  for (int i = 0; i < args.size(); ++i) copy->SetParamValue(i, args[i]);
  copy->Call(*this, result);
}

void CFormular::CallDllFunc(_qxresult& result, const FuncArgs& args) {
  const StoreLink* const store = GetStoreLink();
  const int slot = SlotOf(args.id(), Id::kFirstDllFunction);
  PluginFunction plugin;
  if (!store || slot < 0 || !store->FindDllFunction(slot, plugin) || !plugin.address) return;
  const int argCount = args.size();
  if (std::ssize(plugin.argTypes) != argCount || argCount > TOVMIR_PLUGIN_MAX_ARGS) return;

  tag_DllCallInfo info = {};
  info.size = sizeof info;
  info.version = kLibraryVersion;
  info.market = m_market;
  SetField(info.code, m_code);
  info.codeExtra = m_codeExtra;
  info.period = m_period;
  info.window = m_hWnd;
  info.barCount = m_barCount;
  info.bars = const_cast<tag_HISDAT*>(Bars().data());
  info.argCount = argCount;

  // A series parameter gets a cell for every bar: a constant is repeated, and a shorter series is
  // followed by empty cells. These runs go back to the pool when the call is over.
  Series runs[TOVMIR_PLUGIN_MAX_ARGS];
  for (int i = 0; i < argCount; ++i) {
    _qxresult& arg = args[i];
    if (plugin.argTypes[i] == ArgType::kNumber) {
      info.args[i] = &arg.scalar;
    } else if (arg.IsSeries() && arg.Count() >= m_barCount) {
      info.args[i] = arg.cells.data();
    } else {
      runs[i] = Series(m_barCount, m_valuePool);
      if (arg.IsSeries()) {
        CopyCells(arg.cells.Cells(), runs[i].data());
      } else {
        std::ranges::fill(runs[i].Cells(), arg.scalar);
      }
      info.args[i] = runs[i].data();
    }
  }

  // The cells come empty, so that whatever is in them afterwards is the plug-in's.
  const auto kind = static_cast<ResultKind>(plugin.resultType);
  result.SetKind(kind, Subtype::kNumber);
  if (kind == ResultKind::kSeries) {
    result.Resize(m_barCount, m_valuePool);
    ClearCells(result.cells.Cells());
    info.result = result.cells.data();
  } else {
    result.SetValue({});
    info.result = &result.scalar;
  }

  reinterpret_cast<DLLFUNCPROC>(plugin.address)(info);

  if (kind == ResultKind::kSeries) {
    for (_qxvalue& cell : result.cells.Cells()) Adopt(cell);
  } else {
    Adopt(result.scalar);
  }
}

void CFormular::Func_MESSAGEBOX(_qxresult& result, const FuncArgs& args) {
  if (args.size() != 3) return;
  // A statement that reads itself shows its box only in the evaluation that gives the last bar its
  // final values. The others give no value, as a box that nobody answered.
  if (!m_bActsNow) return;

  const _qxvalue& type = args[0].Value();
  const Question question = {.text = GbkToWide(args[2].Value().ToString()),
                             .title = GbkToWide(args[1].Value().ToString()),
                             .buttons = ButtonsOf(type.IsInt() ? type.ToInt() : -1)};
  int answer = 0;
  {
    const FormulaBoxScope open;
    answer = g_askMessage(question);
  }
  result.SetScalar(_qxvalue(answer));
}

}  // namespace tovmir
