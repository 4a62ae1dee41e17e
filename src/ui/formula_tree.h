// What the formula trees of the manager and the picker show, without a window: which items stand
// under which, with their texts, values and images. The dialogs insert these rows into their trees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tovmir/index_info.h"

namespace tovmir {
class QXGlobalManage;
}

namespace tovmir::ui {

// Every item of a formula tree carries a value: the key in the upper 16 bits, the kind in the
// lower. The key of a type root is the type, of a category its group id, of a formula its number.
enum TreeItemKind : uint16_t { kItemTypeRoot = 0, kItemCategory = 1, kItemFormula = 2 };

constexpr uint32_t TreeItemValue(uint16_t key, TreeItemKind kind) {
  return static_cast<uint32_t>(key) << 16 | kind;
}
constexpr uint16_t TreeItemKey(uint32_t value) { return static_cast<uint16_t>(value >> 16); }
constexpr uint16_t TreeItemKindOf(uint32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// The tabs above the tree, in their order.
enum FormulaTab { kTabCategories, kTabAll, kTabSystem, kTabUser, kFormulaTabs };
constexpr const wchar_t* kFormulaTabNames[kFormulaTabs] = {L"分类", L"全部", L"系统", L"自定义"};

// The images of the manager's list, in its order; the picker's list holds the first three.
enum TreeImage {
  kImageType,
  kImageCategory,
  kImageSystem,
  kImageSystemPassword,
  kImageProtected,
  kImageUser,
  kImageUserPassword,
  kTreeImages
};
constexpr int kPickerImages = kImageSystem + 1;
// The icon resource of each image.
constexpr int kTreeIconIds[kTreeImages] = {5003, 5002, 5001, 5025, 5026, 5028, 5027};

// The manager's image of a formula, by its flags.
int GetIndexImage(const tag_INDEXINFO& rec);

// The manager leaves hidden formulas out unless the store is in system-edit mode, and shows each
// formula's own image; the picker lists hidden ones too, all with one image.
enum class FormulaTreeUse { kManager, kPicker };

struct FormulaTreeRow {
  int parent;  // the row of the parent, which comes earlier; -1 for a root
  std::wstring text;
  uint32_t value;
  int image;
};

// The rows of the tree for that tab, in the order in which they are inserted, each as the last
// child of its parent so far. A tab outside the four gives none.
std::vector<FormulaTreeRow> FormulaTreeRows(const QXGlobalManage& store, int tab,
                                            FormulaTreeUse use);

// The formula's name, and the text of its item in a tree (its name and description), in UTF-16.
std::wstring FormulaName(const tag_INDEXINFO& rec);
std::wstring FormulaItemText(const tag_INDEXINFO& rec);

// What the comment box shows for the formula.
std::wstring FormulaComment(const tag_INDEXINFO& rec);

}  // namespace tovmir::ui
