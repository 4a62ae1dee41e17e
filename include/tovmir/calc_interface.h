// The calculation object. A host built with Microsoft's compiler may use the class itself; every
// host may reach it through the C functions of tovmir.h.
#pragma once

#include "tovmir/bar.h"
#include "tovmir/data_host.h"
#include "tovmir/index_info.h"
#include "tovmir/output.h"

class CTradeHost;

namespace tovmir {

// The bits of Init's `features`.
enum Feature : uint32_t {
  kFeatureTrading = 0x01,        // adds the trading-account functions and REMOTETACTICS
  kFeatureNoFundFlow = 0x02,     // leaves out FLZJ, ZLJZ and ZLJZ2
  kFeatureNoLegacyFiles = 0x04,  // saves no copies in the older generation's cipher
};

using HostCallback = unsigned long(TOVMIR_STDCALL*)(unsigned int, unsigned int, long);

}  // namespace tovmir

// Results are 1 for success and 0 for failure. No member throws.
class CalcInterface {
 public:
  CalcInterface();
  CalcInterface(const CalcInterface& other);
  CalcInterface& operator=(const CalcInterface& other);
#ifdef _MSC_VER
  virtual ~CalcInterface();
#else
  // Slot 0 as abi.h says. A MinGW host deletes an object through Tovmir_DeleteCalcObject.
  ~CalcInterface();
  virtual void* DeletingDestructor(unsigned int flags) {
    return tovmir::DestroyThroughSlot(this, flags);
  }
#endif

  // `nBars` is the most bars that a calculation may have; it only grows. Gives 1 for the call that
  // loaded the store: the first with both directories, or the first such after UnInit. An indicator
  // file that cannot be read is reported in a message box, and the loading goes on.
  static int Init(int nBars, const char* sysDir, const char* userDir, int sysEditMode,
                  unsigned long features);
  // Does nothing while a formula's message box is open on this thread.
  static void UnInit();
  static unsigned int GetSysVersion();

  // Keeps the pointer. The library makes no call through it.
  static void SetCallbackFunc(tovmir::HostCallback fn);

  // The catalogue. Its records are numbered from 1 to the count, anew at every loading; a deleted
  // one keeps its number and has an empty name. They are the library's own, and last until UnInit.
  // A number or a name that no record has gives null, or -1. The "code" is the name.
  static int GetIndexCount();
  static tag_INDEXINFO* GetIndexInfo(int indexNo);
  static tag_INDEXINFO* GetIndexInfo(char* name);
  static int GetIndexNo(char* name);
  static char* GetIndexCode(int indexNo);

  // The groups of an IndexType; `n` counts from 0. A group's id, which a record holds as its
  // groupId, is `n`, or kOtherGroupId for the last. An `n` outside the list gives -1, or null.
  static int GetGroupNum(unsigned short type);
  static int GetGroupID(unsigned short type, int n);
  static const char* GetGroupName(unsigned short type, int n);

  // An array of kMaxOutputs lines, which also remembers the last formula calculated into it. One
  // thread at a time may use it. Null when memory is exhausted.
  static _outputdata* CreateOutObject();
  // Gives 0, and leaves the array, while a formula's message box is open on this thread.
  static int DestroyOutObject(_outputdata** ppOut);

  // The dialogs. Each runs modally on the calling thread, disables the window that was active there
  // while it runs, and gives 0 while a formula's message box is open on this thread.

  // The formula editor on a new formula of that IndexType, with `text` as its first text; 1.
  static int PopupCreateDlg(unsigned short type, const char* text);
  // The formula editor on a record of the catalogue; 0 for none, or a deleted one. A protected
  // formula is refused with a message, outside system-edit mode, and one with a password opens
  // only with it; both give 1.
  static int PopupEditDlg(int indexNo);
  static int PopupEditDlg(tag_INDEXINFO* rec);
  // The formula's comment; 0 for no record.
  static int PopupHelpDlg(int indexNo);
  static int PopupHelpDlg(tag_INDEXINFO* rec);
  // The formula manager; 1.
  static int PopupManageDlg();
  // The parameter dialog on an indicator's values for one host period code; 0 for no record, a
  // deleted one, or a period code of 20 or more.
  static int PopupParamDlg(int indexNo, unsigned short period);
  static int PopupParamDlg(tag_INDEXINFO* rec, unsigned short period);

  // Keeps its arguments for the calculations that follow; only the code is copied. With null bars
  // every calculation asks the data host for them.
  int InputData(unsigned short market, const char* code, unsigned int codeExtra,
                unsigned short period, void* pDataHost, void* pTradeHost, void* pHostContext,
                tag_HISDAT* pBars, int barCount, HWND__* hWnd);

  // Compiles the formula and computes every bar. `out` and `pOutCount` may be null.
  int Calc(tag_INDEXINFO* rec, _outputdata* out);
  int Calc(int indexNo, _outputdata* out);
  int Calc(const char* text, _outputdata* out, int* pOutCount);

  // As Calc, for a tick: compiles only when the formula, security or period differs from the last
  // call into `out`, and computes only the last bar when nothing else has changed. It does not look
  // for changes in earlier bars: call Calc after those.
  int UpdateCalc(tag_INDEXINFO* rec, _outputdata* out);
  int UpdateCalc(int indexNo, _outputdata* out);
  int UpdateCalc(const char* text, _outputdata* out, int* pOutCount);

  uint16_t m_market = 0;
  char m_code[30] = {};
  uint16_t m_period = tovmir::kPeriodDay;
  uint32_t m_codeExtra = 0;  // handed back in requests for bars
  int32_t m_barCount = 0;
  HWND__* m_hWnd = nullptr;
  _outputdata* m_pOwnedOutput = nullptr;  // reserved
  void* m_pHostContext = nullptr;         // handed back in calls of the data host
  tag_HISDAT* m_pBars = nullptr;          // oldest first
  CDataHost* m_pDataHost = nullptr;
  CTradeHost* m_pTradeHost = nullptr;
};

TOVMIR_BEGIN_CLASS_PINS
TOVMIR_PIN_SIZE(CalcInterface, 72);
TOVMIR_PIN_OFFSET(CalcInterface, m_market, 4);
TOVMIR_PIN_OFFSET(CalcInterface, m_code, 6);
TOVMIR_PIN_OFFSET(CalcInterface, m_period, 36);
TOVMIR_PIN_OFFSET(CalcInterface, m_codeExtra, 40);
TOVMIR_PIN_OFFSET(CalcInterface, m_barCount, 44);
TOVMIR_PIN_OFFSET(CalcInterface, m_hWnd, 48);
TOVMIR_PIN_OFFSET(CalcInterface, m_pOwnedOutput, 52);
TOVMIR_PIN_OFFSET(CalcInterface, m_pHostContext, 56);
TOVMIR_PIN_OFFSET(CalcInterface, m_pBars, 60);
TOVMIR_PIN_OFFSET(CalcInterface, m_pDataHost, 64);
TOVMIR_PIN_OFFSET(CalcInterface, m_pTradeHost, 68);
TOVMIR_END_CLASS_PINS
