// The library as a host lives with it: charts that calculate through Tovmir.dll's exports on
// threads of their own while the host's window thread changes the store through the parameter
// dialog, the formula editor and the formula manager; and the library loaded, used and freed again
// and again.
#include "dll/dll_calc.h"
// After windows.h, which the fixture brings.
#include <commctrl.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "support/chart.h"
#include "support/fake_host.h"
#include "tovmir/index_info.h"
#include "tovmir/tovmir.h"
#include "ui/tree_items.h"

namespace tovmir {
namespace {

constexpr int kCalculators = 8;
constexpr int kBars = 40;
constexpr int kCapacity = 100;
// The version of each record's text as stored; the editor saves the next one in each round.
constexpr int kFirstVersion = 10;
constexpr int kRounds = 2;
// The range of N; the parameter dialog types values within it, and its default is the smallest.
constexpr int kSmallestN = 2;
constexpr int kLargestN = 9;
// The records that the formula manager deletes after the last round.
constexpr int kDeleted[] = {5, 7};

// Controls of the dialogs.
constexpr int kFormula = 147;
constexpr int kParamPage = 5007;
constexpr int kFirstParamEdit = 155;
constexpr wchar_t kEditorCaption[] = L"修改技术指标公式";
constexpr int kManagerTree = 131;
constexpr int kManagerDelete = 134;
constexpr wchar_t kManagerCaption[] = L"公式管理器";
constexpr wchar_t kDeleteCaption[] = L"警告";
constexpr wchar_t kDeleteQuestion[] = L"指标删除后不可恢复，确定删除？";
constexpr int kBoxText = 0xFFFF;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(2);
  }
  return true;
}

std::string RecordName(int thread) { return "R" + std::to_string(thread); }

bool IsDeletedLater(const std::string& name) {
  return std::ranges::any_of(kDeleted, [&](int thread) { return RecordName(thread) == name; });
}

std::wstring TextOf(HWND window) {
  wchar_t text[100];
  return {text, static_cast<size_t>(GetWindowTextW(window, text, std::size(text)))};
}

// A's value is the record's version, and B is A times the record's parameter N.
std::string RecordText(int version) { return "A:C*0+" + std::to_string(version) + ";B:A*N;"; }

// A user's indicator as the store keeps it, with its parameter N on the dialog's page.
std::string StoredRecord(const std::string& name) {
  const std::string formula = RecordText(kFirstVersion);
  const std::string wizard = "N Param#1";
  tag_INDEXINFO rec = {};
  rec.type = kTypeIndicator;
  std::strcpy(rec.name, name.c_str());
  rec.drawStyle = kStyleOwnPane;
  rec.paramCount = 1;
  std::strcpy(rec.params[0].name, "N");
  rec.params[0].type = kParamNumber;
  rec.params[0].number = {kSmallestN, kSmallestN, kLargestN, 1};
  rec.outputCount = 2;
  std::strcpy(rec.firstOutputNames[0], "A");
  std::strcpy(rec.firstOutputNames[1], "B");
  rec.formulaLength = static_cast<uint16_t>(formula.size());
  rec.wizardLength = static_cast<uint16_t>(wizard.size());
  return BytesOf(rec) + formula + wizard;
}

BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// A dialog that a host's call opens on a window thread of its own, as the host's menu would.
class HostDialog {
 public:
  HostDialog(std::function<int()> open, const std::wstring& caption)
      : m_thread([this, open = std::move(open)] {
          m_threadId = GetCurrentThreadId();
          m_result = open();
          m_finished = true;
        }) {
    WaitUntil([&] { return (m_dialog = Find(caption)) != nullptr || m_finished; });
  }
  HostDialog(const HostDialog&) = delete;
  HostDialog& operator=(const HostDialog&) = delete;
  // What a failed test left open is cancelled, from the innermost window out.
  ~HostDialog() {
    while (!m_finished) {
      for (HWND window : Windows()) {
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
      }
      WaitUntil([&] { return m_finished.load(); }, 50);
    }
    m_thread.join();
  }

  HWND Dialog() const { return m_dialog; }
  DWORD ThreadId() const { return m_threadId; }

