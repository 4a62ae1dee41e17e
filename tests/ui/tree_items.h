// Reading the items of a tree view, also one of another thread, by their texts and paths: a path
// is the texts from the root down, joined by "/".
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tovmir {

// Its text, up to 127 characters.
inline std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t text[128] = {};
  TVITEMW data = {};
  data.mask = TVIF_TEXT;
  data.hItem = item;
  data.pszText = text;
  data.cchTextMax = static_cast<int>(std::size(text));
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
  return text;
}

// Adds each item below `parent` as its path, depth first.
inline void AddPaths(HWND tree, HTREEITEM parent, const std::wstring& prefix,
                     std::vector<std::wstring>& paths) {
  for (HTREEITEM item = TreeView_GetChild(tree, parent); item;
       item = TreeView_GetNextSibling(tree, item)) {
    const std::wstring path = prefix + ItemText(tree, item);
    paths.push_back(path);
    AddPaths(tree, item, path + L"/", paths);
  }
}

// Every item as its path, depth first.
inline std::vector<std::wstring> ItemPaths(HWND tree) {
  std::vector<std::wstring> paths;
  AddPaths(tree, TVI_ROOT, L"", paths);
  return paths;
}

// The formulas' paths, depth first: those with a blank, which only a formula's text has.
inline std::vector<std::wstring> FormulaPaths(HWND tree) {
  std::vector<std::wstring> paths = ItemPaths(tree);
  std::erase_if(paths, [](const std::wstring& path) { return path.find(L' ') == path.npos; });
  return paths;
}

// The item of that path, or null.
inline HTREEITEM FindItem(HWND tree, const std::wstring& path) {
  HTREEITEM found = TVI_ROOT;
  size_t from = 0;
  while (found && from <= path.size()) {
    const size_t end = std::min(path.find(L'/', from), path.size());
    const std::wstring_view name = std::wstring_view(path).substr(from, end - from);
    HTREEITEM item = TreeView_GetChild(tree, found);
    while (item && ItemText(tree, item) != name) item = TreeView_GetNextSibling(tree, item);
    found = item;
    from = end + 1;
  }
  return found;
}

// The first formula below `parent`, depth first, whose text begins with the name and a blank; null
// when there is none.
inline HTREEITEM FindFormula(HWND tree, const std::wstring& name, HTREEITEM parent = TVI_ROOT) {
  for (HTREEITEM item = TreeView_GetChild(tree, parent); item;
       item = TreeView_GetNextSibling(tree, item)) {
    if (ItemText(tree, item).starts_with(name + L" ")) return item;
    if (HTREEITEM found = FindFormula(tree, name, item)) return found;
  }
  return nullptr;
}

// Empty for no item.
inline std::wstring PathOf(HWND tree, HTREEITEM item) {
  std::wstring path;
  for (; item; item = TreeView_GetParent(tree, item)) {
    path = ItemText(tree, item) + (path.empty() ? L"" : L"/") + path;
  }
  return path;
}

inline bool IsExpanded(HWND tree, HTREEITEM item) {
  return TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED;
}

}  // namespace tovmir
