/*
 * Drives a CTableCtrl inside a real dialog that runs modally on a thread of its own, by posting
 * mouse and key messages to it as a user's input would arrive. TableHost fills the table and
 * records what it reports to its parent; TableCtrlTest opens the dialog, waits until posted input
 * has been handled, then compares the edited cell, the stored text and the recorded notices. The
 * record is shared by two threads and guarded by a mutex, while the table object is reached
 * through OnThread. Tests usually start with Open, and TearDown cancels the dialog and joins its
 * thread.
 */
#include "ui/controls/table_ctrl.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ui/dialog_thread.h"
#include "ui/framework/app.h"
#include "ui/framework/dialog.h"
#include "ui/framework/list_view.h"
#include "ui/memory_template.h"
#include "ui/test_dialog.h"

namespace tovmir {
namespace {

using ui::CTableCtrl;

constexpr int kTableId = 5000;
constexpr int kRows = 16;
constexpr int kColumns = 7;
constexpr int kLastRow = kRows - 1;
constexpr int kRowHeight = 20;
constexpr wchar_t kCaption[] = L"表格";
constexpr wchar_t kNumber[] = L"数值型";
constexpr wchar_t kText[] = L"字符串型";

// Row and column both count from 0, so the row numbered 1 on the screen is row 0 here.
struct Cell {
  int row;
  int column;
  bool operator==(const Cell&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Cell's namespace;
// without it a failed comparison would print raw bytes.
void PrintTo(const Cell& cell, std::ostream* out) {
  *out << "(" << cell.row << ", " << cell.column << ")";
}

// What Editing() gives while no editor is open.
constexpr Cell kNoCell = {-1, -1};

// What the table told its parent, in the order it arrived.
struct Seen {
  UINT message;
  // For kTableEditDone the cell, packed as CellWord does it; for WM_COMMAND the notification code
  // in the high word.
  WPARAM wParam;
  // For kTableEditDone what was committed, a text or a choice; for WM_COMMAND the window of the
  // table.
  LPARAM lParam;
};

// A small dialog around one table laid out as the formula editor lays out its parameters: column 0
// numbers the rows, column 2 is chosen from the list, the others are edited in the field; row 1 is
// a text parameter whose last three cells are grey, and row 2, column 3 has a kind the table does
// not know. The table comes from the template, or from Create.
class TableHost : public TestDialog {
 public:
  TableHost(const DLGTEMPLATE* layout, bool fromTemplate)
      : TestDialog(layout, nullptr), m_fromTemplate(fromTemplate) {}

  // Gives a copy made under the lock, so the test can go through it while the dialog's thread adds
  // more.
  std::vector<Seen> Notices() const {
    const std::lock_guard lock(m_mutex);
    return m_seen;
  }
  void Forget() {
    const std::lock_guard lock(m_mutex);
    m_seen.clear();
  }

  // Belongs to the dialog's thread; the tests touch it only inside OnThread.
  CTableCtrl table;

 protected:
  bool OnInitDialog() override {
    if (m_fromTemplate) {
      table.Subclass(Item(kTableId));
    } else {
      RECT area;
      GetClientRect(Handle(), &area);
      // Leaves a strip at the bottom for the button.
      area.bottom -= 30;
      table.Create(WS_BORDER | WS_TABSTOP | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED |
                       LVS_NOSORTHEADER,
                   &area, Handle(), kTableId);
    }
    HWND list = table.Handle();
    ListView_SetExtendedListViewStyle(list, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const struct {
      const wchar_t* title;
      int format;
      int width;
    } columns[kColumns] = {{L"NO", LVCFMT_CENTER, 30},   {L"参数名", LVCFMT_LEFT, 59},
                           {L"类型", LVCFMT_LEFT, 56},   {L"缺省值", LVCFMT_LEFT, 52},
                           {L"最小值", LVCFMT_LEFT, 52}, {L"最大值", LVCFMT_LEFT, 52},
                           {L"步长", LVCFMT_LEFT, 39}};
    for (int i = 0; i < kColumns; ++i) {
      ui::InsertListColumn(list, i, columns[i].title, columns[i].width, columns[i].format);
    }
    // Starts at column 1, since column 0 holds the row number; hence the index column - 1 below.
    // Cells past the end of a short row stay empty: "M" has a name and a type only.
    const std::vector<std::vector<std::wstring>> texts = {
        {L"N", kNumber, L"12", L"1", L"100", L"1"}, {L"S", kText, L"abc"}, {L"M", kNumber}};
    for (int row = 0; row < kRows; ++row) {
      const std::wstring number = std::to_wstring(row + 1);
      LVITEMW item = {};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      item.pszText = const_cast<wchar_t*>(number.c_str());
      SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      for (int column = 1; column < kColumns; ++column) {
        // Column 0 is never given a kind, and the tests rely on it counting as plain.
        table.SetCellType(row, column, column == 2 ? ui::kCellChoice : ui::kCellEdit);
        if (row < static_cast<int>(texts.size()) && column <= static_cast<int>(texts[row].size())) {
          ui::SetListCellText(list, row, column, texts[row][column - 1]);
        }
      }
    }
    // Has to follow the loop above, which made these cells editable.
    for (int column = 4; column < kColumns; ++column) table.SetCellType(1, column, ui::kCellGreyed);
    // The loop has already made this cell editable, so an unknown kind must replace the old one,
    // not be ignored: the cell is expected to read as plain afterwards.
    table.SetCellType(2, 3, static_cast<ui::CellKind>(7));
    // The order matters: the tests expect the number type at index 0 and the text type at index 1.
    for (const wchar_t* entry : {kNumber, kText}) {
      SendMessageW(table.ComboBox(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    return true;
  }

  // Enter can reach the dialog and press its default button, IDOK. Doing nothing here keeps the
  // dialog open until TearDown cancels it.
  void OnOK() override {}

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_MEASUREITEM:
        // A list drawn by its owner with fixed row heights asks its parent for that height; wParam
        // is the control's id.
        if (wParam == kTableId) {
          reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kRowHeight;
          return TRUE;
        }
        break;
      case WM_COMMAND:
        // Other commands, such as those of the button, are left out, because the tests count the
        // notices exactly.
        if (HIWORD(wParam) == CBN_SELENDOK) Record(message, wParam, lParam);
        break;
      case ui::kTableEditDone:
        Record(message, wParam, lParam);
        break;
      default:
        break;
    }
    // Recorded messages go on to the base too. TestDialog runs the work that OnThread sends, so
    // without this call that work would never be done.
    return TestDialog::WindowProc(message, wParam, lParam);
  }

 private:
  void Record(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::lock_guard lock(m_mutex);
    m_seen.push_back({message, wParam, lParam});
  }

  const bool m_fromTemplate;
  mutable std::mutex m_mutex;
  std::vector<Seen> m_seen;
};

// Column in the high word, row in the low one: row 3, column 1 gives 0x10003.
WPARAM CellWord(Cell cell) { return static_cast<WPARAM>(cell.column << 16 | cell.row); }

class TableCtrlTest : public ::testing::Test {
 protected:
  // Builds the layout, then the host on it, then the thread that shows the host, and waits for the
  // window before looking up the controls. Without the template the list is missing from the
  // layout and the host creates it under the same id. A failed ASSERT here leaves only this
  // function, not the test that called it.
  void Open(bool fromTemplate = true) {
    m_layout = std::make_unique<MemoryTemplate>(kCaption, 260, 130);
    if (fromTemplate) {
      m_layout->Add(WC_LISTVIEWW, L"",
                    WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                        LVS_OWNERDRAWFIXED | LVS_NOSORTHEADER,
                    4, 4, 252, 104, kTableId);
    }
    m_layout->Add(L"BUTTON", L"确定", WS_TABSTOP | BS_DEFPUSHBUTTON, 204, 112, 50, 14, IDOK);
    m_host = std::make_unique<TableHost>(m_layout->Get(), fromTemplate);
    m_thread = std::make_unique<DialogThread>(
        [host = m_host.get()] { return static_cast<int>(host->DoModal()); });
    m_dialog = m_thread->WaitForWindow(kCaption);
    ASSERT_TRUE(m_dialog);
    m_table = GetDlgItem(m_dialog, kTableId);
    ASSERT_TRUE(m_table);
    // The field and the list box are children of the table, not of the dialog.
    m_edit = FindWindowExW(m_table, nullptr, L"Edit", nullptr);
    m_combo = FindWindowExW(m_table, nullptr, L"ComboBox", nullptr);
    ASSERT_TRUE(m_edit && m_combo);
  }

  // May run twice: one test calls it between two dialogs, and the framework calls it again at the
  // end, when the empty m_thread skips the closing.
  void TearDown() override {
    if (m_thread) {
      PostMessageW(m_dialog, WM_COMMAND, IDCANCEL, 0);
      EXPECT_EQ(m_thread->Join(), IDCANCEL);
    }
    // Goes against the order of building: the thread uses the host, and the host was given a
    // pointer into the layout.
    m_thread.reset();
    m_host.reset();
    m_layout.reset();
  }

  template <class Work>
  auto OnThread(Work work) {
    // The message is sent, not posted, so the caller waits until the work is done and the work may
    // capture the caller's locals by reference.
    return RunOn(m_dialog, work);
  }

  CTableCtrl& Table() { return m_host->table; }

  Cell Editing() {
    return OnThread([this] {
      // Asked in one piece of work, so that the state, row and column belong to the same moment.
      return Table().IsEditing() ? Cell{Table().EditRow(), Table().EditColumn()} : kNoCell;
    });
  }

  std::wstring TextAt(Cell cell) {
    return OnThread([&] { return ui::ListCellText(m_table, cell.row, cell.column); });
  }

  RECT CellRect(Cell cell) {
    return OnThread([&] {
      RECT rect = {LVIR_BOUNDS, cell.column, 0, 0};  // kind of rectangle, column
      SendMessageW(m_table, LVM_GETSUBITEMRECT, cell.row, reinterpret_cast<LPARAM>(&rect));
      return rect;
    });
  }

  // Every message posted so far has been handled, and so have those that they posted in turn.
  void Settle() {
    m_thread->Flush(m_dialog);
    m_thread->Flush(m_dialog);
  }

  void ClickCell(Cell cell) {
    // A row scrolled out of view would have a rectangle outside the client area, and the click
    // would miss it.
    OnThread([&] { SendMessageW(m_table, LVM_ENSUREVISIBLE, cell.row, FALSE); });
    const RECT rect = CellRect(cell);
    const LPARAM point = MAKELPARAM(rect.left + 10, (rect.top + rect.bottom) / 2);
    PostMessageW(m_table, WM_LBUTTONDOWN, MK_LBUTTON, point);
    // Queued right behind the press without waiting in between: on a press a list-view runs a loop
    // of its own to see whether a drag starts, and the release ends it.
    PostMessageW(m_table, WM_LBUTTONUP, 0, point);
    Settle();
  }

  // Starts editing `cell` with a click and forgets what the table said before.
  void EditCell(Cell cell) {
    ClickCell(cell);
    ASSERT_EQ(Editing(), cell);
    // Clicking may have closed an editor left open by an earlier step, and the notice of that must
    // not count for this one.
    m_host->Forget();
  }

  HWND Focus() { return FocusOf(m_dialog); }

  void Key(UINT key) {
    // The focus is looked up anew for each key, and Settle lets it move first, so a key after Tab
    // goes to the editor that Tab opened.
    PostKey(Focus(), key);
    Settle();
  }

  bool Dropped() { return SendMessageW(m_combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE; }

  std::unique_ptr<MemoryTemplate> m_layout;
  std::unique_ptr<TableHost> m_host;
  std::unique_ptr<DialogThread> m_thread;
  HWND m_dialog = nullptr;
  HWND m_table = nullptr;
  HWND m_edit = nullptr;
  HWND m_combo = nullptr;
};

TEST_F(TableCtrlTest, EnterStoresTheFieldTextAndPostsItsCell) {
  // Both ways of making the table must behave alike from here on.
  for (bool fromTemplate : {true, false}) {
    SCOPED_TRACE(fromTemplate ? "from a template" : "from Create");
    Open(fromTemplate);
    const Cell cell = {3, 1};
    EditCell(cell);
    EXPECT_TRUE(IsWindowVisible(m_edit));
    EXPECT_EQ(Focus(), m_edit);
    Type(m_edit, L"K9");
    Key(VK_RETURN);

    EXPECT_EQ(TextAt(cell), L"K9");
    EXPECT_EQ(Editing(), kNoCell);
    EXPECT_FALSE(IsWindowVisible(m_edit));
    const auto seen = m_host->Notices();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, ui::kTableEditDone);
    EXPECT_EQ(seen[0].wParam, CellWord(cell));
    EXPECT_EQ(seen[0].lParam, ui::kTableTextStored);
    // The next round opens a dialog with the same caption, so this one has to be gone first.
    TearDown();
  }
}

TEST_F(TableCtrlTest, ChoiceIsSentAsCommandBeforeItsNotice) {
  Open();
  const Cell cell = {0, 2};
  EditCell(cell);
  EXPECT_TRUE(IsWindowVisible(m_combo));
  EXPECT_EQ(SendMessageW(m_combo, CB_GETCURSEL, 0, 0), 0);  // the cell's own text
  Key(VK_DOWN);                                             // opens the list and moves on
  EXPECT_TRUE(Dropped());
  EXPECT_EQ(SendMessageW(m_combo, CB_GETCURSEL, 0, 0), 1);
  Key(VK_RETURN);

  EXPECT_EQ(TextAt(cell), kText);
  EXPECT_EQ(Editing(), kNoCell);
  EXPECT_FALSE(IsWindowVisible(m_combo));
  const auto seen = m_host->Notices();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_COMMAND));
  // The low word is 0 and not a control id, and the sender is the table, although the choice was
  // made in its combo box.
  EXPECT_EQ(seen[0].wParam, MAKEWPARAM(0, CBN_SELENDOK));
  EXPECT_EQ(seen[0].lParam, reinterpret_cast<LPARAM>(m_table));
  EXPECT_EQ(seen[1].message, ui::kTableEditDone);
  EXPECT_EQ(seen[1].wParam, CellWord(cell));
  EXPECT_EQ(seen[1].lParam, ui::kTableChoiceMade);
}

TEST_F(TableCtrlTest, EmptyChoiceCellShowsNoEntryAndEnterCommitsNothing) {
  Open();
  // Another row's choice is left in the list.
  EditCell({0, 2});
  Key(VK_DOWN);
  Key(VK_RETURN);
  const Cell cell = {3, 2};
  EditCell(cell);
  // The combo box serves every row. If the entry chosen for row 0 stayed selected, Enter would
  // store it in this empty cell.
  EXPECT_EQ(SendMessageW(m_combo, CB_GETCURSEL, 0, 0), CB_ERR);
  Key(VK_RETURN);
  EXPECT_EQ(TextAt(cell), L"");
  EXPECT_EQ(Editing(), kNoCell);
  EXPECT_TRUE(m_host->Notices().empty());
}

TEST_F(TableCtrlTest, EscClosesTheOpenListFirstAndThenCancels) {
  Open();
  const Cell choice = {0, 2};
  EditCell(choice);
  Key(VK_DOWN);
  ASSERT_TRUE(Dropped());
  // The first Esc only closes the list and leaves the cell in editing; the second ends the
  // editing. Down had moved the selection on to the text type, yet the cell must still hold the
  // number type.
  Key(VK_ESCAPE);
  EXPECT_FALSE(Dropped());
  EXPECT_EQ(Editing(), choice);
  EXPECT_TRUE(IsWindowVisible(m_combo));
  Key(VK_ESCAPE);
  EXPECT_EQ(Editing(), kNoCell);
  EXPECT_FALSE(IsWindowVisible(m_combo));
  EXPECT_EQ(TextAt(choice), kNumber);

  const Cell field = {0, 3};
  EditCell(field);
  Type(m_edit, L"99");
  Key(VK_ESCAPE);
  EXPECT_EQ(Editing(), kNoCell);
  EXPECT_EQ(TextAt(field), L"12");
  Settle();
  EXPECT_TRUE(m_host->Notices().empty());
}

TEST_F(TableCtrlTest, TabGoesToTheNextEditableCell) {
  Open();
  const struct {
    Cell from;
    Cell to;
  } cases[] = {
      {{0, 1}, {0, 2}},                // field to list
      {{0, 2}, {0, 3}},                // list to field
      {{0, 6}, {1, 1}},                // wraps past the row numbers
      {{1, 3}, {2, 1}},                // over the grey cells
      {{2, 2}, {2, 4}},                // over the unknown kind
      {{kLastRow, 6}, {kLastRow, 6}},  // the last cell keeps its editor
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(testing::PrintToString(from));
    EditCell(from);
    Key(VK_TAB);
    EXPECT_EQ(Editing(), to);
    // The field's text was stored on leaving it, also when it was edited again.
    const bool field = from.column != 2;
    const auto seen = m_host->Notices();
    ASSERT_EQ(seen.size(), field ? 1u : 0u);
    if (field) {
      EXPECT_EQ(seen[0].wParam, CellWord(from));
      EXPECT_EQ(seen[0].lParam, ui::kTableTextStored);
    }
  }
  EXPECT_TRUE(IsWindowVisible(m_edit));
}

TEST_F(TableCtrlTest, ArrowsMoveWhereTheFieldLetsThem) {
  Open();
  // Left and right leave a field only when the caret is already at that end and nothing is
  // selected. In "12" the first right arrow puts the caret behind the 2 and the second goes to the
  // next cell. Up and down leave at once, skip cells that cannot be edited and stay put at the
  // edge of the table. The combo box gives up left and right at the first press while its list is
  // closed.
  const struct {
    Cell from;
    std::vector<UINT> keys;
    Cell to;
  } cases[] = {
      // The whole text is selected: the first arrow only ends the selection.
      {{0, 3}, {VK_RIGHT}, {0, 3}},
      {{0, 3}, {VK_RIGHT, VK_RIGHT}, {0, 4}},
      {{1, 1}, {VK_LEFT}, {1, 1}},
      {{1, 1}, {VK_LEFT, VK_LEFT}, {0, 6}},   // back to the end of the row above
      {{3, 3}, {VK_LEFT}, {3, 2}},            // empty: the caret is at the start already
      {{0, 1}, {VK_LEFT, VK_LEFT}, kNoCell},  // stops on the row number
      {{0, 2}, {VK_LEFT}, {0, 1}},
      {{0, 2}, {VK_RIGHT}, {0, 3}},
      {{kLastRow, 6}, {VK_RIGHT}, {kLastRow, 6}},
      {{2, 4}, {VK_UP}, {0, 4}},  // over a grey cell
      {{0, 4}, {VK_DOWN}, {2, 4}},
      {{0, 3}, {VK_UP}, {0, 3}},
      {{0, 2}, {VK_DOWN, VK_UP}, {0, 2}},  // the open list takes the keys
  };
  for (const auto& [from, keys, to] : cases) {
    SCOPED_TRACE(testing::PrintToString(from) + " " + testing::PrintToString(keys));
    EditCell(from);
    for (UINT key : keys) Key(key);
    EXPECT_EQ(Editing(), to);
    // An open list would take the click that starts the next case.
    if (Dropped()) Key(VK_ESCAPE);
  }

  // Without an editor, the right arrow opens the first editable cell of the selected row.
  Key(VK_ESCAPE);
  OnThread([&] {
    // Done on the dialog's thread, because SetFocus works only for windows of the calling thread.
    ListView_SetItemState(m_table, 4, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SetFocus(m_table);
  });
  Key(VK_RIGHT);
  EXPECT_EQ(Editing(), (Cell{4, 1}));
}

TEST_F(TableCtrlTest, KindsOnlyFromOneToFourAndInsideTheTable) {
  Open();
  OnThread([&] {
    // None of these may change a cell. Row 0x10000 cut to 16 bits would be row 0, so it would grey
    // cell (0, 1), which the next check expects to be still editable.
    for (Cell outside :
         {Cell{kRows, 1}, Cell{-1, 1}, Cell{0, kColumns}, Cell{0, -1}, Cell{0x10000, 1}}) {
      Table().SetCellType(outside.row, outside.column, ui::kCellGreyed);
    }
  });
  EXPECT_EQ(OnThread([&] { return Table().GetCellType(0, 1); }), ui::kCellEdit);
  EXPECT_EQ(OnThread([&] { return Table().GetCellType(kRows, 1); }), ui::kCellPlain);
  EXPECT_EQ(OnThread([&] { return Table().GetCellType(0, 0); }), ui::kCellPlain);
  EXPECT_EQ(OnThread([&] { return Table().GetCellType(2, 3); }), ui::kCellPlain);

  // A click on the unknown kind opens nothing; the list selects the row.
  EditCell({0, 3});
  ClickCell({2, 3});
  EXPECT_EQ(Editing(), kNoCell);
  EXPECT_EQ(TextAt({0, 3}), L"12");
  // The search starts at -1, before the first row, so it gives the first selected row.
  EXPECT_EQ(SendMessageW(m_table, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 2);
}

// A click that reaches no cell, beside the columns or below the rows, closes the field as a click
// on another cell would: its text is stored and the parent told.
TEST_F(TableCtrlTest, AClickOutsideTheCellsClosesTheField) {
  Open();
  // Room below the rows.
  OnThread([&] {
    // Deleting row 3 moves the rows after it up, so the same index is deleted until three rows are
    // left.
    while (SendMessageW(m_table, LVM_GETITEMCOUNT, 0, 0) > 3) {
      SendMessageW(m_table, LVM_DELETEITEM, 3, 0);
    }
  });
  const Cell cell = {0, 3};
  const RECT last = CellRect({2, kColumns - 1});
  RECT client = {};
  GetClientRect(m_table, &client);
  const struct {
    int x;
    int y;
  } points[] = {{last.right + 10, (last.top + last.bottom) / 2}, {10, last.bottom + 10}};
  for (const auto& [x, y] : points) {
    SCOPED_TRACE(testing::Message() << x << ", " << y);
    // The two points lie 10 pixels beyond the last column and the last row; the layout must leave
    // room for them, or the click would not reach the table.
    ASSERT_LT(x, client.right);
    ASSERT_LT(y, client.bottom);
    EditCell(cell);
    // The x of the point doubles as the text, so the two rounds store different values. Typing
    // replaces the old text, which is selected when the field opens.
    Type(m_edit, std::to_wstring(x));
    PostMessageW(m_table, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(m_table, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Settle();
    EXPECT_EQ(Editing(), kNoCell);
    EXPECT_FALSE(IsWindowVisible(m_edit));
    EXPECT_EQ(TextAt(cell), std::to_wstring(x));
    const auto seen = m_host->Notices();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, CellWord(cell));
    EXPECT_EQ(seen[0].lParam, ui::kTableTextStored);
  }
}

TEST_F(TableCtrlTest, ColumnsAreAtLeastThirtyPixelsWide) {
  Open();
  const int column = 6;
  // Each case starts from the width left by the one before. A request under 30 is refused, not
  // raised to 30: asking for 29 leaves 39 at first and 30 later, once the column is 30 wide.
  const struct {
    int asked;
    int width;
  } cases[] = {{29, 39}, {31, 31}, {30, 30}, {29, 30}, {0, 30}, {45, 45}};
  for (const auto& [asked, width] : cases) {
    SendMessageW(m_table, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(asked, 0));
    EXPECT_EQ(SendMessageW(m_table, LVM_GETCOLUMNWIDTH, column, 0), width) << asked;
  }

  // Dragging the divider after the name column, while a field is being edited: the press on the
  // header closes the field, keeping its text, and the column stops at its last width of 30 or
  // more.
  EditCell({0, 1});
  HWND header = reinterpret_cast<HWND>(SendMessageW(m_table, LVM_GETHEADER, 0, 0));
  RECT item;
  Header_GetItemRect(header, 1, &item);
  const int y = (item.top + item.bottom) / 2;
  // One pixel left of the divider, so the pointer positions below are also one less than the width
  // they stand for.
  PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(item.right - 1, y));
  Settle();
  EXPECT_EQ(Editing(), kNoCell);
  ASSERT_EQ(m_host->Notices().size(), 1u);
  // 40 and 30 are taken, 25 and 10 refused, so the column ends at 30.
  for (int width : {40, 30, 25, 10}) {
    PostMessageW(header, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(item.left + width - 1, y));
    Settle();
  }
  PostMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(item.left + 9, y));
  Settle();
  EXPECT_EQ(SendMessageW(m_table, LVM_GETCOLUMNWIDTH, 1, 0), 30);
}

TEST_F(TableCtrlTest, ScrollingKeepsTheEditorOnItsCell) {
  Open();
  const Cell cell = {1, 1};
  EditCell(cell);
  // The first line down brings row 1 to the top, with the field still on it. The second moves it
  // out of view: the field is hidden, but the cell stays in editing.
  const struct { bool shown; } steps[] = {{true}, {false}};
  for (const auto& [shown] : steps) {
    PostMessageW(m_table, WM_VSCROLL, SB_LINEDOWN, 0);
    Settle();
    EXPECT_EQ(Editing(), cell);
    EXPECT_EQ(IsWindowVisible(m_edit) != FALSE, shown);
    if (shown) {
      RECT rect;
      GetWindowRect(m_edit, &rect);
      // Turns the screen rectangle into the table's client coordinates, in which CellRect answers;
      // the two points are the corners.
      MapWindowPoints(nullptr, m_table, reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_EQ(rect.top, CellRect(cell).top);
      EXPECT_EQ(Focus(), m_edit);
    }
  }
}

// Saves pictures of the open list and of the field with typed text; apart from the list being open
// and the cells going into editing, nothing is compared here.
TEST_F(TableCtrlTest, Pictures) {
  Open();
  EditCell({0, 2});
  Key(VK_DOWN);
  ASSERT_TRUE(Dropped());
  SavePicture("table-list");
  // One Esc for the list, one for the editor.
  Key(VK_ESCAPE);
  Key(VK_ESCAPE);
  EditCell({2, 1});
  Type(m_edit, L"LONG");
  Settle();
  SavePicture("table-field");
}

}  // namespace
}  // namespace tovmir