  // The visible top-level windows of the thread. None before it has started: the system's list for
  // thread 0 is that of every thread on the desktop, where other programs may have dialogs of the
  // same captions open.
  std::vector<HWND> Windows() const {
    const DWORD thread = m_threadId;
    if (thread == 0) return {};
    std::vector<HWND> all;
    std::vector<HWND> shown;
    EnumThreadWindows(thread, &AddWindow, reinterpret_cast<LPARAM>(&all));
    for (HWND window : all) {
      if (IsWindowVisible(window) && !(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
        shown.push_back(window);
      }
    }
    return shown;
  }

  HWND Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(m_threadId, &info);
    return info.hwndFocus;
  }

  void Press(int button) const {
    PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(m_dialog, button)));
  }

  // Presses the button, and gives what the host's call returned; -1 when the dialog stayed.
  int Close(int button) {
    Press(button);
    return WaitUntil([&] { return m_finished.load(); }) ? m_result.load() : -1;
  }

  // The thread's window of that caption, or null.
  HWND Find(const std::wstring& caption) const {
    for (HWND window : Windows()) {
      if (TextOf(window) == caption) return window;
    }
    return nullptr;
  }

 private:
  std::atomic<DWORD> m_threadId = 0;
  std::atomic<bool> m_finished = false;
  std::atomic<int> m_result = -1;
  HWND m_dialog = nullptr;
  std::thread m_thread;
};

