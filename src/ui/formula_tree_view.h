// The window's side of a formula tree: what the manager, the picker and the export and import
// dialogs do alike with their tree controls, their images and their tabs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/controls/xp_tree_ctrl.h"
#include "ui/formula_tree.h"
#include "ui/framework/gdi.h"

namespace tovmir::ui {

// The first `count` images of the manager's list.
ImageList LoadTreeImages(int count);
// Empties the tree and inserts the rows of FormulaTreeRows.
void InsertFormulaRows(CXpTreeCtrl& tree, const std::vector<FormulaTreeRow>& rows);
// The four tabs of a formula tree, the first selected.
void InsertFormulaTabs(HWND tab);
// The value that an item of a formula tree carries; see TreeItemValue.
uint32_t TreeValueOf(HWND tree, HTREEITEM item);

// A formula tree with check boxes, as the export and the import dialog have it.

// Gives the tree its check boxes, which it makes only for a style set after its creation.
void StartCheckBoxes(CXpTreeCtrl& tree);
// Clears the mark of every item, which shows the check box of each.
void ClearChecks(CXpTreeCtrl& tree);
// The keys of the checked formula items, in the order of the tree: an item, then the items below
// it, then its next sibling.
std::vector<uint16_t> CheckedFormulaKeys(const CXpTreeCtrl& tree);
// Flips `state` and marks every item of the tree by it; the button tells what a press will do next.
void FlipSelectAll(CXpTreeCtrl& tree, HWND button, int& state);

}  // namespace tovmir::ui
