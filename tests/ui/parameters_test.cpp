// The parameter dialog as a host opens it: through Tovmir.dll's exports, on a thread of its own,
// while another thread keeps calculating the indicator; what it keeps is read back through
// calculations, also after a restart.
#include "dll/dll_calc.h"
// After windows.h, which the fixture brings.
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "support/chart.h"
#include "tovmir/index_info.h"
#include "tovmir/tovmir.h"
#include "ui/dialog_thread.h"

namespace tovmir {
namespace {

// Controls of the dialog and of its page.
constexpr int kPage = 5007;
constexpr int kDefaults = 3;
constexpr int kAllPeriods = 5095;
constexpr int kEdits[] = {155, 216, 217, 218};
constexpr int kFirstSpin = 5015;

constexpr wchar_t kCaption[] = L"调整参数 - 调参";
constexpr int kWeek = kPeriodWeek;
constexpr int kDay = kPeriodDay;
constexpr size_t kFlagsOffset = 1293;

std::string Gbk(const std::wstring& text) { return WideToGbk(text); }

template <class T>
std::string BytesOfRecord(const T& value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

struct NumberParam {
  const char* name;
  tag_PARAMRANGE range;  // default, minimum, maximum, step
};

const std::wstring kWizard = L"均线周期 Param#1 天，偏移 Param#2\r\n再加 Param#3 (0 -- 9)";

// "调参": R is C * N + M + K, with these parameters and wizard text, and with a text parameter S
// after them when `textDefault` is given.
std::string StoredRecord(const std::vector<NumberParam>& params,
                         const std::wstring& wizardText = kWizard,
                         const char* textDefault = nullptr) {
  const std::string formula = "R:C*N+M+K;";
  const std::string wizard = Gbk(wizardText);
  tag_INDEXINFO rec = {};
  rec.type = kTypeIndicator;
  std::strcpy(rec.name, Gbk(L"调参").c_str());
  rec.drawStyle = kStyleOwnPane;
  rec.paramCount = static_cast<uint8_t>(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    std::strcpy(rec.params[i].name, params[i].name);
    rec.params[i].type = kParamNumber;
    rec.params[i].number = params[i].range;
  }
  if (textDefault) {
    tag_INDEXPARAM& text = rec.params[rec.paramCount++];
    std::strcpy(text.name, "S");
    text.type = kParamText;
    std::strcpy(text.defaultText, textDefault);
  }
  rec.outputCount = 1;
  std::strcpy(rec.firstOutputNames[0], "R");
  rec.formulaLength = static_cast<uint16_t>(formula.size());
  rec.wizardLength = static_cast<uint16_t>(wizard.size());
  return BytesOfRecord(rec) + formula + wizard;
}

const std::vector<NumberParam> kParams = {
    {"N", {2, 1, 100, 0}},
    {"M", {0, -10, 10, 0}},
    {"K", {0, 0, 9, 0}},
};

// The values of "调参" for daily bars; the other periods take the defaults.
std::string StoredValues(double n, double m) {
  tag_ParaSet set = {};
  std::strcpy(set.name, Gbk(L"调参").c_str());
  set.paramCount = static_cast<uint8_t>(kParams.size());
  for (auto& periods : set.slots) {
    for (tag_PARAVALUE& slot : periods) slot.useDefault = 1;
  }
  set.slots[0][kDay] = {0, {n}};
  set.slots[1][kDay] = {0, {m}};
  return BytesOfRecord(set);
}

class ParametersTest : public DllCalcTest {
 protected:
  ParametersTest() {
    m_user.Write("UsrIndex.ids", StoredFile("", {StoredRecord(kParams)}));
    m_user.Write("UsrParam.prm", StoredValues(5, 1.23456));
  }

  void Start() {
    ASSERT_EQ(Init(10), 1);
    m_number = Call("GetIndexNo", Gbk(L"调参").c_str());
    ASSERT_GT(m_number, 0);
  }
  void Restart() {
    Call<void>("UnInit");
    Start();
  }

  // The last value of R on bars of close 1, so N + M + K.
  double Calculate(int period) { return DllCalcTest::Calculate(m_number, {1}, period); }

  std::string ParamFile() const { return ContentOf(m_user.Path("UsrParam.prm")); }

  int m_number = 0;
};

// Calculates daily values on a thread of its own, as a chart does, until it goes.
class Recalculation {
 public:
  explicit Recalculation(std::function<double()> calculate)
      : m_thread([this, calculate = std::move(calculate)] {
          while (!m_stop) m_last = calculate();
        }) {}
  ~Recalculation() {
    m_stop = true;
    m_thread.join();
  }
  testing::AssertionResult Sees(double value) const {
    if (WaitUntil([&] { return m_last == value; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the chart shows " << m_last.load();
  }

 private:
  std::atomic<bool> m_stop = false;
  std::atomic<double> m_last = -1;
  std::thread m_thread;
};

// The dialog on its own thread, as the host's call opens it.
class ParamDialog : public OpenedDialog {
 public:
  explicit ParamDialog(std::function<int()> open) : OpenedDialog(std::move(open), kCaption) {}

  HWND Edit(int param) const { return GetDlgItem(GetDlgItem(m_dialog, kPage), kEdits[param]); }
  HWND Spin(int param) const { return GetDlgItem(GetDlgItem(m_dialog, kPage), kFirstSpin + param); }
  std::wstring Text(int param) const { return TextOf(Edit(param)); }

  // Clicks into the edit, as the user would before typing.
  testing::AssertionResult Enter(int param) const {
    PostMessageW(Edit(param), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(Edit(param), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    if (WaitUntil([&] { return Focus() == Edit(param); })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "parameter " << param + 1 << " has no focus";
  }
  // Replaces what the edit shows by typing.
  void TypeOver(int param, const std::wstring& text) {
    ASSERT_TRUE(Enter(param));
    PostMessageW(Edit(param), EM_SETSEL, 0, -1);
    Type(Edit(param), text);
    m_thread.Flush(Edit(param));
  }
  // A click on the upper arrow.
  void StepUp(int param) {
    RECT box = {};
    GetClientRect(Spin(param), &box);
    const LPARAM at = MAKELPARAM(box.right / 2, box.bottom / 4);
    PostMessageW(Spin(param), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(Spin(param), WM_LBUTTONUP, 0, at);
    m_thread.Flush(Spin(param));
  }
};

TEST_F(ParametersTest, TheChartSeesEachValueAsItIsTypedAndCancelRestoresTheRecord) {
  Start();
  EXPECT_EQ(Calculate(kDay), 5 + 1.23456);
  const auto* rec = Call<const char*>("GetIndexByNo", m_number);
  const std::string before(rec, sizeof(tag_INDEXINFO));
  const std::string file = ParamFile();
  const Recalculation chart([this] { return Calculate(kDay); });

  ParamDialog dialog([this] { return Call("PopupParamDlg", m_number, kDay); });
  ASSERT_TRUE(dialog.Dialog());
  EXPECT_FALSE(IsWindowEnabled(dialog.Thread().HostWindow()));
  EXPECT_EQ(dialog.Text(0), L"5");
  EXPECT_EQ(dialog.Text(1), L"1.2346");
  EXPECT_EQ(dialog.Text(2), L"0");
  dialog.TypeOver(0, L"7");
  EXPECT_TRUE(chart.Sees(7 + 1.23456));
  dialog.StepUp(0);
  EXPECT_EQ(dialog.Text(0), L"8");
  EXPECT_TRUE(chart.Sees(8 + 1.23456));
  // Past the maximum the arrows start again at the minimum.
  dialog.TypeOver(0, L"100");
  dialog.StepUp(0);
  EXPECT_EQ(dialog.Text(0), L"1");
  EXPECT_TRUE(chart.Sees(1 + 1.23456));

  EXPECT_EQ(dialog.Close(IDCANCEL), 1);
  EXPECT_TRUE(chart.Sees(5 + 1.23456));
  EXPECT_EQ(std::string(rec, sizeof(tag_INDEXINFO)), before);
  EXPECT_EQ(ParamFile(), file);
}

TEST_F(ParametersTest, OkForAllPeriodsKeepsTheValuesAfterARestartAndLeavesAValueNotEditedExact) {
  Start();
  EXPECT_EQ(Calculate(kWeek), 2);
  {
    ParamDialog dialog([this] { return Call("PopupParamDlg", m_number, kDay); });
    ASSERT_TRUE(dialog.Dialog());
    // Passing through the edit that shows 1.23456 rounded leaves the value as it is.
    ASSERT_TRUE(dialog.Enter(1));
    dialog.TypeOver(0, L"9");
    SendMessageW(GetDlgItem(dialog.Dialog(), kAllPeriods), BM_SETCHECK, BST_CHECKED, 0);
    dialog.Thread().Flush(dialog.Dialog());
    Picture(dialog.Dialog(), "parameters");
    EXPECT_EQ(dialog.Close(), 1);
    EXPECT_FALSE(dialog.Thread().HasBox());
  }
  Restart();
  EXPECT_EQ(Calculate(kDay), 9 + 1.23456);
  EXPECT_EQ(Calculate(kWeek), 9 + 1.23456);
}

TEST_F(ParametersTest, AValueOutOfRangeStopsOkAndTheDefaultsComeBackAsDefaults) {
  Start();
  {
    ParamDialog dialog([this] { return Call("PopupParamDlg", m_number, kDay); });
    ASSERT_TRUE(dialog.Dialog());
    dialog.TypeOver(0, L"500");
    Click(dialog.Dialog(), IDOK);
    EXPECT_EQ(dialog.Thread().AnswerBox(IDOK), L"提示: 参数填写有错,注意周期的范围!");
    dialog.Thread().Flush(dialog.Dialog());
    EXPECT_FALSE(dialog.Thread().Finished());

    Click(dialog.Dialog(), kDefaults);
    dialog.Thread().Flush(dialog.Dialog());
    EXPECT_EQ(dialog.Text(0), L"2");
    EXPECT_EQ(dialog.Text(1), L"0");
    EXPECT_EQ(dialog.Close(), 1);
    EXPECT_FALSE(dialog.Thread().HasBox());
  }
  Restart();
  EXPECT_EQ(Calculate(kDay), 2);
  // The slots take whatever default the record has now.
  auto* rec = Call<tag_INDEXINFO*>("GetIndexByNo", m_number);
  rec->params[0].number.defaultValue = 3;
  EXPECT_EQ(Calculate(kDay), 3);
}

TEST_F(ParametersTest, ScrollsTheTextAndTheEditsTogether) {
  std::wstring wizard;
  for (int line = 1; line < 40; ++line) wizard += L"第" + std::to_wstring(line) + L"行\n";
  m_user.Write("UsrIndex.ids", StoredFile("", {StoredRecord(kParams, wizard + L"N: Param#1")}));
  Start();
  ParamDialog dialog([this] { return Call("PopupParamDlg", m_number, kDay); });
  ASSERT_TRUE(dialog.Dialog());
  const HWND page = GetDlgItem(dialog.Dialog(), kPage);
  const auto editTop = [&] {
    RECT box = {};
    GetWindowRect(dialog.Edit(0), &box);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
    return static_cast<int>(box.top);
  };
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(page, SB_VERT, &info));
  const int limit = info.nMax + 1 - static_cast<int>(info.nPage);
  ASSERT_GT(limit, 0);
  // The edit stands on the 40th row, below what the page shows.
  const int top = editTop();
  EXPECT_GT(top, static_cast<int>(info.nPage));

  PostMessageW(page, WM_VSCROLL, SB_BOTTOM, 0);
  dialog.Thread().Flush(page);
  EXPECT_EQ(GetScrollPos(page, SB_VERT), limit);
  EXPECT_EQ(editTop(), top - limit);
  PostMessageW(page, WM_VSCROLL, SB_LINEUP, 0);
  PostMessageW(page, WM_VSCROLL, SB_PAGEUP, 0);
  dialog.Thread().Flush(page);
  const int up = limit - GetScrollPos(page, SB_VERT);
  EXPECT_EQ(up, (info.nMax + 1) / 100 + (info.nMax + 1) / 10);
  EXPECT_EQ(editTop(), top - limit + up);
  PostMessageW(page, WM_VSCROLL, SB_TOP, 0);
  dialog.Thread().Flush(page);
  EXPECT_EQ(GetScrollPos(page, SB_VERT), 0);
  EXPECT_EQ(editTop(), top);
  EXPECT_EQ(dialog.Close(IDCANCEL), 1);
}

TEST_F(ParametersTest, OpensForNoPeriodBeyondTheLastAndNoDeletedRecord) {
  Start();
  const BoxCloser closer;
  const auto open = [this](int period) {
    DialogThread thread([&] { return Call("PopupParamDlg", m_number, period); });
    return thread.Join();
  };
  EXPECT_EQ(open(kPeriodSlots), 0);
  auto* rec = Call<char*>("GetIndexByNo", m_number);
  const uint16_t deleted = kFlagDeleted;
  std::memcpy(rec + kFlagsOffset, &deleted, sizeof deleted);
  EXPECT_EQ(open(kDay), 0);
  EXPECT_TRUE(closer.Boxes().empty());
}

// A week's slots take the default and hold 0, below N's minimum: OK checks the default, which is
// within the range, even where no text shows the values.
TEST_F(ParametersTest, OkChecksTheDefaultOfASlotThatTakesIt) {
  m_user.Write("UsrIndex.ids", StoredFile("", {StoredRecord(kParams, L"")}));
  Start();
  {
    ParamDialog dialog([this] { return Call("PopupParamDlg", m_number, kWeek); });
    ASSERT_TRUE(dialog.Dialog());
    EXPECT_EQ(dialog.Close(), 1);
    EXPECT_FALSE(dialog.Thread().HasBox());
  }
  Restart();
  EXPECT_EQ(Calculate(kWeek), 2);
}

// A text parameter's edit spans the arrows' place too, and keeps 31 bytes of what is typed, cut
// before a character that would not fit whole.
TEST_F(ParametersTest, ATextParameterKeepsWholeCharactersOfWhatIsTyped) {
  m_user.Write("UsrIndex.ids",
               StoredFile("", {StoredRecord(kParams, kWizard + L" 名称 Param#4", "AB")}));
  ASSERT_TRUE(g_files->Remove(m_user.Path("UsrParam.prm")));
  Start();
  std::wstring typed = L"A";
  for (int i = 0; i < 16; ++i) typed += L"量";
  {
    ParamDialog dialog([this] { return Call("PopupParamDlg", m_number, kDay); });
    ASSERT_TRUE(dialog.Dialog());
    EXPECT_EQ(dialog.Text(3), L"AB");
    EXPECT_FALSE(IsWindowVisible(dialog.Spin(3)));
    dialog.TypeOver(3, typed);
    EXPECT_EQ(dialog.Close(), 1);
    EXPECT_FALSE(dialog.Thread().HasBox());
  }
  tag_ParaSet set = {};
  const std::string file = ParamFile();
  ASSERT_EQ(file.size(), sizeof set);
  std::memcpy(&set, file.data(), sizeof set);
  const tag_PARAVALUE& slot = set.slots[3][kDay];
  EXPECT_EQ(slot.useDefault, 0u);
  // "A" and 15 characters of two bytes each.
  EXPECT_EQ(std::string(slot.text), Gbk(typed.substr(0, 16)));
}

}  // namespace
}  // namespace tovmir
