#include "ui/index_import_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "engine/read_write_lock.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/global_manage.h"
#include "store/transfer.h"
#include "ui/editor_rules.h"
#include "ui/formula_tree_view.h"
#include "ui/framework/app.h"
#include "ui/password_dlg.h"

namespace tovmir::ui {
namespace {

// Controls of template 159.
enum ControlId : int {
  kIgnoreSameNameCheck = 1017,
  kTree = 199,
  kNameText = 216,
  kCommentText = 217,
  kWizardText = 218,
  kSelectAllButton = 221,
  kStatusText = 5082,
};
constexpr int kQuestionText = 1018;  // of template 160

constexpr UINT kRenameCommand = 1;
// A refusal of a new name, shown once the label edit has gone: a box within the tree's notice would
// take the focus from the edit, which the tree would end a second time.
constexpr UINT kShowRefusal = WM_APP + 1;

constexpr COLORREF kStatusColour = RGB(0xFF, 0, 0);
constexpr size_t kNameBytes = sizeof(tag_INDEXINFO::name) - 1;
// An item's key holds the index of its record in 16 bits.
constexpr size_t kMaxListed = 0x10000;

constexpr wchar_t kNothingChecked[] = L"没有选中任何指标，至少选中一项导入!";

void ShowError(const wchar_t* text) { AskOwned(nullptr, text, L"错误", MB_OK | MB_ICONERROR); }

// Keeps the rows that have children, or that are formulas, pointing to their parents' new places.
std::vector<FormulaTreeRow> WithoutEmptyBranches(std::vector<FormulaTreeRow> rows) {
  std::vector<bool> keep(rows.size());
  // Children come after their parents: one walk backwards settles categories before roots.
  for (size_t row = rows.size(); row-- > 0;) {
    if (TreeItemKindOf(rows[row].value) == kItemFormula) keep[row] = true;
    if (keep[row] && rows[row].parent >= 0) keep[rows[row].parent] = true;
  }
  std::vector<int> placeOf(rows.size(), -1);
  std::vector<FormulaTreeRow> kept;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (!keep[row]) continue;
    placeOf[row] = static_cast<int>(kept.size());
    FormulaTreeRow& moved = kept.emplace_back(std::move(rows[row]));
    if (moved.parent >= 0) moved.parent = placeOf[moved.parent];
  }
  return kept;
}

}  // namespace

CIndexImportDlg::CIndexImportDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_images(LoadTreeImages(kTreeImages)) {}

bool CIndexImportDlg::LoadFile(const std::string& gbkPath) {
  if (gbkPath.empty()) return false;
  TransferRead read = ReadTransferFile(gbkPath, m_store);
  for (auto& record : read.records) m_records.push_back(std::move(record));
  switch (read.result) {
    case TransferResult::kDone:
      return true;
    case TransferResult::kNotFormulaFile:
      ShowError(L"指标文件格式不正确");
      return false;
    default:
      ShowError(L"导入时出现错误，可能是指标文件格式不正确！");
      return false;
  }
}

void CIndexImportDlg::DoDataExchange(DataExchange& exchange) { exchange.Control(kTree, m_tree); }

bool CIndexImportDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetItemText(kStatusText, L"");
  StartCheckBoxes(m_tree);
  TreeView_SetImageList(m_tree.Handle(), m_images.get(), TVSIL_NORMAL);
  FillTree();
  return true;
}

bool CIndexImportDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kSelectAllButton:
        OnSelectAll();
        return true;
      case kIgnoreSameNameCheck:
        OnIgnoreSameName();
        return true;
      default:
        break;
    }
  }
  return Dialog::OnCommand(wParam, lParam);
}

bool CIndexImportDlg::OnNotify(NMHDR& header, LRESULT& result) {
  if (header.idFrom != kTree) return false;
  result = 0;
  switch (header.code) {
    case TVN_SELCHANGEDW:
      OnSelchangedTree();
      return true;
    case NM_RCLICK:
      OnRclickTree();
      return true;
    case TVN_ENDLABELEDITW:
      // The tree never takes the text itself: a good name is stored and shown by us.
      OnEndLabelEdit(reinterpret_cast<const NMTVDISPINFOW&>(header));
      return true;
    default:
      return false;
  }
}

LRESULT CIndexImportDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == Item(kStatusText)) {
        const LRESULT brush = Dialog::WindowProc(message, wParam, lParam);
        SetTextColor(reinterpret_cast<HDC>(wParam), kStatusColour);
        return brush;
      }
      break;
    case kShowRefusal:
      if (!m_refusal.empty()) AppMessageBox(std::exchange(m_refusal, {}));
      return 0;
    default:
      break;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

