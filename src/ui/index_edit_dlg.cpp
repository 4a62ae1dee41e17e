#include "ui/index_edit_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "engine/text.h"
#include "platform/platform.h"
#include "ui/controls/color_runs.h"
#include "ui/editor_store.h"
#include "ui/framework/app.h"
#include "ui/framework/list_view.h"
#include "ui/index_attr_dlg.h"
#include "ui/index_copy_name_dlg.h"
#include "ui/index_func_dlg.h"
#include "ui/index_help_dlg.h"
#include "ui/index_scope_dlg.h"
#include "ui/index_sel_dlg.h"
#include "ui/password_dlg.h"
#include "ui/period_edit_dlg.h"

namespace tovmir::ui {
namespace {

// Controls of template 131.
enum ControlId : int {
  kNameEdit = 141,
  kEncryptCheck = 142,
  kPasswordEdit = 143,
  kDescriptionEdit = 144,
  kFormulaEdit = 147,
  kRefLinesEdit = 148,
  kHelpButton = 149,
  kInsertFuncButton = 150,
  kTestButton = 151,
  kInsertColorButton = 152,
  kScopeButton = 153,
  kStatusLine = 154,
  kSaveAsButton = 155,
  kWizardButton = 173,
  kPeriodsButton = 174,
  kRefFormulaButton = 175,
  kParamTable = 5000,
  kShowDrawCheck = 5005,
  kShortcutEdit = 5009,
  kAttrButton = 5078,
  kGroupCombo = 1008,
  kFirstBoundEdit = 1009,  // to 1012
  kDrawStyleCombo = 5096,
  kDrawStyleLabel = 5097,
};

// Limits of the edits, in UTF-16 units, and of the record's fields, in GBK bytes.
constexpr int kNameChars = 16;
constexpr int kShortcutChars = 8;
constexpr int kDescriptionChars = 50;
constexpr int kPasswordChars = 32;
constexpr size_t kNameBytes = sizeof(tag_INDEXINFO::name) - 1;
constexpr size_t kShortcutBytes = sizeof(tag_INDEXINFO::shortcut) - 1;
constexpr size_t kDescriptionBytes = sizeof(tag_INDEXINFO::description) - 1;

constexpr int kParamRowHeight = 20;
constexpr int kAxisDecimals = 2;
// A new formula is not offered for the intraday chart.
constexpr int kIntradayPeriod = 13;
// The features of Init that offer the relative overlay and the main chart as draw styles.
constexpr uint32_t kMoreDrawStyles = kFeatureNoFundFlow | kFeatureNoLegacyFiles;

struct ColumnInfo {
  const wchar_t* title;
  int width;
  int format;
};
constexpr ColumnInfo kColumnInfo[kColumns] = {
    {L"NO", 30, LVCFMT_CENTER},   {L"参数名", 59, LVCFMT_LEFT}, {L"类型", 56, LVCFMT_LEFT},
    {L"缺省值", 52, LVCFMT_LEFT}, {L"最小值", 52, LVCFMT_LEFT}, {L"最大值", 52, LVCFMT_LEFT},
    {L"步长", 39, LVCFMT_LEFT},
};

struct TypeCaptions {
  uint16_t type;
  const wchar_t* newCaption;
  const wchar_t* editCaption;
};
constexpr TypeCaptions kCaptions[] = {
    {kTypeIndicator, L"新建技术指标公式", L"修改技术指标公式"},
    {kTypeCondition, L"新建条件选股公式", L"修改条件选股公式"},
    {kTypeTradingSystem, L"新建交易测试公式", L"修改交易测试公式"},
    {kTypeColorKLine, L"新建五彩K线公式", L"修改五彩K线公式"},
};

constexpr wchar_t kAskFailed[] =
    L"您编辑的公式没有通过\n语法检查，系统将把这\n个公式存入文件，\n要继续吗？";
constexpr wchar_t kAskSaveAsFailed[] =
    L"您编辑的公式没有通过\n语法检查，是否仍然\n另存该公式，\n要继续吗？";
constexpr wchar_t kAskWarning[] = L"您编辑的公式存在语法警告，\r\n是否忽略警告继续保存？";
constexpr wchar_t kAskSaveSystemAs[] = L"系统指标修改后在程序退出时不做保存，\n是否选择另存指标？";
constexpr wchar_t kBadName[] = L"公式名称命名不合规则\n请重新输入！";
constexpr wchar_t kExists[] = L"指标公式已存在，请重新选择!";

std::wstring WideOf(const char* text) { return GbkToWideStd(TextOrEmpty(text)); }

template <size_t N>
std::wstring WideOf(const char (&field)[N]) {
  return GbkToWideStd(FieldText(field));
}

size_t CountReturns(const std::string& text, size_t from, size_t to) {
  to = std::min(to, text.size());
  return from >= to ? 0 : std::count(text.data() + from, text.data() + to, '\r');
}

}  // namespace

CIndexEditDlg::CIndexEditDlg(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplateId, parent), m_store(store) {}

CIndexEditDlg::~CIndexEditDlg() = default;

int CIndexEditDlg::SetIndexInfo(unsigned short type, tag_INDEXINFO* record, int encrypt,
                                const std::string& password) {
  m_outputNames = std::make_unique<OutputName[]>(kMaxOutputs);
  if (record) {
    m_bNewIndex = 0;
    m_pIndexInfo = record;
    m_IndexInfo = *record;
    if (record->outputNames) {
      std::memcpy(m_outputNames.get(), record->outputNames, sizeof(OutputName) * kMaxOutputs);
    }
    m_strParamWizard = TextOrEmpty(record->wizard);
    m_strComment = TextOrEmpty(record->comment);
  } else {
    m_bNewIndex = 1;
    m_pIndexInfo = nullptr;
    m_IndexInfo = {};
    m_IndexInfo.type = type;
    m_IndexInfo.periodStates[kIntradayPeriod] = kPeriodUnavailable;
    m_IndexInfo.drawStyle = kStyleOwnPane;
  }
  m_IndexInfo.outputNames = m_outputNames.get();
  // The values of the catalogue's set are carried over when the record is stored; until then the
  // copy reaches no set at all.
  m_IndexInfo.paraSet = nullptr;
  m_bEncrypt = encrypt;
  m_strPassword = GbkToWide(password);
  return 1;
}

void CIndexEditDlg::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kDrawStyleCombo, m_cbDrawStyle);
  exchange.Control(kFormulaEdit, m_editFormula);
  exchange.Control(kGroupCombo, m_cbGroup);
  exchange.Control(kParamTable, m_tableParam);
  exchange.Check(kEncryptCheck, m_bEncrypt);
  exchange.Text(kPasswordEdit, m_strPassword, kPasswordChars);
  exchange.Check(kShowDrawCheck, m_bShowDraw);
  exchange.Text(kShortcutEdit, m_strShortcut, kShortcutChars);
  exchange.Text(kRefLinesEdit, m_strRefLines);
  exchange.Text(kFormulaEdit, m_strFormula);
  exchange.Text(kNameEdit, m_strName, kNameChars);
  exchange.Text(kDescriptionEdit, m_strDescription, kDescriptionChars);
}