// The keyboard of a user who types into one edit of a dialog. A key goes to the window that has the
// focus when the dialog's thread takes it from its queue, so a key posted to the edit while the
// focus is elsewhere reaches nothing: another program's window that comes to the front meanwhile
// takes the focus from the dialog with its activation. The user then clicks into the edit again and
// types the key once more.
class Keyboard {
 public:
  Keyboard(const HostDialog& dialog, HWND edit) : m_dialog(dialog), m_edit(edit) {
    s_edit = edit;
    m_hook = SetWindowsHookExW(WH_GETMESSAGE, &Taken, nullptr, dialog.ThreadId());
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  ~Keyboard() { UnhookWindowsHookEx(m_hook); }

  bool Click() const {
    PostMessageW(m_edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(m_edit, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    return WaitUntil([&] { return m_dialog.Focus() == m_edit; });
  }

  // The key over the whole text of the edit, which then shows only the key.
  bool Type(wchar_t key) const {
    for (;;) {
      s_key = Key::kPending;
      PostMessageW(m_edit, EM_SETSEL, 0, -1);
      PostMessageW(m_edit, WM_CHAR, key, 1);
      if (!WaitUntil([] { return s_key != Key::kPending; })) return false;
      if (s_key == Key::kTyped) break;
      if (!Click()) return false;
    }
    return WaitUntil([&] { return TextOf(m_edit) == std::wstring(1, key); });
  }

 private:
  enum class Key { kPending, kTyped, kLost };

  // On the dialog's thread, as it takes a message.
  static LRESULT CALLBACK Taken(int code, WPARAM wParam, LPARAM lParam) {
    auto& message = *reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && message.message == WM_CHAR &&
        message.hwnd == s_edit) {
      const bool focused = GetFocus() == message.hwnd;
      if (!focused) message.message = WM_NULL;
      s_key = focused ? Key::kTyped : Key::kLost;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline std::atomic<HWND> s_edit = nullptr;
  static inline std::atomic<Key> s_key = Key::kPending;
  const HostDialog& m_dialog;
  const HWND m_edit;
  HHOOK m_hook = nullptr;
};

// What a chart showed of one record: the version of its text and its N, or that it was gone.
struct Seen {
  int version;
  int n;
  bool deleted = false;
};

// The host's side of the writer: what it has the dialogs do, and what the store holds after them.
class Writer {
 public:
  using Calls = std::function<int(const char* name, int number, int period)>;
  explicit Writer(Calls call) : m_call(std::move(call)) {}

  void Run(const std::vector<int>& numbers) {
    for (int round = 0; round < kRounds; ++round) {
      for (int thread = 0; thread < kCalculators; ++thread) {
        const int turn = round * kCalculators + thread;
        Edit(thread, numbers[thread], kFirstVersion + round + 1);
        ChangeParameter(thread, numbers[thread], kSmallestN + turn % (kLargestN - kSmallestN + 1),
                        turn % 3 != 1);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
    Delete();
  }

  // By record.
  std::map<std::string, Seen> stored;

 private:
  // The formula editor's OK with a new version of the text.
  void Edit(int thread, int number, int version) {
    HostDialog editor([&] { return m_call("PopupEditDlg", number, 0); }, kEditorCaption);
    ASSERT_TRUE(editor.Dialog()) << RecordName(thread);
    const std::wstring text = GbkToWide(RecordText(version));
    SendMessageW(GetDlgItem(editor.Dialog(), kFormula), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
    ASSERT_EQ(editor.Close(IDOK), 1) << RecordName(thread);
    stored[RecordName(thread)].version = version;
  }

  // The parameter dialog: the user clicks into the edit, types the largest value, then `value`,
  // and presses OK or Cancel. Each typed value is what the charts calculate with at once.
  void ChangeParameter(int thread, int number, int value, bool ok) {
    const std::string name = RecordName(thread);
    HostDialog dialog([&] { return m_call("PopupParamDlg", number, kPeriodDay); },
                      L"调整参数 - " + GbkToWide(name));
    ASSERT_TRUE(dialog.Dialog()) << name;
    const Keyboard keyboard(dialog,
                            GetDlgItem(GetDlgItem(dialog.Dialog(), kParamPage), kFirstParamEdit));
    ASSERT_TRUE(keyboard.Click()) << name;
    for (const int typed : {kLargestN, value}) {
      ASSERT_TRUE(keyboard.Type(static_cast<wchar_t>(L'0' + typed))) << name;
    }
    ASSERT_EQ(dialog.Close(ok ? IDOK : IDCANCEL), 1) << name;
    if (ok) stored[name].n = value;
  }

  // The formula manager: each record's item selected in its tree, its delete button pressed and
  // the question answered with OK; the manager saves as it closes.
  void Delete() {
    HostDialog manager([&] { return m_call("PopupManageDlg", 0, 0); }, kManagerCaption);
    ASSERT_TRUE(manager.Dialog());
    const HWND tree = GetDlgItem(manager.Dialog(), kManagerTree);
    const HWND button = GetDlgItem(manager.Dialog(), kManagerDelete);
    for (const int thread : kDeleted) {
      const std::string name = RecordName(thread);
      const std::wstring item = GbkToWide(name);
      ASSERT_TRUE(FindFormula(tree, item)) << name;
      TreeView_SelectItem(tree, FindFormula(tree, item));
      ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(button) != FALSE; })) << name;
      manager.Press(kManagerDelete);
      HWND box = nullptr;
      ASSERT_TRUE(WaitUntil([&] { return (box = manager.Find(kDeleteCaption)) != nullptr; }))
          << name;
      EXPECT_EQ(TextOf(GetDlgItem(box, kBoxText)), kDeleteQuestion) << name;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      // The record is gone from the store before its item goes from the tree.
      ASSERT_TRUE(WaitUntil([&] { return !FindFormula(tree, item); })) << name;
      stored[name].deleted = true;
    }
    ASSERT_EQ(manager.Close(IDOK), 1);
  }

  Calls m_call;
};

// One value on every bar, or nothing.
std::optional<double> Constant(const _outputdata& line) {
  if (line.valueCount != kBars || !line.values) return std::nullopt;
  const Values values = ValuesOf({line.values, static_cast<size_t>(line.valueCount)});
  for (const double value : values) {
    if (value == kEmpty || value != values[0]) return std::nullopt;
  }
  return values[0];
}

// Every bar empty.
bool HasNoValues(const _outputdata& line) {
  if (line.valueCount != kBars || !line.values) return false;
  const Values values = ValuesOf({line.values, static_cast<size_t>(line.valueCount)});
  return std::ranges::all_of(values, [](double value) { return value == kEmpty; });
}

class ThreadsTest : public DllTest {
 public:
  using DllTest::Call;

 protected:
  ThreadsTest() {
    std::vector<std::string> records;
    for (int thread = 0; thread < kCalculators; ++thread) {
      records.push_back(StoredRecord(RecordName(thread)));
    }
    m_user.Write("UsrIndex.ids", StoredFile("", records));
  }

  int Number(const std::string& name) { return Call("GetIndexNo", name.c_str()); }
};

// A chart of each road, with an output array of its own, on one thread.
class Calculator {
 public:
  using Road = std::function<int(const char* name, void* calc, const void* what, _outputdata* out)>;

  Calculator(ThreadsTest& test, Road road, int thread, int number)
      : m_road(std::move(road)),
        m_own(RecordName(thread)),
        m_other(RecordName((thread + 1) % kCalculators)),
        m_number(number),
        m_reference("A:STKINDI('',0,'" + m_other + ".A');B:STKINDI('',0,'" + m_other + ".B');") {
    m_host.bars["600000"] = MakeBars(Values(kBars, 5));
    m_bars = MakeBars(Values(kBars, 5));
    m_calc = test.Call<void*>("NewCalcObject");
    test.Call("InputData", m_calc, 1, "600000", 0, kPeriodDay, &m_host, nullptr, nullptr,
              m_bars.data(), kBars, nullptr);
    m_record = test.Call<const void*>("GetIndexByNo", number);
    for (auto& out : m_outs) out = test.Call<_outputdata*>("CreateOutObject");
    m_destroy = [&test](_outputdata** out) { test.Call("DestroyOutObject", out); };
    m_numberOf = [&test](const std::string& name) { return test.Call("GetIndexNo", name.c_str()); };
    m_deleteCalc = [&test](void* calc) { test.Call<void>("DeleteCalcObject", calc); };
  }
  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;
  ~Calculator() {
    for (auto& out : m_outs) m_destroy(&out);
    m_deleteCalc(m_calc);
  }

  // Each road once. The values must be those of one state of the store, no older than what this
  // thread saw before.
  void Round() {
    const void* number = reinterpret_cast<const void*>(static_cast<intptr_t>(m_number));
    Check(0, m_road("Calc1", m_calc, number, m_outs[0]), m_own);
    Check(1, m_road("UpdateCalc1", m_calc, number, m_outs[1]), m_own);
    Check(2, m_road("Calc0", m_calc, m_record, m_outs[2]), m_own);
    Check(3, m_road("UpdateCalc0", m_calc, m_record, m_outs[3]), m_own);
    Check(4, m_road("Calc2", m_calc, m_reference.c_str(), m_outs[4]), m_other);
    Check(5, m_road("UpdateCalc2", m_calc, m_reference.c_str(), m_outs[5]), m_other);
    ASSERT_EQ(m_road("UpdateCalc2", m_calc, "A:MA(C,3);", m_outs[6]), 1);
    Values expected(kBars, 5);
    expected[0] = expected[1] = kEmpty;
    ASSERT_THAT(ValuesOf({m_outs[6]->values, static_cast<size_t>(m_outs[6]->valueCount)}),
                AreValues(expected));
  }

  // After the writer: every road gives the store's last state. A deleted record is taken as
  // seen gone already, so that no road may give values of it.
  void CheckLast(const std::map<std::string, Seen>& stored) {
    m_last.clear();
    for (const std::string& name : {m_own, m_other}) {
      if (stored.at(name).deleted) m_last[name] = {0, 0, true};
    }
    Round();
    for (const std::string& name : {m_own, m_other}) {
      ASSERT_TRUE(m_last.contains(name)) << name;
      if (stored.at(name).deleted) {
        EXPECT_TRUE(m_last[name].deleted) << name;
        continue;
      }
      EXPECT_FALSE(m_last[name].deleted) << name;
      EXPECT_EQ(m_last[name].version, stored.at(name).version) << name;
      EXPECT_EQ(m_last[name].n, stored.at(name).n) << name;
    }
  }

  int calculated = 0;

 private:
  // Roads 0 to 3 calculate the record, which they no longer do once it is deleted; 4 and 5 refer
  // to it: a text compiled anew then fails, and one compiled before gives lines without values. A
  // record once gone stays gone.
  void Check(int road, int done, const std::string& name) {
    const auto last = m_last.find(name);
    const bool gone =
        done == 0 || (road >= 4 && HasNoValues(m_outs[road][0]) && HasNoValues(m_outs[road][1]));
    if (gone && IsDeletedLater(name)) {
      ASSERT_EQ(m_numberOf(name), -1) << name << " road " << road << " without its deletion";
      m_last[name] = {0, 0, true};
      ++calculated;
      return;
    }
    ASSERT_TRUE(last == m_last.end() || !last->second.deleted)
        << name << " road " << road << ": values after the deletion";
    ASSERT_EQ(done, 1) << name << " road " << road;
    const std::optional<double> a = Constant(m_outs[road][0]);
    const std::optional<double> b = Constant(m_outs[road][1]);
    ASSERT_TRUE(a && b) << name << " road " << road;
    const int version = static_cast<int>(*a);
    const int n = static_cast<int>(*b / *a);
    ASSERT_EQ(*b, *a * n) << name << " road " << road;
    ASSERT_TRUE(version >= kFirstVersion && version <= kFirstVersion + kRounds) << *a;
    ASSERT_TRUE(n >= kSmallestN && n <= kLargestN) << name << " road " << road << ": " << n;
    ASSERT_TRUE(last == m_last.end() || version >= last->second.version)
        << name << " road " << road << ": " << version << " after " << last->second.version;
    m_last[name] = {version, n};
    ++calculated;
  }

  Road m_road;
  const std::string m_own;
  const std::string m_other;
  const int m_number;
  const std::string m_reference;
  FakeHost m_host;
  std::vector<tag_HISDAT> m_bars;
  void* m_calc = nullptr;
  const void* m_record = nullptr;
  _outputdata* m_outs[7] = {};
  std::function<void(_outputdata**)> m_destroy;
  std::function<void(void*)> m_deleteCalc;
  std::function<int(const std::string&)> m_numberOf;
  std::map<std::string, Seen> m_last;
};

TEST_F(ThreadsTest, ChartsSeeOneStateOfTheStoreWhileTheDialogsChangeIt) {
  ASSERT_EQ(Init(kCapacity), 1);
  std::vector<int> numbers;
  Writer writer([this](const char* name, int number, int period) {
    if (std::string(name) == "PopupManageDlg") return Call(name);
    return std::string(name) == "PopupParamDlg" ? Call(name, number, period) : Call(name, number);
  });
  for (int thread = 0; thread < kCalculators; ++thread) {
    numbers.push_back(Number(RecordName(thread)));
    ASSERT_GT(numbers.back(), 0);
    writer.stored[RecordName(thread)] = {kFirstVersion, kSmallestN};
  }
  const Calculator::Road road = [this](const char* name, void* calc, const void* what,
                                       _outputdata* out) {
    if (std::string(name).back() == '2') {
      int count = 0;
      return Call(name, calc, what, out, &count);
    }
    return Call(name, calc, what, out);
  };

  std::vector<std::unique_ptr<Calculator>> calculators;
  for (int thread = 0; thread < kCalculators; ++thread) {
    calculators.push_back(std::make_unique<Calculator>(*this, road, thread, numbers[thread]));
  }
  std::atomic<bool> writing = true;
  std::atomic<bool> failed = false;
  std::vector<std::thread> threads;
  for (const auto& calculator : calculators) {
    threads.emplace_back([&writing, &failed, &calculator = *calculator] {
      while (writing && !failed) {
        calculator.Round();
        if (testing::Test::HasFatalFailure()) failed = true;
      }
    });
  }
  writer.Run(numbers);
  writing = false;
  for (std::thread& thread : threads) thread.join();
  ASSERT_FALSE(HasFatalFailure());

  for (const auto& calculator : calculators) {
    EXPECT_GT(calculator->calculated, 0);
    calculator->CheckLast(writer.stored);
  }
  calculators.clear();

  // What was saved is what the store held, without the deleted records.
  Call<void>("UnInit");
  ASSERT_EQ(Init(kCapacity), 1);
  for (int thread = 0; thread < kCalculators; ++thread) {
    const std::string name = RecordName(thread);
    if (writer.stored.at(name).deleted) {
      EXPECT_EQ(Number(name), -1) << name;
      continue;
    }
    Calculator after(*this, road, thread, Number(name));
    after.CheckLast(writer.stored);
  }
}

// What the process holds: memory, and its kernel handles by kind.
struct Holding {
  size_t heapBytes = 0;     // in use, in all heaps of the process
  size_t privateBytes = 0;  // committed pages of the process's own
  std::map<std::wstring, int> handles;
};

// One handle in the system's list of every process's handles.
struct HandleEntry {
  ULONG process;
  BYTE type;
  BYTE flags;
  USHORT value;
  void* object;
  ULONG access;
};

template <class F>
F Ntdll(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::map<std::wstring, int> HandleKinds() {
  static const auto listHandles =
      Ntdll<LONG(WINAPI*)(int, void*, ULONG, ULONG*)>("NtQuerySystemInformation");
  static const auto describe =
      Ntdll<LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*)>("NtQueryObject");
  constexpr int kHandleInformation = 16;
  constexpr int kTypeInformation = 2;
  constexpr LONG kTooSmall = static_cast<LONG>(0xC0000004);
  std::vector<char> list(1 << 16);
  LONG status;
  while ((status = listHandles(kHandleInformation, list.data(), static_cast<ULONG>(list.size()),
                               nullptr)) == kTooSmall) {
    list.resize(list.size() * 2);
  }
  std::map<std::wstring, int> kinds;
  if (status != 0) return {{L"unknown", -1}};
  ULONG count;
  std::memcpy(&count, list.data(), sizeof count);
  for (ULONG i = 0; i < count; ++i) {
    HandleEntry entry;
    std::memcpy(&entry, list.data() + sizeof(ULONG) + i * sizeof entry, sizeof entry);
    if (entry.process != GetCurrentProcessId()) continue;
    alignas(UNICODE_STRING) char type[512] = {};
    const auto* name = reinterpret_cast<const UNICODE_STRING*>(type);
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(entry.value));
    ++kinds[describe(handle, kTypeInformation, type, sizeof type, nullptr) == 0 && name->Buffer
                ? std::wstring(name->Buffer, name->Length / sizeof(wchar_t))
                : L"unknown"];
  }
  return kinds;
}

Holding Held() {
  Holding held;
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(std::size(heaps), heaps);
  for (DWORD i = 0; i < count && i < std::size(heaps); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) held.heapBytes += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  MEMORY_BASIC_INFORMATION region = {};
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      held.privateBytes += region.RegionSize;
    }
  }
  held.handles = HandleKinds();
  return held;
}

// The folders of a host that loads the library by itself: a user formula and its values.
class LifetimeTest : public testing::Test {
 protected:
  LifetimeTest() {
    for (const char* name : {"QxJsIndex2.ids", "QxTjIndex2.ids", "QxJyIndex2.ids"}) {
      m_sys.Write(name, Aes(StoredFile("QXINXSYS02", {})));
    }
    m_user.Write("UsrIndex.ids", StoredFile("", {StoredIndex{"L"}.Bytes(0)}));
    m_user.Write("UsrParam.prm", StoredSet("L", 0, 5));
  }