bool CIndexImportDlg::PreTranslateMessage(MSG& message) {
  // Enter and Esc end a label edit, not the dialog: the edit has them as any other key.
  if (m_labelEdit && message.hwnd == m_labelEdit && message.message == WM_KEYDOWN &&
      (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE)) {
    return false;
  }
  return Dialog::PreTranslateMessage(message);
}

void CIndexImportDlg::FillTree() {
  // The type roots and categories of the catalogue's tree, which come before its formulas.
  std::vector<FormulaTreeRow> rows =
      FormulaTreeRows(m_store, kTabCategories, FormulaTreeUse::kManager);
  std::erase_if(
      rows, [](const FormulaTreeRow& row) { return TreeItemKindOf(row.value) == kItemFormula; });
  // Each root's row, and the rows of its categories, in the store's order.
  std::vector<size_t> roots;
  std::vector<std::vector<size_t>> categories;
  for (size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].parent < 0) {
      roots.push_back(row);
      categories.emplace_back();
      continue;
    }
    const auto root = std::ranges::find(roots, static_cast<size_t>(rows[row].parent));
    if (root != roots.end()) categories[root - roots.begin()].push_back(row);
  }

  for (size_t index = 0; index < m_records.size() && index < kMaxListed && !roots.empty();
       ++index) {
    const tag_INDEXINFO& rec = m_records[index]->Info();
    if (rec.flags & kFlagDeleted) continue;
    if (m_bIgnoreSameName && m_store.FindIndexByName(FieldText(rec.name))) continue;
    // As the manager places a formula: a type of no root goes with the first, the indicators'; a
    // group beyond the last, and "other", with the last category.
    size_t root = 0;
    for (size_t r = 0; r < roots.size(); ++r) {
      if (TreeItemKey(rows[roots[r]].value) == rec.type) root = r;
    }
    size_t parent = roots[root];
    if (const std::vector<size_t>& own = categories[root]; !own.empty()) {
      const size_t last = own.size() - 1;
      parent = own[rec.groupId == kOtherGroupId || rec.groupId > last ? last : rec.groupId];
    }
    rows.push_back({static_cast<int>(parent), FormulaItemText(rec),
                    TreeItemValue(static_cast<uint16_t>(index), kItemFormula), GetIndexImage(rec)});
  }

  InsertFormulaRows(m_tree, WithoutEmptyBranches(std::move(rows)));
  ClearChecks(m_tree);
  if (HTREEITEM first = TreeView_GetRoot(m_tree.Handle())) {
    TreeView_Expand(m_tree.Handle(), first, TVE_EXPAND);
  }
  // Whether or not the tree told us that its selection went, the record shown may be gone.
  OnSelchangedTree();
}

tag_INDEXINFO* CIndexImportDlg::RecordOf(HTREEITEM item) const {
  if (!item) return nullptr;
  const uint32_t value = TreeValueOf(m_tree.Handle(), item);
  if (TreeItemKindOf(value) != kItemFormula || TreeItemKey(value) >= m_records.size()) {
    return nullptr;
  }
  return &m_records[TreeItemKey(value)]->Info();
}

void CIndexImportDlg::OnSelectAll() { FlipSelectAll(m_tree, Item(kSelectAllButton), m_bSelectAll); }

void CIndexImportDlg::OnIgnoreSameName() {
  m_bIgnoreSameName = !m_bIgnoreSameName;
  FillTree();
}

void CIndexImportDlg::OnSelchangedTree() {
  const tag_INDEXINFO* rec = RecordOf(TreeView_GetSelection(m_tree.Handle()));
  m_curIndex = rec;
  std::wstring status;
  if (rec) {
    if (const tag_INDEXINFO* same = m_store.FindIndexByName(FieldText(rec->name))) {
      status = (same->flags & kFlagSystem) ? L"存在同名系统指标，要导入请右键“重命名”！"
                                           : L"存在同名用户指标！";
    }
  }
  SetItemText(kNameText, rec ? FormulaName(*rec) : L"");
  SetItemText(kCommentText, rec ? GbkToWideStd(RecordText(rec->comment, rec->commentLength)) : L"");
  SetItemText(kWizardText, rec ? GbkToWideStd(RecordText(rec->wizard, rec->wizardLength)) : L"");
  SetItemText(kStatusText, status);
}