bool CIndexEditDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (m_bNewIndex) ShowItem(kSaveAsButton, false);
  InitParamTable();
  EnableItem(kPasswordEdit, m_bEncrypt != 0);
  if (m_store.SysEditMode()) {
    ShowItem(kAttrButton, true);
  } else if (m_IndexInfo.flags & kFlagSystem) {
    // The name and the password of a system formula stay as they are.
    EnableItem(kNameEdit, false);
    EnableItem(kPasswordEdit, false);
    EnableItem(kEncryptCheck, false);
  }
  InitTypeControls();
  UpdateAxisControls();
  if (!m_bNewIndex) LoadRecord();
  UpdateData(false);

  m_editFormula.ShowLineNumber(true);
  m_editFormula.SetIndexInfo(&m_IndexInfo);
  m_editFormula.ColorizeAll();
  m_editFormula.Send(EM_EMPTYUNDOBUFFER);
  // Over the window that it was opened from, not where its template would put it: at that
  // window's corner, or at the screen's.
  CentreOnOwner(Handle());
  return true;
}

void CIndexEditDlg::InitParamTable() {
  const HWND table = m_tableParam.Handle();
  ListView_SetExtendedListViewStyle(table, LVS_EX_GRIDLINES);
  for (int column = 0; column < kColumns; ++column) {
    const ColumnInfo& info = kColumnInfo[column];
    InsertListColumn(table, column, info.title, info.width, info.format);
  }
  const HWND combo = m_tableParam.ComboBox();
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kNumberTypeText));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kTextTypeText));
  for (int row = 0; row < kParamRows; ++row) {
    std::wstring number = std::to_wstring(row + 1);
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = number.data();
    SendMessageW(table, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (int column = kColName; column < kColumns; ++column) {
      m_tableParam.SetCellType(row, column, column == kColType ? kCellChoice : kCellEdit);
    }
  }
}

