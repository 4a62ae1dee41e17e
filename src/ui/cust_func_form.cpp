/*
 * Moves a user function between the store, the page's fields and the formula compiler. Typing in
 * the header parses it at once for the name and the parameter count, while saving first runs the
 * full test: the fields go into the members, the function is compiled, and the result fills
 * m_funcInfo. Only then are the remaining texts added and the record handed to the store under its
 * write lock. Colouring works apart from this, on the editors' current texts. The dialog at the
 * end holds one such page, creates and fills it on opening, and closes by the outcome of its save.
 */
#include "ui/cust_func_form.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/read_write_lock.h"
#include "store/global_manage.h"
#include "ui/controls/undo_ring.h"
#include "ui/cust_func_rules.h"
#include "ui/framework/app.h"
#include "ui/index_func_dlg.h"

namespace tovmir::ui {
namespace {

enum Control : int {
  kInsertButton = 173,
  kTestButton = 175,
  kHeaderEdit = 220,
  kNameEdit = 5052,
  kCountEdit = 5054,
  kBriefEdit = 5072,
  kUsageEdit = 5073,
  kBodyEdit = 5076,
  kBodyGroup = 5093,
  kEndLabel = 5094,
};

// Where the page stands in the dialog, and how far its buttons are from the client's edges.
constexpr int kPageLeft = 1;
constexpr int kPageTop = 1;
constexpr int kPageWidthLess = 4;
constexpr int kPageHeightLess = 40;
constexpr int kButtonsUp = 32;
constexpr int kSaveRightLess = 35;  // with the widths of both buttons
constexpr int kCancelRightLess = 15;

// An empty text counts as blank too, since the search then finds nothing.
bool IsBlank(const std::wstring& text) { return text.find_first_not_of(L" \t\r\n") == text.npos; }

// Focuses the editor with its caret at the position.
void PutCaret(CQXRichEdit& edit, int position) {
  SetFocus(edit.Handle());
  edit.SetSelection(position, position);
  edit.Send(EM_SCROLLCARET);
}

}  // namespace

CCustFuncForm::CCustFuncForm(QXGlobalManage& store, HWND parent)
    : Dialog(kTemplate, parent), m_store(store) {}

// Runs in both directions: when saving, the controls fill the members, otherwise the members fill
// the controls. That is why `count` is set before its exchange and read back after it.
void CCustFuncForm::DoDataExchange(DataExchange& exchange) {
  exchange.Control(kBodyEdit, m_bodyEdit);
  exchange.Control(kHeaderEdit, m_headerEdit);
  exchange.Text(kUsageEdit, m_strUsage, kUsageChars);
  exchange.Text(kBriefEdit, m_strBrief, kBriefChars);
  exchange.Text(kBodyEdit, m_strBody);
  exchange.Text(kHeaderEdit, m_strHeader);
  exchange.Text(kNameEdit, m_strName);
  std::wstring count = std::to_wstring(m_nParamCount);
  exchange.Text(kCountEdit, count);
  if (exchange.Saving()) {
    // The rich edit may give its line breaks as lone carriage returns.
    m_strBody = WithCrLf(FlattenLineBreaks(m_strBody));
    // _wtoi gives 0 for an empty field or one that doesn't start with a number.
    m_nParamCount = _wtoi(count.c_str());
  }
}

bool CCustFuncForm::OnInitDialog() {
  Dialog::OnInitDialog();
  m_headerEdit.ShowLineNumber(false);
  m_bodyEdit.ShowLineNumber(true);
  m_headerEdit.SetTabInsertion(false);
  m_bodyEdit.SetTabInsertion(false);
  // The editors' own colouring would see each text alone.
  m_headerEdit.SetColorizer([this] { ColorHeader(); });
  m_bodyEdit.SetColorizer([this] { ColorBody(); });

  RECT client = {};
  GetClientRect(Handle(), &client);
  const RECT group = ChildRect(Handle(), Item(kBodyGroup));
  const RECT body = ChildRect(Handle(), m_bodyEdit.Handle());
  const RECT end = ChildRect(Handle(), Item(kEndLabel));
  // Each distance is the client's edge less the control's. In a client 600 wide, a group box
  // ending at 590 gives 10, and at a width of 800 OnSize makes it end at 790.
  m_groupRight = client.right - group.right;
  m_groupBottom = client.bottom - group.bottom;
  m_bodyRight = client.right - body.right;
  m_bodyBottom = client.bottom - body.bottom;
  m_endLeft = end.left;
  m_endBottom = client.bottom - end.top;
  // Set only once all distances are known. A WM_SIZE that comes earlier is ignored by OnSize,
  // which would otherwise stretch the controls by distances of zero.
  m_hasLayout = true;
  // LoadFunction may have run before the page had a window. It then left the colouring undone, and
  // this makes up for it.
  if (!m_strHeader.empty() || !m_strBody.empty()) {
    ColorHeader();
    ColorBody();
  }
  // A page takes no focus: the dialog around it decides.
  return false;
}

bool CCustFuncForm::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case kInsertButton:
        OnInsertFunc();
        return true;
      case kTestButton:
        OnTestFunc();
        return true;
      default:
        break;
    }
  }
  return Dialog::OnCommand(wParam, lParam);
}

