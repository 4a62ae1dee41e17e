#include "ui/desc_form_dlg.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "engine/read_write_lock.h"
#include "engine/text.h"
#include "platform/platform.h"
#include "store/global_manage.h"
#include "ui/editor_rules.h"
#include "ui/framework/app.h"

namespace tovmir::ui {
namespace {

// The edits of the 16 parameters in order, and their arrows.
constexpr std::array<int, kMaxParams> kEditIds = {155, 216, 217, 218, 219, 220, 221, 222,
                                                  223, 224, 157, 158, 159, 160, 178, 230};
constexpr int kFirstSpinId = 5015;
constexpr int SpinId(int param) { return kFirstSpinId + param; }

int ParamOfEdit(int id) {
  const auto found = std::ranges::find(kEditIds, id);
  return found == kEditIds.end() ? -1 : static_cast<int>(found - kEditIds.begin());
}

constexpr int kDecimals = 4;
// An edit is wider than its share of the text by this much, and spans one cell more.
constexpr int kEditMargin = 10;
// Rows of text are this much further apart than a character is high; the text starts this far
// down, and an edit this far above its row's text and this much higher than a character.
constexpr int kRowGap = 8;
constexpr int kTextTop = 8;
constexpr int kEditTop = 6;
constexpr int kEditExtraHeight = 4;
constexpr int kTextLeft = 1;
constexpr int kEditLeft = 2;
// The scroll bar's line and page, as parts of the whole height.
constexpr int kLinesPerHeight = 100;
constexpr int kPagesPerHeight = 10;

constexpr wchar_t kFontName[] = L"宋体";
constexpr int kFontHeight = 12;
constexpr wchar_t kNoParams[] = L"本指标无参数需要设置";
// A slot's text keeps its NUL within the 32 bytes that a definition's default text has.
constexpr size_t kTextBytes = sizeof(tag_INDEXPARAM::defaultText) - 1;

int WidthOf(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect.right - rect.left;
}

std::wstring NumberText(double value) { return GbkToWideStd(FormatNumber(value, kDecimals)); }

}  // namespace

CDescFormDlg::CDescFormDlg(QXGlobalManage& store)
    : Dialog(kTemplate, nullptr),
      m_store(store),
      m_font(CreateFontW(kFontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, kFontName)) {}

CDescFormDlg::~CDescFormDlg() { RestoreIndex(); }

int CDescFormDlg::ParamCount() const {
  return m_rec ? std::min<int>(m_rec->paramCount, kMaxParams) : 0;
}

void CDescFormDlg::SetIndex(const RECT& rect, tag_INDEXINFO* rec) {
  m_rect = m_firstRect = rect;
  m_rec = rec;
  if (!rec || !rec->paraSet) return;
  // Taken while no calculation writes into the record, so that Cancel restores it exactly.
  const WriteGuard guard(m_store.Lock());
  std::memcpy(&m_saved, rec, sizeof m_saved);
  std::memcpy(&m_values, rec->paraSet, sizeof m_values);
  rec->paraSet = &m_values;
  m_redirected = true;
}

// The dialog around the page puts the focus where it belongs.
bool CDescFormDlg::OnInitDialog() { return false; }

void CDescFormDlg::HideParamCtrls() {
  for (int param = 0; param < kMaxParams; ++param) {
    ShowItem(kEditIds[param], false);
    ShowItem(SpinId(param), false);
  }
}

void CDescFormDlg::ShowValue(int param, const std::wstring& text) {
  // Filling an edit is no change of the user's: the slot keeps its exact value.
  m_filling = true;
  SetItemText(kEditIds[param], text);
  m_filling = false;
  m_edited[param] = false;
}

void CDescFormDlg::UpdateParamValues(int period, bool reset) {
  m_period = period;
  ScrollTo(0);
  if (m_editWidth < 0) m_editWidth = WidthOf(Item(kEditIds[0])) + kEditMargin;
  {
    const WindowDC dc(Handle());
    LayOut(dc.Get());
  }
  UpdateWindow(Handle());
  if (!m_rec || !m_rec->wizard || m_rec->wizardLength == 0) return;

  const int spinWidth = WidthOf(Item(SpinId(0)));
  for (int param = 0; param < ParamCount(); ++param) {
    const tag_INDEXPARAM& definition = m_rec->params[param];
    if (definition.type != kParamNumber && definition.type != kParamText) continue;
    tag_PARAVALUE& slot = m_values.slots[param][period];
    const MarkCell cell = m_layout.marks[param];
    const int left = std::max(cell.column * m_cellWidth + kEditLeft, 0);
    const int top = cell.row * (m_cellHeight + kRowGap) + kEditTop;
    const int height = m_cellHeight + kEditExtraHeight;
    int width = m_editWidth - spinWidth;
    if (reset) {
      const WriteGuard guard(m_store.Lock());
      slot.useDefault = 1;
    }
    HWND spin = Item(SpinId(param));
    if (definition.type == kParamText) {
      ShowValue(param, GbkToWideStd(slot.useDefault ? FieldText(definition.defaultText)
                                                    : FieldText(slot.text)));
      width += spinWidth;
      ShowWindow(spin, SW_HIDE);
    } else {
      if (slot.useDefault) {
        const WriteGuard guard(m_store.Lock());
        slot.number = definition.number.defaultValue;
      }
      ShowValue(param, NumberText(slot.number));
      SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Item(kEditIds[param])), 0);
      SetWindowPos(spin, nullptr, left + width, top, spinWidth, height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    SetWindowPos(Item(kEditIds[param]), nullptr, left, top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  InvalidateRect(Handle(), nullptr, TRUE);
}

void CDescFormDlg::LayOut(HDC dc) {
  const Selection font(dc, m_font.get());
  SIZE cell = {};
  GetTextExtentPoint32W(dc, L"X", 1, &cell);
  m_cellWidth = std::max<int>(cell.cx, 1);
  m_cellHeight = std::max<int>(cell.cy, 1);

  m_layout = {};
  int height = 0;
  if (m_rec && m_rec->paramCount > 0) {
    const int width = m_firstRect.right - m_firstRect.left - GetSystemMetrics(SM_CXVSCROLL);
    const int editCells = std::max(m_editWidth, 0) / m_cellWidth + 1;
    m_layout = LayOutWizard(RecordText(m_rec->wizard, m_rec->wizardLength), width / m_cellWidth,
                            editCells);
    height = (m_cellHeight + kRowGap) * (static_cast<int>(m_layout.rows.size()) + 1);
  }
  if (height == m_scrollHeight) return;
  m_scrollHeight = height;
  RECT client = {};
  GetClientRect(Handle(), &client);
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = std::max(height - 1, 0);
  info.nPage = static_cast<UINT>(client.bottom);
  SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

void CDescFormDlg::OnPaint() {
  const PaintDC paint(Handle());
  const HDC dc = paint.Get();
  LayOut(dc);
  if (!m_rec) {
    RECT client = {};
    GetClientRect(Handle(), &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    return;
  }
  const Selection font(dc, m_font.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  if (m_rec->paramCount == 0) {
    TextOutW(dc, kTextLeft, kTextTop, kNoParams, static_cast<int>(std::size(kNoParams) - 1));
    return;
  }
  const int rowHeight = m_cellHeight + kRowGap;
  const int originTop = m_rect.top - m_firstRect.top;
  for (size_t row = 0; row < m_layout.rows.size(); ++row) {
    const std::string& bytes = m_layout.rows[row];
    // Each character keeps the cells its bytes take, so that the text and the edits agree
    // whatever the font's own widths.
    std::wstring text;
    std::vector<INT> advances;
    for (size_t pos = 0; pos < bytes.size();) {
      const size_t length = CharLength(bytes, pos);
      const std::wstring character = GbkToWideStd(std::string_view(bytes).substr(pos, length));
      for (size_t unit = 0; unit < character.size(); ++unit) {
        text += character[unit];
        advances.push_back(unit + 1 == character.size() ? static_cast<INT>(length) * m_cellWidth
                                                        : 0);
      }
      pos += length;
    }
    const int y = originTop + kTextTop + rowHeight * static_cast<int>(row);
    ExtTextOutW(dc, kTextLeft, y, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()),
                advances.data());
  }
}

int CDescFormDlg::ScrollLimit() const {
  RECT client = {};
  GetClientRect(Handle(), &client);
  return std::max(m_scrollHeight - static_cast<int>(client.bottom), 0);
}

void CDescFormDlg::ScrollTo(int position) {
  position = std::clamp(position, 0, ScrollLimit());
  const int moved = position - m_scroll;
  m_scroll = position;
  m_rect.top = m_firstRect.top - position;
  m_rect.bottom = m_firstRect.bottom - position;
  SetScrollPos(Handle(), SB_VERT, position, TRUE);
  if (moved == 0) return;
  // The edits move with the text.
  ScrollWindowEx(Handle(), 0, -moved, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  UpdateWindow(Handle());
}

void CDescFormDlg::OnVScroll(int code) {
  const int line = std::max(m_scrollHeight / kLinesPerHeight, 1);
  const int page = std::max(m_scrollHeight / kPagesPerHeight, 1);
  const int limit = ScrollLimit();
  switch (code) {
    case SB_LINEUP:
      if (m_scroll > 0) ScrollTo(m_scroll - line);
      break;
    case SB_LINEDOWN:
      if (m_scroll < limit) ScrollTo(m_scroll + line);
      break;
    case SB_PAGEUP:
      ScrollTo(m_scroll - page);
      break;
    case SB_PAGEDOWN:
      ScrollTo(m_scroll + page);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info = {};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(Handle(), SB_VERT, &info);
      ScrollTo(info.nTrackPos);
      break;
    }
    case SB_TOP:
      ScrollTo(0);
      break;
    case SB_BOTTOM:
      ScrollTo(limit);
      break;
    default:
      break;
  }
}

void CDescFormDlg::OnDeltaposSpin(int param, const NMUPDOWN& change) {
  m_focused = param;
  if (param >= ParamCount() || m_rec->params[param].type != kParamNumber) return;
  const double value = ReadNumber(ItemText(kEditIds[param]));
  const double next = StepValue(value, change.iDelta, m_rec->params[param].number);
  // The new text is the user's change: the edit's handler stores it.
  SetItemText(kEditIds[param], NumberText(next));
}

void CDescFormDlg::OnSetFocusParam(int param) { m_focused = param; }

void CDescFormDlg::OnChangeParam(int param) {
  if (m_filling) return;
  m_edited[param] = true;
  if (param != m_focused || ItemText(kEditIds[param]).empty()) return;
  StoreParam(param);
}

void CDescFormDlg::OnKillFocusParam() {
  // An edit that only showed its value stores nothing: 1.23456, shown as 1.2346, stays as it was.
  if (m_focused != kNoParam && m_edited[m_focused]) StoreParam(m_focused);
  m_focused = kNoParam;
}

void CDescFormDlg::StoreParam(int param) {
  if (param >= ParamCount()) return;
  const tag_INDEXPARAM& definition = m_rec->params[param];
  const std::wstring shown = ItemText(kEditIds[param]);
  tag_PARAVALUE& slot = m_values.slots[param][m_period];
  if (definition.type == kParamText) {
    const std::string text = CutGbk(shown, kTextBytes);
    const WriteGuard guard(m_store.Lock());
    slot.useDefault = 0;
    std::memset(slot.text, 0, sizeof slot.text);
    std::memcpy(slot.text, text.data(), text.size());
  } else if (definition.type == kParamNumber) {
    const double number = ReadNumber(shown);
    const WriteGuard guard(m_store.Lock());
    slot.useDefault = 0;
    slot.number = number;
  }
}

bool CDescFormDlg::ValuesInRange() const {
  for (int param = 0; param < ParamCount(); ++param) {
    const tag_INDEXPARAM& definition = m_rec->params[param];
    if (definition.type != kParamNumber) continue;
    const tag_PARAVALUE& slot = m_values.slots[param][m_period];
    // A slot that takes the default has the default, whatever it held before.
    const double value = slot.useDefault ? definition.number.defaultValue : slot.number;
    if (value < definition.number.minimum || value > definition.number.maximum) return false;
  }
  return true;
}

bool CDescFormDlg::StillRedirected() {
  m_redirected = false;
  if (m_rec->paraSet != &m_values) return false;
  // Deleted, renamed or given other values meanwhile on another thread: the record keeps what it
  // has now, with the set that its name has now.
  if ((m_rec->flags & kFlagDeleted) || FieldText(m_rec->name) != FieldText(m_saved.name) ||
      m_store.FindParaSet(FieldText(m_rec->name)) != m_saved.paraSet) {
    m_rec->paraSet = m_store.FindParaSet(FieldText(m_rec->name));
    return false;
  }
  return true;
}

void CDescFormDlg::KeepValues(bool allPeriods) {
  if (!m_redirected) return;
  const WriteGuard guard(m_store.Lock());
  if (!StillRedirected()) return;
  if (allPeriods) {
    for (int param = 0; param < ParamCount(); ++param) {
      auto& periods = m_values.slots[param];
      std::ranges::fill(periods, periods[m_period]);
    }
  }
  std::memcpy(m_saved.paraSet, &m_values, sizeof m_values);
  m_rec->paraSet = m_saved.paraSet;
}

void CDescFormDlg::RestoreIndex() {
  if (!m_redirected) return;
  const WriteGuard guard(m_store.Lock());
  if (StillRedirected()) m_store.RestoreIndex(*m_rec, m_saved);
}

bool CDescFormDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int param = ParamOfEdit(LOWORD(wParam));
  if (param < 0) return Dialog::OnCommand(wParam, lParam);
  switch (HIWORD(wParam)) {
    case EN_CHANGE:
      OnChangeParam(param);
      return true;
    case EN_SETFOCUS:
      OnSetFocusParam(param);
      return true;
    case EN_KILLFOCUS:
      OnKillFocusParam();
      return true;
    default:
      return false;
  }
}

bool CDescFormDlg::OnNotify(NMHDR& header, LRESULT& result) {
  const auto param = static_cast<int>(header.idFrom) - kFirstSpinId;
  if (header.code != UDN_DELTAPOS || param < 0 || param >= kMaxParams) return false;
  OnDeltaposSpin(param, reinterpret_cast<const NMUPDOWN&>(header));
  result = 0;
  return true;
}

LRESULT CDescFormDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam));
      return 0;
    case WM_DESTROY:
      // However the dialog ends, the record must not keep reading from a page that is gone.
      RestoreIndex();
      break;
    default:
      break;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

}  // namespace tovmir::ui