void CIndexImportDlg::OnRclickTree() {
  const HTREEITEM item = TreeView_GetSelection(m_tree.Handle());
  const tag_INDEXINFO* rec = RecordOf(item);
  if (!rec) return;
  const Menu menu(CreatePopupMenu());
  if (!menu || !AppendMenuW(menu.get(), MF_STRING, kRenameCommand, L"重命名")) return;
  POINT cursor = {};
  GetCursorPos(&cursor);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                     cursor.x, cursor.y, 0, Handle(), nullptr));
  if (chosen != kRenameCommand) return;

  SetFocus(m_tree.Handle());
  m_labelEdit = TreeView_EditLabel(m_tree.Handle(), item);
  if (!m_labelEdit) return;
  // The name alone, not the item's text with the description.
  SetWindowTextW(m_labelEdit, FormulaName(*rec).c_str());
  SendMessageW(m_labelEdit, EM_SETSEL, 0, -1);
}

void CIndexImportDlg::OnEndLabelEdit(const NMTVDISPINFOW& info) {
  m_labelEdit = nullptr;
  tag_INDEXINFO* rec = RecordOf(info.item.hItem);
  if (!rec || !info.item.pszText || !*info.item.pszText) return;

  std::wstring name = info.item.pszText;
  std::wstring refusal;
  if (WideToGbkStd(name).size() > kNameBytes) {
    refusal = L"名称应少于16个字符，修改失败！";
  } else if (CheckFormulaName(name) >= 0 || GbkToWideStd(WideToGbkStd(name)) != name) {
    // A character that GBK has not would be stored as another.
    refusal = L"公式名称存在非法字符，修改失败！";
  } else {
    for (wchar_t& c : name) {
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    const std::string gbk = WideToGbkStd(name);
    for (const auto& other : m_records) {
      if (&other->Info() != rec && FieldText(other->Info().name) == gbk) {
        refusal = Format(L"已有名为 %ls 的指标，修改失败！", name.c_str());
        break;
      }
    }
    if (refusal.empty()) {
      SetField(rec->name, gbk);
      const std::wstring text = FormulaItemText(*rec);
      TVITEMW item = {};
      item.mask = TVIF_TEXT;
      item.hItem = info.item.hItem;
      item.pszText = const_cast<wchar_t*>(text.c_str());
      SendMessageW(m_tree.Handle(), TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      OnSelchangedTree();
      return;
    }
  }
  m_refusal = std::move(refusal);
  PostMessageW(Handle(), kShowRefusal, 0, 0);
}

void CIndexImportDlg::OnOK() {
  if (TreeView_GetCount(m_tree.Handle()) == 0) {
    AppMessageBox(kNothingChecked, MB_ICONEXCLAMATION);
    return;
  }
  const std::vector<uint16_t> checked = CheckedFormulaKeys(m_tree);
  int imported = 0;
  for (const uint16_t index : checked) {
    if (index < m_records.size() && !ImportRecord(m_records[index]->Info(), imported)) return;
  }
  if (checked.empty()) {
    AppMessageBox(kNothingChecked, MB_ICONEXCLAMATION);
  } else if (imported == 0) {
    AppMessageBox(L"未导入任何指标！");
  } else {
    AskOwned(Handle(), Format(L"共导入 %d 项指标！", imported), L"导入完成", MB_OK);
    EndDialog(IDOK);
  }
}

bool CIndexImportDlg::ImportRecord(const tag_INDEXINFO& rec, int& imported) {
  const std::wstring name = FormulaName(rec);
  if (const tag_INDEXINFO* same = m_store.FindIndexByName(FieldText(rec.name))) {
    if (same->flags & kFlagSystem) {
      AppMessageBox(Format(L"系统中已存在名为 %ls 的系统指标，不可覆盖，建议重命名后导入！",
                           FormulaName(*same).c_str()));
      return true;
    }
    if (!m_yesToAll) {
      CConfirmDlg confirm(Handle());
      confirm.SetText(L"系统中已存在名为 " + name + L" 的用户指标，是否覆盖系统中原有的指标？");
      switch (confirm.DoModal()) {
        case IDOK:
          break;
        case CConfirmDlg::kYesToAll:
          m_yesToAll = true;
          break;
        case CConfirmDlg::kNo:
          return true;
        default:
          return false;
      }
    }
    // Replacing a formula deletes it, which its password guards.
    if (!AskFormulaPassword(Handle(), *same)) return true;
  }

  bool merged = false;
  {
    const WriteGuard guard(m_store.Lock());
    merged = MergeImportedRecord(m_store, rec) != nullptr;
  }
  if (merged) {
    ++imported;
  } else {
    AppMessageBox(Format(L"指标 %ls 导入失败！", name.c_str()));
  }
  return true;
}

CConfirmDlg::CConfirmDlg(HWND parent) : Dialog(kTemplate, parent) {}

void CConfirmDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Text(kQuestionText, m_question);
}

bool CConfirmDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kYesToAll || LOWORD(wParam) == kNo)) {
    EndDialog(LOWORD(wParam));
    return true;
  }
  return Dialog::OnCommand(wParam, lParam);
}

}  // namespace tovmir::ui
