/*
 * Checks how a store of formulas becomes the flat list of rows from which a tree is shown. Each
 * row names its parent by index, and a packed value gives its kind and key. The tests fill a store
 * with eight formulas chosen for their edge cases, ask for the rows of a tab, and compare whole
 * paths, keys and images. What is listed depends on the tab, on who uses the tree and on system
 * edit mode. The last test needs no store: it checks the image and comment chosen for a single
 * record.
 */
#include "ui/formula_tree.h"

#include "support/store_fixture.h"
#include "ui/stored_formulas.h"

namespace tovmir::ui {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Numbers 1 to 8, in an order other than their names', which is the order the tree lists them in.
constexpr Formula kFormulas[] = {
    {"MA", kTypeIndicator, 1, kFlagSystem},
    {"KDJ", kTypeIndicator, kOtherGroupId, 0},
    {"OBV", kTypeIndicator, 20, 0},  // beyond the last group
    {"HID", kTypeCondition, 0, kFlagSystem | kFlagHidden},
    {"DEL", kTypeIndicator, 0, kFlagDeleted},
    {"T4", kTypeTradingSystem, 3, kFlagPassword},
    {"ODD", 16, 0, kFlagSystem | kFlagProtected},  // a type of no root
    {"K8", kTypeColorKLine, 0, 0},
};

class FormulaTreeTest : public StoreTest {
 protected:
  // Start comes first and gives a fresh store, so a test may fill twice with different modes and
  // still find the formulas numbered 1 to 8.
  void Fill(bool sysEditMode) {
    Start(sysEditMode);
    AddFormulas(store, kFormulas);
  }