LRESULT CCustFuncForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) OnSize(LOWORD(lParam), HIWORD(lParam));
  return Dialog::WindowProc(message, wParam, lParam);
}

void CCustFuncForm::OnSize(int width, int height) {
  if (!m_hasLayout) return;
  const auto stretch = [&](HWND item, int right, int bottom) {
    const RECT rect = ChildRect(Handle(), item);
    // Only the size changes, as SWP_NOMOVE keeps the upper left corner. The new width is the
    // wanted right edge less the present left one.
    SetWindowPos(item, nullptr, 0, 0, width - right - rect.left, height - bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  stretch(Item(kBodyGroup), m_groupRight, m_groupBottom);
  stretch(m_bodyEdit.Handle(), m_bodyRight, m_bodyBottom);
  // The label is moved, not stretched. With its top at 370 in a client 400 high the distance is
  // 30, so at a height of 500 the top goes to 470.
  SetWindowPos(Item(kEndLabel), nullptr, m_endLeft, height - m_endBottom, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A group box leaves its old frame behind, and the page's background covers what lies in it.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool CCustFuncForm::PreTranslateMessage(MSG& message) {
  const HWND header = m_headerEdit.Handle();
  const HWND body = m_bodyEdit.Handle();
  // Messages can pass through here before the editors have their windows.
  if (!body || !message.hwnd) return false;
  if (message.hwnd == body && message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
    m_bodyEdit.RefreshColors();
    // True ends the key here, so it neither reaches the editor nor moves the focus to the next
    // control.
    return true;
  }
  // The editors colour themselves at each character (see SetColorizer); the header is also read.
  if (message.message != WM_CHAR || message.hwnd != header) return false;

  // The check reads what the character made of the text.
  PassOn(message);
  CheckHeader();
  // PassOn has already delivered the character. With false, the message loop would deliver it a
  // second time.
  return true;
}

void CCustFuncForm::PassOn(MSG& message) const {
  // Starts above the page: offered to the page itself, the message would come back into
  // PreTranslateMessage without end.
  for (HWND window = GetParent(Handle()); window; window = GetAncestor(window, GA_PARENT)) {
    if (Window* object = FromHandle(window); object && object->PreTranslateMessage(message)) {
      return;
    }
    // The first window that is no child is still asked, and is the last one.
    if (!(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) break;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void CCustFuncForm::CheckHeader() {
  // The header alone: the other fields are checked when the function is tested.
  m_strHeader = m_headerEdit.Text();
  CFormular formula(nullptr, HeaderText(m_strHeader).c_str());
  // When the text can't even be split into words, the name and count shown last stay. When it can,
  // but is no declaration, both are emptied below. A header such as MYF(A, ARRAY B) shows MYF and
  // 2.
  if (!formula.Lex()) return;
  if (const qxfunction* function = formula.ParseFunctionDecl()) {
    m_strName = GbkToWideStd(function->m_name);
    m_nParamCount = static_cast<int>(function->m_params.size());
  } else {
    m_strName.clear();
    m_nParamCount = 0;
  }
  ShowNameAndCount();
}

void CCustFuncForm::ColorHeader() {
  CFormular header(nullptr, HeaderText(m_headerEdit.Text()).c_str());
  if (!header.Lex()) return;
  // The parse is run for what it leaves in `header`, which the colouring then asks about each
  // word. Its result isn't needed, so a half-typed header is coloured too.
  header.ParseFunctionDecl();
  ColorizeSyntax(m_headerEdit, header, kHeaderStart);
}

void CCustFuncForm::ColorBody() {
  // Without carriage returns, as the editor counts its colours.
  const FunctionText text = WholeText(m_headerEdit.Text(), m_bodyEdit.Text());
  CFormular formula(nullptr, text.gbk.c_str());
  formula.ParseQuiet();
  ColorizeSyntax(m_bodyEdit, formula, text.bodyStart);
}

void CCustFuncForm::ColorizeSyntax(CSyntaxEditCtrl& edit, const CFormular& formula, int place) {
  // `formula` must have been built from the text that stands in the editor now, or its word
  // positions and the bytes counted here would drift apart.
  const std::string text = WideToGbkStd(edit.Text());
  for (const ColorSpan& span : SyntaxColors(text, formula, place, edit.DefaultTextColor())) {
    edit.SetColor(span.from, span.to, span.color);
  }
  InvalidateRect(edit.Handle(), nullptr, TRUE);
}

void CCustFuncForm::ShowNameAndCount() const {
  SetItemText(kNameEdit, m_strName);
  SetItemText(kCountEdit, std::to_wstring(m_nParamCount));
}

int CCustFuncForm::Tell(const std::wstring& text, const wchar_t* title, UINT type) const {
  return AskOwned(Handle(), text, title, type);
}

void CCustFuncForm::OnInsertFunc() {
  CIndexFuncDlg picker(Handle());
  if (picker.DoModal() != IDOK) return;
  m_bodyEdit.InsertText(picker.Result());
  SetFocus(m_bodyEdit.Handle());
  ColorBody();
}

bool CCustFuncForm::OnTestFunc() {
  m_bTested = 0;
  if (!UpdateData(true)) return false;
  m_bTested = 1;
  // From here on each refusal leaves through this, so after the method returns m_bTested is 1 only
  // if the test ran to its end.
  const auto failed = [this] {
    m_bTested = 0;
    return false;
  };

  if (IsBlank(m_strHeader)) {
    Tell(L"函数名为空,请填写函数名", L"提示");
    return failed();
  }

  CFormular declaration(nullptr, HeaderText(m_strHeader).c_str());
  // Null stands for a failure of either step, and m_error is read for both.
  const qxfunction* function = declaration.Lex() ? declaration.ParseFunctionDecl() : nullptr;
  if (!function) {
    Tell(GbkToWideStd(declaration.m_error.text), L"错误");
    const int bytes = declaration.m_error.pos - 1 - kHeaderStart;
    PutCaret(m_headerEdit, CharPosition(WideToGbkStd(m_strHeader), bytes));
    return failed();
  }
  m_strName = GbkToWideStd(function->m_name);
  m_nParamCount = static_cast<int>(function->m_params.size());
  ShowNameAndCount();
  ColorizeSyntax(m_headerEdit, declaration, kHeaderStart);

  // Has to be refused here, since FillCompiled keeps the first kMaxAddedFunctionArgs parameters
  // and drops the rest without a word.
  if (function->m_params.size() > kMaxAddedFunctionArgs) {
    Tell(L"函数参数超过最大限制16个", L"错误");
    return failed();
  }
  if (const std::wstring refusal = CheckHeaderNames(*function); !refusal.empty()) {
    Tell(refusal, L"错误");
    SetFocus(m_headerEdit.Handle());
    return failed();
  }

  // An indicator whose record knows nothing but its text.
  const FunctionText text = TestText(m_strHeader, m_strBody);
  // The record holds plain pointers into `names` and `text`, so both must live until the
  // compilation is over.
  std::vector<OutputName> names(kMaxOutputs);
  tag_INDEXINFO rec = {};
  rec.formula = text.gbk.c_str();
  // The field has 16 bits: without the limit, a length of 65540 would be stored as 4.
  rec.formulaLength = static_cast<uint16_t>(std::min<size_t>(text.gbk.size(), UINT16_MAX));
  rec.outputNames = names.data();
  CFormular formula(&rec, text.gbk.c_str());
  if (!formula.Compile()) {
    Tell(GbkToWideStd(formula.m_error.text), L"错误");
    // The error's position counts from one, over the whole text. For the header F(A) the body
    // starts at byte 15, behind "FUNCTION F(A)" and its line break, so position 18 is byte 2 of
    // the body.
    const int bytes = formula.m_error.pos - 1 - text.bodyStart;
    PutCaret(m_bodyEdit, CharPosition(std::string_view(text.gbk).substr(text.bodyStart), bytes));
    return failed();
  }
  // `function` was parsed from the header alone, so the compiled function, which has seen the
  // body, is preferred; the other serves when it can't be found.
  const qxfunction* compiled = formula.FindLocalFunction(function->m_name);
  FillCompiled(m_funcInfo, compiled ? *compiled : *function);
  Tell(L"测试通过", L"成功");
  return true;
}

SaveOutcome CCustFuncForm::SaveCustFunc() {
  if (!OnTestFunc()) return SaveOutcome::kRefused;
  // The name comes from the record the test has just filled, not from the name field.
  const std::string name(FieldText(m_funcInfo.name));
  if (m_store.IsCustFuncExist(name)) {
    const std::wstring question =
        Format(L"自定义函数 CUSTOMED@%ls 已存在，是否更新!", GbkToWideStd(name).c_str());
    if (Tell(question, L"提示", MB_YESNO) != IDYES) return SaveOutcome::kRefused;
  }

  std::string body = WideToGbkStd(m_strBody);
  // In GBK bytes, not characters, and taken before std::move below gives the text away.
  m_funcInfo.bodyLength = static_cast<uint32_t>(body.size());
  FillTexts(m_funcInfo, m_strBrief, m_strUsage);
  bool added = false;
  {
    // The lock covers the change of the table alone. The block ends before the message box, which
    // would otherwise hold up every user of the lock until it is answered.
    const WriteGuard guard(m_store.Lock());
    added = m_store.AddCustFunction(m_funcInfo, std::move(body));
  }
  if (!added) {
    Tell(Format(L"自定义函数超过最大限制%d个", static_cast<int>(kMaxAddedFunctions)), L"错误");
    return SaveOutcome::kRefused;
  }
  // By now the function is in the table even if the writing fails, which is what sets kNotSaved
  // apart from kRefused.
  return m_store.SaveCustFunctions() ? SaveOutcome::kSaved : SaveOutcome::kNotSaved;
}

void CCustFuncForm::ClearFields() {
  m_strHeader.clear();
  m_strBody.clear();
  m_strName.clear();
  m_strBrief.clear();
  m_strUsage.clear();
  m_nParamCount = 0;
  m_funcInfo = {};
  m_bTested = 0;
  // Without a window only the members are emptied.
  if (Handle()) UpdateData(false);
}

void CCustFuncForm::LoadFunction(const qxcustfuncinfo& info, const std::string& body) {
  m_strBrief = GbkToWideStd(FieldText(info.brief));
  m_strUsage = GbkToWideStd(FieldText(info.usage));
  m_strBody = WithCrLf(FlattenLineBreaks(GbkToWideStd(body)));
  m_strName = GbkToWideStd(FieldText(info.name));
  m_nParamCount = static_cast<int>(info.paramCount);
  m_strHeader = RebuildHeader(info);
  m_funcInfo = info;
  // The slots belong to the stored record. FillCompiled doesn't touch them, so they would
  // otherwise travel with the copy into the next save.
  m_funcInfo.bodySlot = m_funcInfo.functionSlot = m_funcInfo.formulaSlot = 0;
  m_bTested = 0;
  if (!Handle()) return;
  UpdateData(false);
  ColorHeader();
  ColorBody();
}

// The page gets no parent here, as the dialog has no window yet; OnInitDialog passes it to Create.
CCustFuncDlg::CCustFuncDlg(QXGlobalManage& store, size_t slot, HWND parent)
    : Dialog(kTemplate, parent), m_store(store), m_slot(slot), m_form(store, nullptr) {}

bool CCustFuncDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (!m_form.Create(Handle())) {
    EndDialog(-1);
    return false;
  }
  RECT client = {};
  GetClientRect(Handle(), &client);
  // A WM_SIZE that came before the page was created did nothing, so the layout is done now.
  OnSize(client.right, client.bottom);

  const std::vector<CustFunction>& functions = m_store.CustFunctions();
  // A slot beyond the table or a deleted function leaves the page empty.
  if (m_slot < functions.size() && !functions[m_slot].IsDeleted()) {
    m_form.LoadFunction(functions[m_slot].info, functions[m_slot].body);
  }
  ShowWindow(m_form.Handle(), SW_SHOW);
  return true;
}

void CCustFuncDlg::OnOK() {
  switch (m_form.SaveCustFunc()) {
    case SaveOutcome::kSaved:
      EndDialog(IDOK);
      break;
    case SaveOutcome::kNotSaved:
      // As the function manager says it; what was typed stays, to be saved again.
      AskOwned(Handle(), L"保存失败！", L"提示", MB_OK);
      break;
    case SaveOutcome::kRefused:
      break;
  }
}

LRESULT CCustFuncDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) OnSize(LOWORD(lParam), HIWORD(lParam));
  return Dialog::WindowProc(message, wParam, lParam);
}

void CCustFuncDlg::OnSize(int width, int height) {
  if (!m_form.Handle()) return;
  SetWindowPos(m_form.Handle(), nullptr, kPageLeft, kPageTop, width - kPageWidthLess,
               height - kPageHeightLess, SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT save = ChildRect(Handle(), Item(IDOK));
  const RECT cancel = ChildRect(Handle(), Item(IDCANCEL));
  const int saveWidth = save.right - save.left;
  const int cancelWidth = cancel.right - cancel.left;
  const int top = height - kButtonsUp;
  const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  // With a width of 500 and both buttons 75 wide, the save button goes from 315 to 390 and the
  // cancel button from 410 to 485: 20 pixels between them, 15 to the edge.
  SetWindowPos(Item(IDOK), nullptr, width - saveWidth - cancelWidth - kSaveRightLess, top, 0, 0,
               flags);
  SetWindowPos(Item(IDCANCEL), nullptr, width - cancelWidth - kCancelRightLess, top, 0, 0, flags);
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace tovmir::ui
