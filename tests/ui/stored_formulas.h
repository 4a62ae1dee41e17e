// Formulas put into a store for the tests of the trees that list them, with and without windows,
// and what their records keep.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/cipher.h"
#include "store/global_manage.h"
#include "store/owned_record.h"
#include "support/chart.h"
#include "tovmir/index_info.h"

namespace tovmir {

struct Formula {
  const char* name;
  uint16_t type;
  uint16_t groupId;
  uint16_t flags;  // kFlagDeleted: deleted through the catalogue
};

// What a record keeps of its password: the 32 characters of its digest, without an end.
inline std::string PasswordDigest(const std::wstring& password) {
  char digest[32];
  GetMD5String(WideToGbk(password), digest);
  return std::string(digest, sizeof digest);
}

// Inserts the formulas in their order, numbered from 1, each with the description "说明" and the
// comment "用法" and its name. A store just started has the default groups: 9 for indicators, the
// last "其他类型", 7 for conditions, and only "其他类型" for the other two types.
inline void AddFormulas(QXGlobalManage& store, std::span<const Formula> formulas) {
  for (const Formula& formula : formulas) {
    auto record = MakeRecord("C", static_cast<IndexType>(formula.type));
    tag_INDEXINFO& rec = record->Info();
    SetField(rec.name, formula.name);
    SetField(rec.description, WideToGbk(L"说明"));
    rec.groupId = formula.groupId;
    rec.flags = formula.flags & ~kFlagDeleted;
    rec.paraSet = store.SetParaSet(NewParaSet(rec));
    const std::string comment = WideToGbk(std::wstring(L"用法") + GbkToWideStd(formula.name));
    EXPECT_TRUE(record->SetTexts("C", "", comment));
    const int number = store.InsertIndexSorted(std::move(record))->number;
    if (formula.flags & kFlagDeleted) store.DeleteIndex(number);
  }
}

}  // namespace tovmir
