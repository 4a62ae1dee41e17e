// The one header that a host includes. Each function forwards to the member of CalcInterface that
// has its name, where it is described; a null object gives 0.
#pragma once

#include "tovmir/calc_interface.h"

extern "C" {

int TOVMIR_STDCALL Tovmir_Init(int nBars, const char* sysDir, const char* userDir, int sysEditMode,
                               unsigned long features);
void TOVMIR_STDCALL Tovmir_UnInit();
unsigned int TOVMIR_STDCALL Tovmir_GetSysVersion();
void TOVMIR_STDCALL Tovmir_SetCallbackFunc(tovmir::HostCallback fn);

// The two that give a record are GetIndexInfo.
int TOVMIR_STDCALL Tovmir_GetIndexCount();
tag_INDEXINFO* TOVMIR_STDCALL Tovmir_GetIndexByNo(int indexNo);
tag_INDEXINFO* TOVMIR_STDCALL Tovmir_GetIndexByName(char* name);
int TOVMIR_STDCALL Tovmir_GetIndexNo(char* name);
char* TOVMIR_STDCALL Tovmir_GetIndexCode(int indexNo);

// The first is GetGroupNum.
int TOVMIR_STDCALL Tovmir_GetGroupCount(unsigned short type);
int TOVMIR_STDCALL Tovmir_GetGroupID(unsigned short type, int n);
const char* TOVMIR_STDCALL Tovmir_GetGroupName(unsigned short type, int n);

// Null when memory is exhausted.
CalcInterface* TOVMIR_STDCALL Tovmir_NewCalcObject();
void TOVMIR_STDCALL Tovmir_DeleteCalcObject(CalcInterface* obj);

_outputdata* TOVMIR_STDCALL Tovmir_CreateOutObject();
int TOVMIR_STDCALL Tovmir_DestroyOutObject(_outputdata** ppOut);

int TOVMIR_STDCALL Tovmir_InputData(CalcInterface* obj, unsigned short market, const char* code,
                                    unsigned int codeExtra, unsigned short period, void* pDataHost,
                                    void* pTradeHost, void* pHostContext, tag_HISDAT* pBars,
                                    int barCount, HWND__* hWnd);

// By indicator record.
int TOVMIR_STDCALL Tovmir_Calc0(CalcInterface* obj, tag_INDEXINFO* rec, _outputdata* out);
int TOVMIR_STDCALL Tovmir_UpdateCalc0(CalcInterface* obj, tag_INDEXINFO* rec, _outputdata* out);

// By number in the catalogue.
int TOVMIR_STDCALL Tovmir_Calc1(CalcInterface* obj, int indexNo, _outputdata* out);
int TOVMIR_STDCALL Tovmir_UpdateCalc1(CalcInterface* obj, int indexNo, _outputdata* out);

// By formula text, in GBK.
int TOVMIR_STDCALL Tovmir_Calc2(CalcInterface* obj, const char* text, _outputdata* out,
                                int* pOutCount);
int TOVMIR_STDCALL Tovmir_UpdateCalc2(CalcInterface* obj, const char* text, _outputdata* out,
                                      int* pOutCount);

// The dialogs, as CalcInterface's members of the same names; a record by its number.
int TOVMIR_STDCALL Tovmir_PopupCreateDlg(unsigned short type, const char* text);
int TOVMIR_STDCALL Tovmir_PopupEditDlg(int indexNo);
int TOVMIR_STDCALL Tovmir_PopupHelpDlg(int indexNo);
int TOVMIR_STDCALL Tovmir_PopupManageDlg();
int TOVMIR_STDCALL Tovmir_PopupParamDlg(int indexNo, unsigned short period);
}
