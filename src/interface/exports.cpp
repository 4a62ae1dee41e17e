// The C functions, and the DLL's entry. exports.def gives them their names in the DLL.
#include <windows.h>

#include <new>

#include "interface/application.h"
#include "tovmir/tovmir.h"

// The C++ runtime is linked into the DLL, and keeps a block for exceptions thrown when memory is
// exhausted that nothing frees at unloading: a host that loads and frees the library again and
// again would lose it each time. Nothing throws while the library is being unloaded.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct RuntimeRelease {
  RuntimeRelease() = default;
  RuntimeRelease(const RuntimeRelease&) = delete;
  RuntimeRelease& operator=(const RuntimeRelease&) = delete;
  ~RuntimeRelease() { __gnu_cxx::__freeres(); }
} g_runtimeRelease;

}  // namespace

// Runs before the C++ runtime destroys the static objects. A reserved argument that is not null
// tells that the process is ending rather than the library being freed.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved) tovmir::NoteProcessEnding();
  return TRUE;
}

int TOVMIR_STDCALL Tovmir_Init(int nBars, const char* sysDir, const char* userDir, int sysEditMode,
                               unsigned long features) {
  return CalcInterface::Init(nBars, sysDir, userDir, sysEditMode, features);
}

void TOVMIR_STDCALL Tovmir_UnInit() { CalcInterface::UnInit(); }

unsigned int TOVMIR_STDCALL Tovmir_GetSysVersion() { return CalcInterface::GetSysVersion(); }

void TOVMIR_STDCALL Tovmir_SetCallbackFunc(tovmir::HostCallback fn) {
  CalcInterface::SetCallbackFunc(fn);
}

int TOVMIR_STDCALL Tovmir_GetIndexCount() { return CalcInterface::GetIndexCount(); }

tag_INDEXINFO* TOVMIR_STDCALL Tovmir_GetIndexByNo(int indexNo) {
  return CalcInterface::GetIndexInfo(indexNo);
}

tag_INDEXINFO* TOVMIR_STDCALL Tovmir_GetIndexByName(char* name) {
  return CalcInterface::GetIndexInfo(name);
}

int TOVMIR_STDCALL Tovmir_GetIndexNo(char* name) { return CalcInterface::GetIndexNo(name); }

char* TOVMIR_STDCALL Tovmir_GetIndexCode(int indexNo) {
  return CalcInterface::GetIndexCode(indexNo);
}

int TOVMIR_STDCALL Tovmir_GetGroupCount(unsigned short type) {
  return CalcInterface::GetGroupNum(type);
}

int TOVMIR_STDCALL Tovmir_GetGroupID(unsigned short type, int n) {
  return CalcInterface::GetGroupID(type, n);
}

const char* TOVMIR_STDCALL Tovmir_GetGroupName(unsigned short type, int n) {
  return CalcInterface::GetGroupName(type, n);
}

CalcInterface* TOVMIR_STDCALL Tovmir_NewCalcObject() { return new (std::nothrow) CalcInterface; }

// Through slot 0, which is also what a host built with Microsoft's compiler calls for `delete`.
void TOVMIR_STDCALL Tovmir_DeleteCalcObject(CalcInterface* obj) {
  if (obj) obj->DeletingDestructor(1);
}

_outputdata* TOVMIR_STDCALL Tovmir_CreateOutObject() { return CalcInterface::CreateOutObject(); }

int TOVMIR_STDCALL Tovmir_DestroyOutObject(_outputdata** ppOut) {
  return CalcInterface::DestroyOutObject(ppOut);
}

int TOVMIR_STDCALL Tovmir_InputData(CalcInterface* obj, unsigned short market, const char* code,
                                    unsigned int codeExtra, unsigned short period, void* pDataHost,
                                    void* pTradeHost, void* pHostContext, tag_HISDAT* pBars,
                                    int barCount, HWND__* hWnd) {
  return obj && obj->InputData(market, code, codeExtra, period, pDataHost, pTradeHost, pHostContext,
                               pBars, barCount, hWnd);
}

int TOVMIR_STDCALL Tovmir_Calc0(CalcInterface* obj, tag_INDEXINFO* rec, _outputdata* out) {
  return obj && obj->Calc(rec, out);
}

int TOVMIR_STDCALL Tovmir_UpdateCalc0(CalcInterface* obj, tag_INDEXINFO* rec, _outputdata* out) {
  return obj && obj->UpdateCalc(rec, out);
}

int TOVMIR_STDCALL Tovmir_Calc1(CalcInterface* obj, int indexNo, _outputdata* out) {
  return obj && obj->Calc(indexNo, out);
}

int TOVMIR_STDCALL Tovmir_UpdateCalc1(CalcInterface* obj, int indexNo, _outputdata* out) {
  return obj && obj->UpdateCalc(indexNo, out);
}

int TOVMIR_STDCALL Tovmir_Calc2(CalcInterface* obj, const char* text, _outputdata* out,
                                int* pOutCount) {
  return obj && obj->Calc(text, out, pOutCount);
}

int TOVMIR_STDCALL Tovmir_UpdateCalc2(CalcInterface* obj, const char* text, _outputdata* out,
                                      int* pOutCount) {
  return obj && obj->UpdateCalc(text, out, pOutCount);
}

int TOVMIR_STDCALL Tovmir_PopupCreateDlg(unsigned short type, const char* text) {
  return CalcInterface::PopupCreateDlg(type, text);
}

int TOVMIR_STDCALL Tovmir_PopupEditDlg(int indexNo) { return CalcInterface::PopupEditDlg(indexNo); }

int TOVMIR_STDCALL Tovmir_PopupHelpDlg(int indexNo) { return CalcInterface::PopupHelpDlg(indexNo); }

int TOVMIR_STDCALL Tovmir_PopupManageDlg() { return CalcInterface::PopupManageDlg(); }

int TOVMIR_STDCALL Tovmir_PopupParamDlg(int indexNo, unsigned short period) {
  return CalcInterface::PopupParamDlg(indexNo, period);
}
