#include "store/catalogue.h"

#include <algorithm>
#include <cstring>

#include "engine/text.h"

namespace tovmir {
namespace {

std::string_view NameOf(const tag_INDEXINFO* rec) { return FieldText(rec->name); }

}  // namespace

int Catalogue::GetIndexCount() const {
  const std::lock_guard lock(m_mutex);
  return static_cast<int>(m_byNumber.size());
}

tag_INDEXINFO* Catalogue::GetIndexInfo(int number) const {
  const std::lock_guard lock(m_mutex);
  return number < 1 || number > std::ssize(m_byNumber) ? nullptr : &m_byNumber[number - 1]->Info();
}

tag_INDEXINFO* Catalogue::FindIndexByName(std::string_view name) const {
  const std::lock_guard lock(m_mutex);
  return Find(name);
}

char* Catalogue::GetIndexCode(int number) const {
  tag_INDEXINFO* const rec = GetIndexInfo(number);
  return rec ? rec->name : nullptr;
}

// The number is read under the mutex, as ReplaceIndex writes the record under it.
int Catalogue::GetIndexNo(std::string_view name) const {
  const std::lock_guard lock(m_mutex);
  const tag_INDEXINFO* const rec = Find(name);
  return rec ? rec->number : -1;
}

std::vector<tag_INDEXINFO*> Catalogue::SortedIndexes() const {
  const std::lock_guard lock(m_mutex);
  return m_byName;
}

tag_INDEXINFO* Catalogue::InsertIndexSorted(std::unique_ptr<OwnedRecord> record) {
  const std::lock_guard lock(m_mutex);
  if (!record || m_byNumber.size() == UINT16_MAX) return nullptr;
  tag_INDEXINFO* const rec = &record->Info();
  m_byNumber.push_back(std::move(record));
  rec->number = static_cast<uint16_t>(m_byNumber.size());
  try {
    Place(rec);
  } catch (...) {
    m_byNumber.pop_back();
    throw;
  }
  return rec;
}

void Catalogue::RepositionIndex(int number) {
  tag_INDEXINFO* const rec = GetIndexInfo(number);
  const std::lock_guard lock(m_mutex);
  if (rec) Move(rec);
}

tag_INDEXINFO* Catalogue::ReplaceIndex(int number, const OwnedRecord& content) {
  const tag_INDEXINFO& from = content.Info();
  std::string formula(from.formula, from.formulaLength);
  std::string wizard(from.wizard, from.wizardLength);
  std::string comment(from.comment, from.commentLength);

  const std::lock_guard lock(m_mutex);
  if (number < 1 || number > std::ssize(m_byNumber)) return nullptr;
  OwnedRecord& record = *m_byNumber[number - 1];
  tag_INDEXINFO& rec = record.Info();
  const tag_INDEXINFO was = rec;
  // A lookup may read the number at any time: it never holds another.
  tag_INDEXINFO next = from;
  next.number = was.number;
  rec = next;
  // Points the record to its own blocks again.
  if (!record.SetTexts(std::move(formula), std::move(wizard), std::move(comment))) {
    rec = was;
    return nullptr;
  }
  std::memcpy(rec.outputNames, from.outputNames, sizeof(OutputName) * kMaxOutputs);
  Move(&rec);
  return &rec;
}

void Catalogue::RestoreIndex(tag_INDEXINFO& rec, const tag_INDEXINFO& copy) {
  const std::lock_guard lock(m_mutex);
  rec = copy;
}

void Catalogue::DeleteIndex(int number) {
  tag_INDEXINFO* const rec = GetIndexInfo(number);
  if (!rec) return;
  TakeParaSet(NameOf(rec));

  const std::lock_guard lock(m_mutex);
  rec->flags |= kFlagDeleted;
  rec->paraSet = nullptr;
  SetField(rec->name, "");
  Move(rec);
}

void Catalogue::FreeAllIndex() {
  const std::lock_guard lock(m_mutex);
  m_byName.clear();
  m_byNumber.clear();
}

tag_INDEXINFO* Catalogue::Find(std::string_view name) const {
  const auto found = std::ranges::lower_bound(m_byName, name, {}, NameOf);
  return found != m_byName.end() && NameOf(*found) == name ? *found : nullptr;
}

void Catalogue::Place(tag_INDEXINFO* rec) {
  m_byName.insert(std::ranges::lower_bound(m_byName, NameOf(rec), {}, NameOf), rec);
}

void Catalogue::Move(tag_INDEXINFO* rec) {
  std::erase(m_byName, rec);
  Place(rec);
}

tag_ParaSet* Catalogue::FindParaSet(std::string_view name) const {
  const auto found = m_paraSets.find(name);
  return found == m_paraSets.end() ? nullptr : found->second.get();
}

tag_ParaSet* Catalogue::SetParaSet(std::unique_ptr<tag_ParaSet> set) {
  if (!set) return nullptr;
  const std::string name(FieldText(set->name));
  tag_ParaSet* const kept = (m_paraSets[name] = std::move(set)).get();
  if (tag_INDEXINFO* const rec = FindIndexByName(name)) rec->paraSet = kept;
  return kept;
}

std::unique_ptr<tag_ParaSet> Catalogue::TakeParaSet(std::string_view name) {
  const auto found = m_paraSets.find(name);
  if (found == m_paraSets.end()) return nullptr;
  if (tag_INDEXINFO* const rec = FindIndexByName(name)) rec->paraSet = nullptr;
  return std::move(m_paraSets.extract(found).mapped());
}

void Catalogue::ClearParaSets() {
  for (const auto& record : m_byNumber) record->Info().paraSet = nullptr;
  m_paraSets.clear();
}

}  // namespace tovmir
