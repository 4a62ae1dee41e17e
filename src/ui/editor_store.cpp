#include "ui/editor_store.h"

#include <cstring>

#include "engine/text.h"
#include "store/validation.h"
#include "ui/editor_rules.h"

namespace tovmir::ui {
namespace {

// A record of the store's own making with everything of `edited`, but no set yet.
std::unique_ptr<OwnedRecord> CopyOf(const tag_INDEXINFO& edited) {
  auto record = std::make_unique<OwnedRecord>();
  tag_INDEXINFO& rec = record->Info();
  rec = edited;
  rec.paraSet = nullptr;
  // SetTexts points the record to its own blocks, the output names included.
  if (!record->SetTexts(std::string(RecordText(edited.formula, edited.formulaLength)),
                        std::string(RecordText(edited.wizard, edited.wizardLength)),
                        std::string(RecordText(edited.comment, edited.commentLength)))) {
    return nullptr;
  }
  if (edited.outputNames) {
    std::memcpy(rec.outputNames, edited.outputNames, sizeof(OutputName) * kMaxOutputs);
  }
  return record;
}

}  // namespace

StoreResult StoreIndex(QXGlobalManage& store, const tag_INDEXINFO& edited, int number) {
  std::unique_ptr<OwnedRecord> content = CopyOf(edited);
  if (!content || !IsValid(content->Info())) return {};
  const std::string name(FieldText(content->Info().name));

  StoreResult result;
  {
    const WriteGuard guard(store.Lock());
    tag_INDEXINFO* const target = number != 0 ? store.GetIndexInfo(number) : nullptr;
    if (number != 0 && (!target || (target->flags & kFlagDeleted))) return {};
    const tag_INDEXINFO* const holder = store.FindIndexByName(name);
    if (holder && holder != target) return {};

    if (target) {
      // The values move with the record to its new name; its old set goes, now that nothing can
      // be calculating with it.
      const std::string oldName(FieldText(target->name));
      std::unique_ptr<tag_ParaSet> set =
          CarryParaSet(content->Info(), store.FindParaSet(oldName), target);
      const std::unique_ptr<tag_ParaSet> replaced = store.TakeParaSet(oldName);
      result.record = store.ReplaceIndex(number, *content);
      store.SetParaSet(std::move(set));
    } else {
      std::unique_ptr<tag_ParaSet> set = CarryParaSet(content->Info(), nullptr, nullptr);
      result.record = store.InsertIndexSorted(std::move(content));
      if (!result.record) return {};
      store.SetParaSet(std::move(set));
    }
  }
  result.saved = store.SaveAll();
  return result;
}

}  // namespace tovmir::ui
