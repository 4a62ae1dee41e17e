// The indicator records and their parameter sets.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/owned_record.h"

namespace tovmir {

// Whoever changes it holds the store's lock for writing. The lookups of records need no lock: a
// host may call them from any thread, also from within a calculation.
//
// A record stays where it is until FreeAllIndex, deleted or not. Every record that is not deleted
// has a name of its own and points to the set of that name.
class Catalogue {
 public:
  using ParaSets = std::map<std::string, std::unique_ptr<tag_ParaSet>, std::less<>>;

  // Records are numbered from 1 in the order of their insertion; deleted ones stay counted.
  int GetIndexCount() const;

  // These give null, or -1, when no record has the number or the name.
  tag_INDEXINFO* GetIndexInfo(int number) const;
  tag_INDEXINFO* FindIndexByName(std::string_view name) const;
  char* GetIndexCode(int number) const;
  int GetIndexNo(std::string_view name) const;

  // In the order of the names' bytes, so the deleted records come first.
  std::vector<tag_INDEXINFO*> SortedIndexes() const;

  // Gives the record its number. Null for no record, and when the numbers are used up.
  tag_INDEXINFO* InsertIndexSorted(std::unique_ptr<OwnedRecord> record);

  // Call it after changing a record's name.
  void RepositionIndex(int number);

  // Gives the record its content in place, keeping its number and its address, and moves it to its
  // place by name. Null when no record has the number.
  tag_INDEXINFO* ReplaceIndex(int number, const OwnedRecord& content);

  // Puts back a copy of the record taken earlier, whole: the lookups may be reading it meanwhile.
  void RestoreIndex(tag_INDEXINFO& rec, const tag_INDEXINFO& copy);

  // Flags the record, empties its name and frees its set.
  void DeleteIndex(int number);
  void FreeAllIndex();

  // A set whose record is gone stays, for the day that the record comes back.
  const ParaSets& AllParaSets() const { return m_paraSets; }
  tag_ParaSet* FindParaSet(std::string_view name) const;

  // Keeps the set under its own name, in place of any other, and points the record of that name to
  // it. Returns the set.
  tag_ParaSet* SetParaSet(std::unique_ptr<tag_ParaSet> set);

  // These two leave no record pointing to a set that the catalogue has given up.
  std::unique_ptr<tag_ParaSet> TakeParaSet(std::string_view name);
  void ClearParaSets();

 private:
  // These three need m_mutex held.
  tag_INDEXINFO* Find(std::string_view name) const;
  void Place(tag_INDEXINFO* rec);
  void Move(tag_INDEXINFO* rec);

  // Guards the two arrays for the length of one lookup or change.
  mutable std::mutex m_mutex;
  std::vector<std::unique_ptr<OwnedRecord>> m_byNumber;
  std::vector<tag_INDEXINFO*> m_byName;

  ParaSets m_paraSets;
};

}  // namespace tovmir