  // Each formula row as its path from the root, " #" its key and " @" its image.
  std::vector<std::wstring> Formulas(int tab, FormulaTreeUse use) const {
    const std::vector<FormulaTreeRow> rows = FormulaTreeRows(store, tab, use);
    std::vector<std::wstring> paths;
    for (const FormulaTreeRow& row : rows) {
      if (TreeItemKindOf(row.value) != kItemFormula) continue;
      std::wstring path = row.text;
      // Climbs by parent index until a root, whose parent is -1, and puts each name in front,
      // giving for example 技术指标公式/超买超卖型/MA 说明.
      for (int parent = row.parent; parent >= 0; parent = rows[parent].parent) {
        path = rows[parent].text + L"/" + path;
      }
      paths.push_back(path + L" #" + std::to_wstring(TreeItemKey(row.value)) + L" @" +
                      std::to_wstring(row.image));
    }
    return paths;
  }
};

// HID and DEL are missing from the manager. OBV's group 20 falls back to 其他类型, and ODD, whose type
// has no root, is listed with the indicators.
TEST_F(FormulaTreeTest, ManagerListsEachFormulaUnderItsTypeAndCategory) {
  Fill(false);
  EXPECT_THAT(
      Formulas(kTabCategories, FormulaTreeUse::kManager),
      ElementsAre(L"五彩K线公式/其他类型/K8 说明 #8 @5", L"技术指标公式/其他类型/KDJ 说明 #2 @5",
                  L"技术指标公式/超买超卖型/MA 说明 #1 @2", L"技术指标公式/其他类型/OBV 说明 #3 @5",
                  L"技术指标公式/大势型/ODD 说明 #7 @4", L"交易策略公式/其他类型/T4 说明 #6 @6"));
  EXPECT_THAT(Formulas(kTabAll, FormulaTreeUse::kManager),
              ElementsAre(L"五彩K线公式/K8 说明 #8 @5", L"技术指标公式/KDJ 说明 #2 @5",
                          L"技术指标公式/MA 说明 #1 @2", L"技术指标公式/OBV 说明 #3 @5",
                          L"技术指标公式/ODD 说明 #7 @4", L"交易策略公式/T4 说明 #6 @6"));
  EXPECT_THAT(
      Formulas(kTabSystem, FormulaTreeUse::kManager),
      ElementsAre(L"技术指标公式/超买超卖型/MA 说明 #1 @2", L"技术指标公式/大势型/ODD 说明 #7 @4"));
  EXPECT_THAT(
      Formulas(kTabUser, FormulaTreeUse::kManager),
      ElementsAre(L"五彩K线公式/其他类型/K8 说明 #8 @5", L"技术指标公式/其他类型/KDJ 说明 #2 @5",
                  L"技术指标公式/其他类型/OBV 说明 #3 @5", L"交易策略公式/其他类型/T4 说明 #6 @6"));
  // A tab just outside either end of the range gives no rows.
  for (const int tab : {-1, int{kFormulaTabs}}) {
    EXPECT_THAT(FormulaTreeRows(store, tab, FormulaTreeUse::kManager), IsEmpty()) << tab;
  }
}

TEST_F(FormulaTreeTest, HiddenFormulasShowInSystemEditModeOrInThePicker) {
  // System edit mode brings HID back, but not the deleted DEL. The picker lists HID without that
  // mode and gives the formulas one image, 2, whatever their flags.
  Fill(true);
  EXPECT_THAT(
      Formulas(kTabSystem, FormulaTreeUse::kManager),
      ElementsAre(L"条件选股公式/指标条件选股/HID 说明 #4 @2",
                  L"技术指标公式/超买超卖型/MA 说明 #1 @2", L"技术指标公式/大势型/ODD 说明 #7 @4"));

  Fill(false);
  EXPECT_THAT(
      Formulas(kTabCategories, FormulaTreeUse::kPicker),
      ElementsAre(L"条件选股公式/指标条件选股/HID 说明 #4 @2",
                  L"五彩K线公式/其他类型/K8 说明 #8 @2", L"技术指标公式/其他类型/KDJ 说明 #2 @2",
                  L"技术指标公式/超买超卖型/MA 说明 #1 @2", L"技术指标公式/其他类型/OBV 说明 #3 @2",
                  L"技术指标公式/大势型/ODD 说明 #7 @2", L"交易策略公式/其他类型/T4 说明 #6 @2"));
}

TEST_F(FormulaTreeTest, RootsAndCategoriesComeFirstInTheStoresOrder) {
  Fill(false);
  std::vector<std::wstring> items;
  for (const FormulaTreeRow& row :
       FormulaTreeRows(store, kTabCategories, FormulaTreeUse::kPicker)) {
    // Roots and categories precede the formulas, so the first formula ends the part that is
    // compared.
    if (TreeItemKindOf(row.value) == kItemFormula) break;
    // Only the first and last categories of the first two types.
    if (row.parent >= 0 && row.text != L"大势型" && row.text != L"其他类型") continue;
    items.push_back(std::to_wstring(row.parent) + L" " + row.text + L" #" +
                    std::to_wstring(TreeItemKey(row.value)) + L" @" + std::to_wstring(row.image));
  }
  EXPECT_THAT(items, ElementsAre(L"-1 技术指标公式 #1 @0", L"-1 条件选股公式 #2 @0",
                                 L"-1 交易策略公式 #4 @0", L"-1 五彩K线公式 #8 @0",
                                 L"0 大势型 #0 @1", L"0 其他类型 #99 @1", L"1 其他类型 #99 @1",
                                 L"2 其他类型 #99 @1", L"3 其他类型 #99 @1"));
}

TEST(FormulaTree, ImageAndCommentFollowTheFlags) {
  // Protection outranks the other flags: the last case is also system and has a password, yet
  // shows the protected image.
  const struct {
    uint16_t flags;
    int image;
  } kCases[] = {
      {0, kImageUser},
      {kFlagPassword, kImageUserPassword},
      {kFlagSystem, kImageSystem},
      {kFlagSystem | kFlagPassword, kImageSystemPassword},
      {kFlagProtected, kImageProtected},
      {kFlagSystem | kFlagProtected | kFlagPassword, kImageProtected},
  };
  for (const auto& c : kCases) {
    tag_INDEXINFO rec = {};
    rec.flags = c.flags;
    EXPECT_EQ(GetIndexImage(rec), c.image) << c.flags;
  }

  const std::string comment = WideToGbk(L"金叉买入");
  tag_INDEXINFO rec = {};
  // A record without a comment has a null pointer there, which reads as empty text.
  EXPECT_EQ(FormulaComment(rec), L"");
  // The record borrows these characters, so the string has to outlive it.
  rec.comment = comment.c_str();
  EXPECT_EQ(FormulaComment(rec), L"金叉买入");
  rec.flags = kFlagPassword;
  // The password notice goes in front of the comment on a line of its own; the comment itself is
  // still shown.
  EXPECT_EQ(FormulaComment(rec), L"此公式被密码保护\r\n金叉买入");
}

}  // namespace
}  // namespace tovmir::ui