  // Load, Init, one calculation, UnInit and free: R of "L" on a close of 3, so 15, or -1.
  double Live() {
    const HMODULE dll = LoadLibraryW(L"Tovmir.dll");
    if (!dll) return -1;
    const auto call = [dll](const char* name) {
      return reinterpret_cast<void*>(GetProcAddress(dll, name));
    };
    using Init = int(__stdcall*)(int, const char*, const char*, int, unsigned long);
    using Plain = void*(__stdcall*)();
    using One = int(__stdcall*)(void*);
    using Input = int(__stdcall*)(void*, int, const char*, unsigned, int, void*, void*, void*,
                                  tag_HISDAT*, int, HWND);
    using Calc = int(__stdcall*)(void*, int, _outputdata*);
    double value = -1;
    std::vector<tag_HISDAT> bars = MakeBars({3});
    if (reinterpret_cast<Init>(call("_Tovmir_Init@20"))(kCapacity, m_sys.Path().c_str(),
                                                        m_user.Path().c_str(), 0, 0) == 1) {
      void* calc = reinterpret_cast<Plain>(call("_Tovmir_NewCalcObject@0"))();
      auto* out =
          static_cast<_outputdata*>(reinterpret_cast<Plain>(call("_Tovmir_CreateOutObject@0"))());
      reinterpret_cast<Input>(call("_Tovmir_InputData@44"))(
          calc, 1, "600000", 0, kPeriodDay, nullptr, nullptr, nullptr, bars.data(), 1, nullptr);
      const int number =
          reinterpret_cast<int(__stdcall*)(const char*)>(call("_Tovmir_GetIndexNo@4"))("L");
      if (reinterpret_cast<Calc>(call("_Tovmir_Calc1@12"))(calc, number, out) == 1) {
        value = out[0].values[0].ToDouble();
      }
      reinterpret_cast<One>(call("_Tovmir_DestroyOutObject@4"))(&out);
      reinterpret_cast<One>(call("_Tovmir_DeleteCalcObject@4"))(calc);
      reinterpret_cast<void(__stdcall*)()>(call("_Tovmir_UnInit@0"))();
    }
    FreeLibrary(dll);
    return value;
  }

