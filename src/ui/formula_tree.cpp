#include "ui/formula_tree.h"

#include <algorithm>
#include <iterator>

#include "engine/text.h"
#include "platform/platform.h"
#include "store/global_manage.h"

namespace tovmir::ui {
namespace {

struct TypeRoot {
  IndexType type;
  const wchar_t* text;
};

constexpr TypeRoot kTypeRoots[] = {
    {kTypeIndicator, L"技术指标公式"},
    {kTypeCondition, L"条件选股公式"},
    {kTypeTradingSystem, L"交易策略公式"},
    {kTypeColorKLine, L"五彩K线公式"},
};

// The root that a type is listed under: a type of no root goes with the indicators.
size_t RootOf(uint16_t type) {
  const auto found = std::find_if(std::begin(kTypeRoots), std::end(kTypeRoots),
                                  [type](const TypeRoot& root) { return root.type == type; });
  return found == std::end(kTypeRoots) ? 0 : static_cast<size_t>(found - std::begin(kTypeRoots));
}

bool Listed(const tag_INDEXINFO& rec, int tab, FormulaTreeUse use, bool sysEditMode) {
  if (rec.flags & kFlagDeleted) return false;
  if ((rec.flags & kFlagHidden) && use == FormulaTreeUse::kManager && !sysEditMode) return false;
  const bool isSystem = rec.flags & kFlagSystem;
  return !(tab == kTabSystem && !isSystem) && !(tab == kTabUser && isSystem);
}

}  // namespace

int GetIndexImage(const tag_INDEXINFO& rec) {
  const bool password = rec.flags & kFlagPassword;
  if (rec.flags & kFlagProtected) return kImageProtected;
  if (rec.flags & kFlagSystem) return password ? kImageSystemPassword : kImageSystem;
  return password ? kImageUserPassword : kImageUser;
}

std::vector<FormulaTreeRow> FormulaTreeRows(const QXGlobalManage& store, int tab,
                                            FormulaTreeUse use) {
  std::vector<FormulaTreeRow> rows;
  if (tab < 0 || tab >= kFormulaTabs) return rows;

  // The row of each type root, and of each of its categories.
  std::vector<int> rootRows;
  std::vector<std::vector<int>> categoryRows(std::size(kTypeRoots));
  for (const TypeRoot& root : kTypeRoots) {
    rootRows.push_back(static_cast<int>(rows.size()));
    rows.push_back({-1, root.text, TreeItemValue(root.type, kItemTypeRoot), kImageType});
  }
  if (tab != kTabAll) {
    for (size_t r = 0; r < std::size(kTypeRoots); ++r) {
      const uint16_t type = kTypeRoots[r].type;
      for (int index = 0; index < store.GetGroupNum(type); ++index) {
        categoryRows[r].push_back(static_cast<int>(rows.size()));
        rows.push_back(
            {rootRows[r], GbkToWideStd(TextOrEmpty(store.GetGroupName(type, index))),
             TreeItemValue(static_cast<uint16_t>(store.GetGroupID(type, index)), kItemCategory),
             kImageCategory});
      }
    }
  }

  // In the catalogue's order of names, so that each category lists its formulas alphabetically.
  for (const tag_INDEXINFO* rec : store.SortedIndexes()) {
    if (!rec || !Listed(*rec, tab, use, store.SysEditMode())) continue;
    const size_t r = RootOf(rec->type);
    int parent = rootRows[r];
    if (const std::vector<int>& categories = categoryRows[r]; !categories.empty()) {
      // The last category also takes the group "other" and any group beyond the last.
      const size_t last = categories.size() - 1;
      const bool other = rec->groupId == kOtherGroupId || rec->groupId > last;
      parent = categories[other ? last : rec->groupId];
    }
    rows.push_back({parent, FormulaItemText(*rec), TreeItemValue(rec->number, kItemFormula),
                    use == FormulaTreeUse::kPicker ? kImageSystem : GetIndexImage(*rec)});
  }
  return rows;
}

std::wstring FormulaName(const tag_INDEXINFO& rec) { return GbkToWideStd(FieldText(rec.name)); }

std::wstring FormulaItemText(const tag_INDEXINFO& rec) {
  return FormulaName(rec) + L" " + GbkToWideStd(FieldText(rec.description));
}

std::wstring FormulaComment(const tag_INDEXINFO& rec) {
  std::wstring comment = GbkToWideStd(TextOrEmpty(rec.comment));
  if (rec.flags & kFlagPassword) comment.insert(0, L"此公式被密码保护\r\n");
  return comment;
}

}  // namespace tovmir::ui
