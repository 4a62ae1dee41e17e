// What the formula editor's OK and Save-As do to the store: change the catalogue under the store's
// write lock, release it, and save the indicator and parameter files.
#pragma once

#include "store/global_manage.h"

namespace tovmir::ui {

struct StoreResult {
  tag_INDEXINFO* record = nullptr;  // in the catalogue; null when nothing was changed
  bool saved = false;               // the files were written
};

// Stores `edited` over the catalogue record `number`, or as a new record when `number` is 0.
// Everything is copied: its three texts, and the names of its output lines from its own buffer.
// Parameter values follow CarryParaSet into the set of the record's new name; a new record gets a
// set of defaults. Refuses, changing nothing, a name that another record has, and a record that
// the store would not load.
StoreResult StoreIndex(QXGlobalManage& store, const tag_INDEXINFO& edited, int number);

}  // namespace tovmir::ui
