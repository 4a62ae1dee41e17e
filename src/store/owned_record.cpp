#include "store/owned_record.h"

#include "engine/index_record.h"
#include "engine/text.h"

namespace tovmir {

OwnedRecord::OwnedRecord() { PointToBlocks(); }

bool OwnedRecord::SetTexts(std::string formula, std::string wizard, std::string comment) {
  if (std::max({formula.size(), wizard.size(), comment.size()}) > kMaxTextLength) return false;
  m_formula = std::move(formula);
  m_wizard = std::move(wizard);
  m_comment = std::move(comment);
  PointToBlocks();
  return true;
}

void OwnedRecord::PointToBlocks() {
  m_info.formula = m_formula.c_str();
  m_info.formulaLength = static_cast<uint16_t>(m_formula.size());
  m_info.wizard = m_wizard.c_str();
  m_info.wizardLength = static_cast<uint16_t>(m_wizard.size());
  m_info.comment = m_comment.c_str();
  m_info.commentLength = static_cast<uint16_t>(m_comment.size());
  m_info.outputNames = m_outputNames;
}

std::unique_ptr<tag_ParaSet> NewParaSet(const tag_INDEXINFO& rec) {
  auto set = std::make_unique<tag_ParaSet>();
  SetField(set->name, FieldText(rec.name));
  set->flags = rec.flags;
  set->paramCount = rec.paramCount;
  for (size_t param = 0; param < ParamsOf(rec).size(); ++param) {
    for (tag_PARAVALUE& slot : set->slots[param]) slot.useDefault = 1;
  }
  return set;
}

}  // namespace tovmir
