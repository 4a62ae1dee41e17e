// Making indicator records and parameter sets.
#pragma once

#include <memory>
#include <string>

#include "tovmir/index_info.h"

namespace tovmir {

// A record with the blocks that it points to: its three texts and its output names. It stays where
// it is made, since hosts and formula objects keep its address.
class OwnedRecord {
 public:
  // All zero, with empty texts and names.
  OwnedRecord();
  OwnedRecord(const OwnedRecord&) = delete;
  OwnedRecord& operator=(const OwnedRecord&) = delete;

  tag_INDEXINFO& Info() { return m_info; }
  const tag_INDEXINFO& Info() const { return m_info; }

  // False, with nothing changed, when a text is too long for the record to hold its length.
  [[nodiscard]] bool SetTexts(std::string formula, std::string wizard, std::string comment);

 private:
  void PointToBlocks();

  tag_INDEXINFO m_info = {};
  std::string m_formula;
  std::string m_wizard;
  std::string m_comment;
  OutputName m_outputNames[kMaxOutputs] = {};
};

// A set in which each of the record's parameters has its default for every period.
std::unique_ptr<tag_ParaSet> NewParaSet(const tag_INDEXINFO& rec);

}  // namespace tovmir
