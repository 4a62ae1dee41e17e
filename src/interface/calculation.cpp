#include "interface/calculation.h"

#include <algorithm>

#include "engine/func_table.h"
#include "engine/index_record.h"
#include "engine/text.h"
#include "interface/application.h"

namespace tovmir {
namespace {

// Such a record is made anew for each call, as the one around a formula text is.
bool IsTemporary(const tag_INDEXINFO& rec) { return rec.name[0] == '\0'; }

bool IsAcceptable(const tag_INDEXINFO& rec, const CalcInput& input) {
  if (rec.flags & kFlagDeleted) return false;
  if (TextOrEmpty(rec.formula).size() > kMaxTextLength) return false;
  return !input.bars || (input.barCount >= 0 && input.barCount <= DataCapacity());
}

// Whether the formula object's last compilation, failed or not, was of this formula and security,
// against the function table as it stands: Init builds it anew, and the store's functions change
// their registrations in it.
bool IsUnchanged(const CFormular& formula, const tag_INDEXINFO& rec, const CalcInput& input) {
  const tag_INDEXINFO& compiled = formula.m_indexInfo;
  if (!formula.m_pMain && !(compiled.flags & kFlagCompileError)) return false;
  if (formula.m_tableGeneration != g_funcTableGeneration) return false;
  if (input.market != formula.m_market || input.code != formula.m_code ||
      input.period != formula.m_period || TextOrEmpty(rec.formula) != formula.m_source) {
    return false;
  }
  if (!IsTemporary(rec)) return SameBytes(rec, compiled);
  return IsTemporary(compiled) && rec.type == compiled.type &&
         rec.paramCount == compiled.paramCount && SameBytes(rec.params, compiled.params);
}

void MarkFailed(const tag_INDEXINFO& rec, _outputdata* out) {
  for (int i = 0; i < rec.outputCount; ++i) {
    out[i].drawType = kDrawFailed;
    out[i].valueCount = 0;
    SetField(out[i].name, rec.outputNames ? FieldText(rec.outputNames[i]) : "");
  }
}

bool Compile(CFormular& formula, tag_INDEXINFO& rec, const CalcInput& input, _outputdata* out) {
  formula.SetIndex(&rec, nullptr);
  formula.m_pDataHost = input.dataHost;
  formula.m_pTradeHost = input.tradeHost;
  const bool compiled = formula.Compile();
  if (!compiled) formula.m_indexInfo.flags |= kFlagCompileError;

  // Other threads may be reading a record of the store, which was nearly always compiled before.
  if (!SameBytes(rec, formula.m_indexInfo)) rec = formula.m_indexInfo;
  if (!compiled && out) MarkFailed(rec, out);
  return compiled;
}

bool Run(CFormular& formula, tag_INDEXINFO& rec, const CalcInput& input, CalcMode mode,
         _outputdata* out) {
  if (mode == CalcMode::kUpdate && IsUnchanged(formula, rec, input)) {
    if (!formula.m_pMain) return false;
    if (IsTemporary(rec)) formula.ShareBlocks(rec);
    formula.m_bIncremental = true;
  } else if (!Compile(formula, rec, input, out)) {
    return false;
  }

  formula.SetData(input);
  for (int i = 0; i < std::ssize(ParamsOf(rec)); ++i) {
    formula.SetParam(i, ParamValue(rec, i, input.period));
  }
  if (!formula.Calculate()) {
    formula.Forget();
    return false;
  }
  for (size_t i = 0; out && i < formula.m_outputs.size(); ++i) formula.m_outputs[i].CopyTo(out[i]);
  return true;
}

}  // namespace

bool CalcRecord(tag_INDEXINFO& rec, const CalcInput& input, CalcMode mode, _outputdata* out,
                int* outputCount) {
  if (!IsAcceptable(rec, input)) return false;
  CFormular& formula = g_outputFormularMap.FormulaOf(out);
  try {
    const bool done = Run(formula, rec, input, mode, out);
    // Dozens of charts would otherwise each hold a block of the capacity between their runs.
    formula.ReleaseData();
    if (IsTemporary(rec)) formula.ShareBlocks(tag_INDEXINFO{});
    if (done && outputCount) *outputCount = static_cast<int>(formula.m_outputs.size());
    return done;
  } catch (...) {
    formula.Forget();
    formula.ReleaseData();
    throw;
  }
}

}  // namespace tovmir