void CIndexEditDlg::InitTypeControls() {
  const uint16_t type = m_IndexInfo.type;
  for (const TypeCaptions& captions : kCaptions) {
    if (captions.type == type) {
      SetWindowTextW(Handle(), m_bNewIndex ? captions.newCaption : captions.editCaption);
    }
  }
  const HWND styles = Item(kDrawStyleCombo);
  const auto addStyle = [styles](const wchar_t* text, IndexDrawStyle style) {
    const LRESULT index = SendMessageW(styles, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(styles, CB_SETITEMDATA, index, style);
  };
  if (type == kTypeIndicator || type == kTypeCondition) {
    SendMessageW(styles, CB_RESETCONTENT, 0, 0);
    addStyle(L"副图", kStyleOwnPane);
    addStyle(L"主图叠加", kStyleOverlay);
    if (type == kTypeIndicator) {
      if (m_store.Features() & kMoreDrawStyles) {
        addStyle(L"主图相对叠加", kStyleScaledOverlay);
        addStyle(L"主图", kStyleMainChart);
      }
      for (int id = kFirstBoundEdit; id < kFirstBoundEdit + kMaxDividers; ++id)
        EnableItem(id, true);
      EnableItem(kRefLinesEdit, true);
    } else {
      ShowItem(kShowDrawCheck, true);
      m_bShowDraw = (m_IndexInfo.options & kOptionDrawLines) ? 1 : 0;
      EnableItem(kDrawStyleCombo, m_bShowDraw != 0);
    }
    SendMessageW(styles, CB_SETCURSEL, 0, 0);
    const int count = static_cast<int>(SendMessageW(styles, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      if (SendMessageW(styles, CB_GETITEMDATA, i, 0) == m_IndexInfo.drawStyle) {
        SendMessageW(styles, CB_SETCURSEL, i, 0);
      }
    }
  } else if (type == kTypeTradingSystem || type == kTypeColorKLine) {
    ShowItem(kDrawStyleCombo, false);
    ShowItem(kDrawStyleLabel, false);
  }

  const HWND groups = Item(kGroupCombo);
  const int groupCount = m_store.GetGroupNum(type);
  for (int i = 0; i < groupCount; ++i) {
    const std::wstring name = WideOf(m_store.GetGroupName(type, i));
    const LRESULT index =
        SendMessageW(groups, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageW(groups, CB_SETITEMDATA, index, m_store.GetGroupID(type, i));
  }
  // A group that the list does not have falls into the last one, as the catalogue shows it.
  const bool ownGroup =
      !m_bNewIndex && m_IndexInfo.groupId != kOtherGroupId && m_IndexInfo.groupId < groupCount;
  SendMessageW(groups, CB_SETCURSEL, ownGroup ? m_IndexInfo.groupId : groupCount - 1, 0);
}

void CIndexEditDlg::UpdateAxisControls() {
  const bool enable = HasAxisControls(m_IndexInfo);
  for (int id = kFirstBoundEdit; id < kFirstBoundEdit + kMaxDividers; ++id) EnableItem(id, enable);
  EnableItem(kRefLinesEdit, enable);
}

void CIndexEditDlg::LoadRecord() {
  m_strName = WideOf(m_IndexInfo.name);
  m_strShortcut = WideOf(m_IndexInfo.shortcut);
  m_strDescription = WideOf(m_IndexInfo.description);
  m_strFormula = WideOf(m_IndexInfo.formula);
  FillParamTable();
  if (m_IndexInfo.dividerCount >= 1 && m_IndexInfo.dividerCount <= kMaxDividers) {
    for (int k = 0; k < m_IndexInfo.dividerCount; ++k) {
      SetItemText(kFirstBoundEdit + k,
                  GbkToWideStd(FormatNumber(m_IndexInfo.dividers[k], kAxisDecimals)));
    }
  }
  m_strRefLines = RefLinesText(m_IndexInfo);
}

ParamTable CIndexEditDlg::ReadParamTable() const {
  ParamTable table;
  for (int row = 0; row < kParamRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      table[row][column] = ListCellText(m_tableParam.Handle(), row, column);
    }
  }
  return table;
}

void CIndexEditDlg::WriteParamTable(const ParamTable& table) {
  for (int row = 0; row < kParamRows; ++row) {
    for (int column = kColName; column < kColumns; ++column) {
      SetListCellText(m_tableParam.Handle(), row, column, table[row][column]);
    }
  }
}

void CIndexEditDlg::SetRangeKinds(int row, bool isNumber) {
  for (int column : {kColMin, kColMax, kColStep}) {
    m_tableParam.SetCellType(row, column, isNumber ? kCellEdit : kCellGreyed);
  }
  InvalidateRect(m_tableParam.Handle(), nullptr, FALSE);
}

void CIndexEditDlg::FillParamTable() {
  ParamTable table = ReadParamTable();
  ui::FillParamTable(m_IndexInfo, table);
  m_shownParams = m_IndexInfo;
  WriteParamTable(table);
  // The rows close up, so each row's range cells follow the parameter now in it.
  for (int row = 0; row < kParamRows; ++row) {
    SetRangeKinds(row, row >= m_IndexInfo.paramCount || m_IndexInfo.params[row].type != kParamText);
  }
}

void CIndexEditDlg::CollectParamNames() { ui::CollectParamNames(ReadParamTable(), m_IndexInfo); }

void CIndexEditDlg::OnParamEdited(WPARAM cell, LPARAM what) {
  const int row = LOWORD(cell);
  const int column = HIWORD(cell);
  if (row >= kParamRows) return;
  const ParamRow cells = ReadParamTable()[row];
  if (what == kTableChoiceMade && column == kColType) {
    SetRangeKinds(row, cells[kColType] == kNumberTypeText);
    return;
  }
  if (what != kTableTextStored || column != kColName) return;
  if (!cells[kColName].empty() && cells[kColType].empty()) {
    SetListCellText(m_tableParam.Handle(), row, kColType, kNumberTypeText);
    SetRangeKinds(row, true);
  }
  UpdateData(true);
  CollectParamNames();
  m_editFormula.RefreshColors();
}

bool CIndexEditDlg::PreTranslateMessage(MSG& message) {
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) return true;
  const HWND table = m_tableParam.Handle();
  if ((message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONDBLCLK) && table &&
      m_tableParam.IsEditing()) {
    const HWND focus = GetFocus();
    if (focus && (focus == table || GetParent(focus) == table)) {
      RECT rect;
      GetWindowRect(table, &rect);
      POINT cursor;
      GetCursorPos(&cursor);
      if (!PtInRect(&rect, cursor)) m_tableParam.EndEdit(true, true);
    }
  }

  // The formula text has inserted the tab itself; the focus stays there.
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && message.hwnd &&
      message.hwnd == m_editFormula.Handle()) {
    m_editFormula.RefreshColors();
    return true;
  }
  return Dialog::PreTranslateMessage(message);
}