  const TempFolder m_sys;
  const TempFolder m_user;
};

// The threading runtime that is linked into the DLL keeps, for each loading, a record of the thread
// that loaded it (a thread handle, an event and a mutex) and the lock of its thread-local keys (two
// semaphores), together some 820 bytes of heap; it frees none of them at unloading. Anything of the
// library's own that stayed would be more: a record or a formula object, a work buffer, a file.
TEST_F(LifetimeTest, LoadingAndFreeingTheLibraryLeavesNoMoreThanItsThreadRuntime) {
  ASSERT_EQ(GetModuleHandleW(L"Tovmir.dll"), nullptr);
  constexpr int kWarmRounds = 5;
  constexpr int kRoundsMeasured = 30;
  constexpr size_t kRuntimeBytes = 1024;
  const std::map<std::wstring, int> kRuntimeHandles = {
      {L"Thread", 1}, {L"Event", 1}, {L"Mutant", 1}, {L"Semaphore", 2}};

  // Only the first and the last list of handles is kept, so that the lists take no more heap.
  struct Reading {
    size_t heapBytes;
    size_t privateBytes;
    int handles;
  };
  std::vector<Reading> readings;
  readings.reserve(kWarmRounds + kRoundsMeasured);
  Holding first;
  Holding last;
  for (int round = 0; round < kWarmRounds + kRoundsMeasured; ++round) {
    ASSERT_EQ(Live(), 15) << "round " << round;
    ASSERT_EQ(GetModuleHandleW(L"Tovmir.dll"), nullptr) << "round " << round;
    Holding held = Held();
    int handles = 0;
    for (const auto& [kind, count] : held.handles) handles += count;
    readings.push_back({held.heapBytes, held.privateBytes, handles});
    if (round == kWarmRounds - 1) first = std::move(held);
    if (round == kWarmRounds + kRoundsMeasured - 1) last = std::move(held);
  }
  std::string seen;
  for (const Reading& reading : readings) {
    seen += std::to_string(reading.heapBytes) + "/" + std::to_string(reading.privateBytes / 1024) +
            "K/" + std::to_string(reading.handles) + " ";
  }
  EXPECT_LE(last.heapBytes, first.heapBytes + kRoundsMeasured * kRuntimeBytes) << seen;
  EXPECT_LE(last.privateBytes, first.privateBytes + 256 * 1024) << seen;
  for (const auto& [kind, count] : last.handles) {
    const int before = first.handles.contains(kind) ? first.handles.at(kind) : 0;
    const int allowed = kRuntimeHandles.contains(kind) ? kRuntimeHandles.at(kind) : 0;
    EXPECT_LE(count - before, kRoundsMeasured * allowed) << testing::PrintToString(kind) << seen;
  }
}

}  // namespace
}  // namespace tovmir