bool CIndexEditDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  const HWND sender = reinterpret_cast<HWND>(lParam);
  if (code == CBN_SELENDOK && sender && m_tableParam.Handle() &&
      (sender == m_tableParam.Handle() || sender == m_tableParam.ComboBox()) &&
      m_tableParam.EditRow() >= 0) {
    const LRESULT choice = SendMessageW(m_tableParam.ComboBox(), CB_GETCURSEL, 0, 0);
    SetRangeKinds(m_tableParam.EditRow(), choice == 0);
  }
  if (code == CBN_SELCHANGE && id == kDrawStyleCombo) {
    OnSelchangeDrawStyle();
    return true;
  }
  if (code != BN_CLICKED) return Dialog::OnCommand(wParam, lParam);
  switch (id) {
    case kEncryptCheck:
      OnEncrypt();
      return true;
    case kShowDrawCheck:
      OnShowDraw();
      return true;
    case kHelpButton:
      OnFormulaHelp();
      return true;
    case kWizardButton:
      OnParamWizard();
      return true;
    case kPeriodsButton:
      OnPeriods();
      return true;
    case kAttrButton:
      OnAttrSet();
      return true;
    case kScopeButton:
      OnScope();
      return true;
    case kTestButton:
      OnTestFormula();
      return true;
    case kSaveAsButton:
      OnSaveAs();
      return true;
    case kRefFormulaButton:
      OnRefFormula();
      return true;
    case kInsertFuncButton:
      OnInsertFunc();
      return true;
    case kInsertColorButton:
      OnInsertColor();
      return true;
    default:
      return Dialog::OnCommand(wParam, lParam);
  }
}

LRESULT CIndexEditDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM: {
      auto& measure = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (measure.CtlID == kParamTable) measure.itemHeight = kParamRowHeight;
      break;
    }
    case WM_SIZE: {
      const LRESULT result = Default();
      if (const HWND formula = m_editFormula.Handle()) {
        RECT client;
        GetClientRect(Handle(), &client);
        const RECT rect = ChildRect(Handle(), formula);
        MoveWindow(formula, rect.left, rect.top, client.right - rect.left, client.bottom - rect.top,
                   TRUE);
      }
      return result;
    }
    case WM_CONTEXTMENU:
      return 0;
    case kTableEditDone:
      OnParamEdited(wParam, lParam);
      return 0;
    default:
      break;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CIndexEditDlg::OnEncrypt() {
  m_bEncrypt = SendMessageW(Item(kEncryptCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
  EnableItem(kPasswordEdit, m_bEncrypt != 0);
}

void CIndexEditDlg::OnShowDraw() {
  m_bShowDraw = SendMessageW(Item(kShowDrawCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (m_bShowDraw) {
    m_IndexInfo.options |= kOptionDrawLines;
  } else {
    m_IndexInfo.options &= ~kOptionDrawLines;
  }
  EnableItem(kDrawStyleCombo, m_bShowDraw != 0);
  UpdateAxisControls();
}

void CIndexEditDlg::OnSelchangeDrawStyle() {
  const HWND styles = Item(kDrawStyleCombo);
  const LRESULT selected = SendMessageW(styles, CB_GETCURSEL, 0, 0);
  if (selected >= 0) {
    m_IndexInfo.drawStyle =
        static_cast<uint16_t>(SendMessageW(styles, CB_GETITEMDATA, selected, 0));
  }
  UpdateAxisControls();
}

void CIndexEditDlg::OnFormulaHelp() {
  CIndexHelpDlg dialog(CIndexHelpDlg::kCommentTemplate, Handle());
  dialog.SetText(GbkToWide(m_strComment));
  if (dialog.DoModal() == IDOK) m_strComment = WideToGbk(dialog.Text());
}

void CIndexEditDlg::OnParamWizard() {
  CIndexHelpDlg dialog(CIndexHelpDlg::kWizardTemplate, Handle());
  dialog.SetText(GbkToWide(m_strParamWizard));
  if (dialog.DoModal() == IDOK) m_strParamWizard = WideToGbk(dialog.Text());
}

void CIndexEditDlg::OnPeriods() {
  CPeriodEditDlg dialog(m_store, Handle());
  dialog.SetIndexInfo(&m_IndexInfo);
  dialog.DoModal();
}

void CIndexEditDlg::OnAttrSet() {
  CIndexAttrDlg dialog(Handle());
  dialog.SetIndexInfo(&m_IndexInfo);
  dialog.DoModal();
}

void CIndexEditDlg::OnScope() {
  CIndexScopeDlg dialog(Handle());
  dialog.SetIndexInfo(&m_IndexInfo);
  dialog.DoModal();
}

void CIndexEditDlg::SetStatus(const std::wstring& text) { SetItemText(kStatusLine, text); }

void CIndexEditDlg::SelectCompiledSpan(int from, int length) {
  // The compiler counts GBK bytes of the text it was given, carriage returns included; the control
  // counts characters, a line break as one.
  const std::string& compiled = m_formulaText;
  const size_t start = static_cast<size_t>(std::max(from, 0));
  const size_t end = start + static_cast<size_t>(std::max(length, 0));
  const int startBytes = static_cast<int>(start - CountReturns(compiled, 0, start));
  const int endBytes = static_cast<int>(end - CountReturns(compiled, 0, end));
  const std::wstring text = m_editFormula.Text();
  m_editFormula.SetSelection(ByteToChar(text, startBytes), ByteToChar(text, endBytes));
}

CIndexEditDlg::TestResult CIndexEditDlg::RunTest() {
  if (!UpdateData(true)) return TestResult::kStopped;
  m_nErrorPos = -1;
  m_nWarningPos = -1;

  if (const std::wstring fault = CheckRefLines(m_strRefLines); !fault.empty()) {
    SetStatus(fault);
    SetFocus(Item(kRefLinesEdit));
    m_nErrorPos = 0;
    return TestResult::kFailed;
  }
  if (!CheckParamTable()) return TestResult::kStopped;

  m_formulaText = WideToGbk(m_strFormula);
  m_Formular.SetIndex(&m_IndexInfo, m_formulaText.c_str());
  const bool compiled = m_Formular.Compile();
  if (!compiled) {
    const Diagnosis& error = m_Formular.m_error;
    m_nErrorPos = std::max(error.pos - 1, 0);
    SetStatus(L"错误：" + GbkToWide(error.text));
    SetFocus(m_editFormula.Handle());
    SelectCompiledSpan(m_nErrorPos, error.length);
  } else {
    SetStatus(L"编译通过");
    if (m_Formular.m_warning.pos > 0) m_nWarningPos = m_Formular.m_warning.pos - 1;
  }
  // The compiled copy carries the output lines and the data needs; its name buffer is ours.
  m_IndexInfo = m_Formular.m_indexInfo;
  m_editFormula.ColorizeAll();
  return compiled ? TestResult::kPassed : TestResult::kFailed;
}

bool CIndexEditDlg::CheckParamTable() {
  std::wstring message;
  if (!CheckParams(ReadParamTable(), m_shownParams, m_IndexInfo, message)) {
    SetStatus(message);
    m_nErrorPos = 0;
    return false;
  }
  FillParamTable();
  return true;
}

bool CIndexEditDlg::ConfirmTest(TestResult result, const wchar_t* failedQuestion) {
  if (result == TestResult::kPassed) {
    m_IndexInfo.flags &= ~kFlagCompileError;
    return m_nWarningPos < 0 ||
           AskOwned(Handle(), kAskWarning, L"警告", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
  }
  if (AskOwned(Handle(), failedQuestion, L"警告", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return false;
  }
  m_IndexInfo.flags |= kFlagCompileError;
  return true;
}

void CIndexEditDlg::ShowNameError(int id, int position) {
  const HWND edit = Item(id);
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, position, position);
  SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

bool CIndexEditDlg::CheckFieldLengths(const std::wstring& name) {
  const struct {
    int id;
    const wchar_t* what;
    const std::wstring& text;
    size_t maxBytes;
  } fields[] = {
      {kNameEdit, L"公式名称", name, kNameBytes},
      {kShortcutEdit, L"快捷码", m_strShortcut, kShortcutBytes},
      {kDescriptionEdit, L"简要描述", m_strDescription, kDescriptionBytes},
      {kFormulaEdit, L"公式", m_strFormula, kMaxTextLength},
  };
  for (const auto& field : fields) {
    if (field.text.empty()) continue;
    if (const std::wstring refusal = CheckFieldLength(field.what, field.text, field.maxBytes);
        !refusal.empty()) {
      AppMessageBox(refusal);
      SetFocus(Item(field.id));
      return false;
    }
  }
  return true;
}

EditorFields CIndexEditDlg::Fields() const {
  EditorFields fields;
  fields.encrypt = m_bEncrypt != 0;
  fields.password = m_strPassword;
  fields.name = m_strName;
  fields.shortcut = m_strShortcut;
  fields.description = m_strDescription;
  fields.groupIndex = static_cast<int>(SendMessageW(Item(kGroupCombo), CB_GETCURSEL, 0, 0));
  fields.groupCount = static_cast<int>(SendMessageW(Item(kGroupCombo), CB_GETCOUNT, 0, 0));
  fields.formula = m_strFormula;
  for (int k = 0; k < kMaxDividers; ++k) fields.bounds[k] = ItemText(kFirstBoundEdit + k);
  fields.refLines = m_strRefLines;
  fields.comment = m_strComment;
  fields.wizard = m_strParamWizard;
  return fields;
}

bool CIndexEditDlg::FillTexts(tag_INDEXINFO& target) {
  std::wstring formula = m_strFormula;
  UpperCaseFormula(formula);
  std::string wizard = m_strParamWizard;
  AppendWizardLines(wizard, target);
  std::string formulaText = WideToGbk(formula);
  // Each text keeps its length in 16 bits: refuse before anything changes.
  const struct {
    const wchar_t* what;
    const std::string& text;
  } texts[] = {{L"公式", formulaText}, {L"公式说明", m_strComment}, {L"参数精灵", wizard}};
  for (const auto& text : texts) {
    if (text.text.size() > kMaxTextLength) {
      AppMessageBox(CheckFieldLength(text.what, GbkToWideStd(text.text), kMaxTextLength));
      return false;
    }
  }

  m_strFormula = std::move(formula);
  m_strParamWizard = std::move(wizard);
  FillBoundsAndRefLines(target, Fields());
  m_formulaText = std::move(formulaText);
  m_wizardText = m_strParamWizard;
  m_commentText = m_strComment;
  target.formula = m_formulaText.c_str();
  target.formulaLength = static_cast<uint16_t>(m_formulaText.size());
  target.wizard = m_wizardText.c_str();
  target.wizardLength = static_cast<uint16_t>(m_wizardText.size());
  target.comment = m_commentText.c_str();
  target.commentLength = static_cast<uint16_t>(m_commentText.size());
  target.editorWord = 0;
  SetField(target.editorText, m_strReserved);
  return true;
}

void CIndexEditDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (m_strName.empty()) {
    AppMessageBox(L"请输入公式名称！");
    SetFocus(Item(kNameEdit));
    return;
  }
  if (m_strName.size() > kNameChars || m_strDescription.size() > kDescriptionChars) return;
  if (const int bad = CheckFormulaName(m_strName); bad >= 0) {
    AppMessageBox(kBadName);
    ShowNameError(kNameEdit, bad);
    return;
  }
  if (!CheckFieldLengths(m_strName)) return;

  const TestResult test = RunTest();
  if (test == TestResult::kStopped || !ConfirmTest(test, kAskFailed)) return;

  if ((m_IndexInfo.flags & kFlagSystem) && !m_store.SysEditMode() &&
      AskOwned(Handle(), kAskSaveSystemAs, L"提示", MB_YESNO | MB_ICONINFORMATION) == IDYES) {
    // Without the copy the user asked for, the editor stays open.
    if (!OnSaveAs()) return;
  }

  FillPassword(m_IndexInfo, Fields());
  const tag_INDEXINFO* const other = m_store.FindIndexByName(WideToGbk(m_strName));
  if (other && (m_bNewIndex || other != m_pIndexInfo)) {
    AppMessageBox(m_strName + kExists);
    return;
  }
  FillNames(m_IndexInfo, Fields());
  if (!FillTexts(m_IndexInfo)) return;

  const StoreResult stored =
      StoreIndex(m_store, m_IndexInfo, m_bNewIndex ? 0 : m_pIndexInfo->number);
  if (!stored.record) {
    AppMessageBox(L"指标公式保存失败!");
    return;
  }
  if (!m_bNewIndex) m_pIndexInfo = stored.record;
  EndDialog(IDOK);
}

bool CIndexEditDlg::OnSaveAs() {
  CIndexCopyNameDlg names(m_store, Handle());
  if (names.DoModal() != IDOK) return false;
  const std::wstring name = names.Name();
  if (m_store.FindIndexByName(WideToGbk(name))) {
    AppMessageBox(name + kExists);
    return false;
  }
  if (!UpdateData(true) || !CheckFieldLengths(name)) return false;

  const TestResult test = RunTest();
  if (test == TestResult::kStopped || !ConfirmTest(test, kAskSaveAsFailed)) return false;

  tag_INDEXINFO copy = m_IndexInfo;
  copy.flags &= ~kFlagSystem;
  EditorFields fields = Fields();
  fields.name = name;
  FillPassword(copy, fields);
  FillNames(copy, fields);
  if (!FillTexts(copy)) return false;

  const StoreResult stored = StoreIndex(m_store, copy, 0);
  AppMessageBox(stored.record && stored.saved ? L"指标公式另存成功!" : L"指标公式另存失败!");
  if (!stored.record) return false;

  tag_INDEXINFO* const record = stored.record;
  SetIndexInfo(record->type, record, m_bEncrypt, WideToGbk(m_strPassword));
  m_strName = WideOf(record->name);
  UpdateData(false);
  m_editFormula.ColorizeAll();
  return true;
}

void CIndexEditDlg::OnRefFormula() {
  if (!CheckParamTable()) return;
  CIndexSelDlg picker(m_store, Handle());
  if (picker.DoModal() != IDOK) return;
  UpdateData(true);
  const tag_INDEXINFO* const referenced = picker.GetSelIndex();
  if (!referenced) return;
  if ((referenced->flags & kFlagProtected) && !m_store.SysEditMode()) {
    AppMessageBox(L"不能引用系统保护指标！");
    return;
  }
  if (!AskFormulaPassword(Handle(), *referenced)) return;

  // A parameter new to the formula starts from its default in every period once it is stored.
  const bool merged =
      MergeReferencedParams(m_IndexInfo, *referenced, [this](const std::string& name) {
        const std::wstring question = Format(
            L"引用公式参数与当前参数 %ls 同名，是否覆盖当前同名参数？", GbkToWide(name).c_str());
        return AskOwned(Handle(), question, L"提示", MB_YESNO | MB_ICONINFORMATION) == IDYES;
      });
  if (!merged) return;

  m_strFormula = JoinTexts(m_strFormula, WideOf(referenced->formula));
  m_strParamWizard = WideToGbk(JoinTexts(GbkToWide(m_strParamWizard), WideOf(referenced->wizard)));
  m_strComment = WideToGbk(JoinTexts(GbkToWide(m_strComment), WideOf(referenced->comment)));
  UpdateData(false);
  FillParamTable();
  m_editFormula.ColorizeAll();
}

void CIndexEditDlg::OnInsertColor() {
  static COLORREF customColors[16] = {};
  CHOOSECOLORW choice = {};
  choice.lStructSize = sizeof choice;
  choice.hwndOwner = Handle();
  choice.rgbResult = RGB(0, 0, 0);
  choice.lpCustColors = customColors;
  if (!ChooseColorW(&choice)) return;
  const COLORREF color = choice.rgbResult;
  // The language reads the literal as blue, green, red.
  m_editFormula.InsertText(
      Format(L"COLOR%02X%02X%02X", GetBValue(color), GetGValue(color), GetRValue(color)));
  SetFocus(m_editFormula.Handle());
  m_editFormula.RefreshColors();
}

void CIndexEditDlg::OnInsertFunc() {
  CIndexFuncDlg picker(Handle());
  if (picker.DoModal() != IDOK) return;
  UpdateData(true);
  m_editFormula.InsertText(picker.Result());
  SetFocus(m_editFormula.Handle());
  m_editFormula.RefreshColors();
}

}  // namespace tovmir::ui
