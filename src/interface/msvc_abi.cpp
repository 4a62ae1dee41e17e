// The class CalcInterface as a host built with Microsoft's compiler calls it. Its members take the
// same registers and stack words under both compilers; what differs is kept here: the names that
// compiler gives them, a constructor that returns its object, and a virtual table of that
// compiler's shape for a host that builds an object's table pointer itself (slot 0 as abi.h says).
// Each name is exported beside the symbol that serves it: a member whose signature changes leaves
// its old symbol unknown, and the DLL then does not link.
#include <new>

#include "tovmir/calc_interface.h"

// This compiler gives plain functions the member calling convention too, and warns that it does.
#pragma GCC diagnostic ignored "-Wattributes"

extern "C" {

CalcInterface* __attribute__((thiscall)) tovmir_msvc_construct(CalcInterface* self) {
  return new (self) CalcInterface;
}

CalcInterface* __attribute__((thiscall))
tovmir_msvc_copy_construct(CalcInterface* self, const CalcInterface* other) {
  return new (self) CalcInterface(*other);
}

// Called by qualified name: the object's own table may be this one.
void* __attribute__((thiscall)) tovmir_msvc_destroy(CalcInterface* self, unsigned int flags) {
  return self->CalcInterface::DeletingDestructor(flags);
}

using DestructorSlot = void*(__attribute__((thiscall)) *)(CalcInterface*, unsigned int);
extern const DestructorSlot tovmir_msvc_vftable[] = {&tovmir_msvc_destroy};

}  // extern "C"

// The linker takes symbols here without their leading underscore.
#define TOVMIR_EXPORT(decorated, symbol, ...)                                              \
  __asm__(".section .drectve\n.ascii \" -export:\\\"" decorated "\\\"=" symbol __VA_ARGS__ \
          "\"\n.text\n")

TOVMIR_EXPORT("??0CalcInterface@@QAE@XZ", "tovmir_msvc_construct");
TOVMIR_EXPORT("??0CalcInterface@@QAE@ABV0@@Z", "tovmir_msvc_copy_construct");
TOVMIR_EXPORT("??1CalcInterface@@UAE@XZ", "_ZN13CalcInterfaceD1Ev");
TOVMIR_EXPORT("??4CalcInterface@@QAEAAV0@ABV0@@Z", "_ZN13CalcInterfaceaSERKS_");
TOVMIR_EXPORT("??_7CalcInterface@@6B@", "tovmir_msvc_vftable", ",data");

TOVMIR_EXPORT("?InputData@CalcInterface@@QAEHGPBDIGPAX11PAUtag_HISDAT@@HPAUHWND__@@@Z",
              "_ZN13CalcInterface9InputDataEtPKcjtPvS2_S2_P10tag_HISDATiP6HWND__");
TOVMIR_EXPORT("?Calc@CalcInterface@@QAEHPAUtag_INDEXINFO@@PAV_outputdata@@@Z",
              "_ZN13CalcInterface4CalcEP13tag_INDEXINFOP11_outputdata");
TOVMIR_EXPORT("?Calc@CalcInterface@@QAEHHPAV_outputdata@@@Z",
              "_ZN13CalcInterface4CalcEiP11_outputdata");
TOVMIR_EXPORT("?Calc@CalcInterface@@QAEHPBDPAV_outputdata@@PAH@Z",
              "_ZN13CalcInterface4CalcEPKcP11_outputdataPi");
TOVMIR_EXPORT("?UpdateCalc@CalcInterface@@QAEHPAUtag_INDEXINFO@@PAV_outputdata@@@Z",
              "_ZN13CalcInterface10UpdateCalcEP13tag_INDEXINFOP11_outputdata");
TOVMIR_EXPORT("?UpdateCalc@CalcInterface@@QAEHHPAV_outputdata@@@Z",
              "_ZN13CalcInterface10UpdateCalcEiP11_outputdata");
TOVMIR_EXPORT("?UpdateCalc@CalcInterface@@QAEHPBDPAV_outputdata@@PAH@Z",
              "_ZN13CalcInterface10UpdateCalcEPKcP11_outputdataPi");

TOVMIR_EXPORT("?Init@CalcInterface@@SAHHPBD0HK@Z", "_ZN13CalcInterface4InitEiPKcS1_im");
TOVMIR_EXPORT("?UnInit@CalcInterface@@SAXXZ", "_ZN13CalcInterface6UnInitEv");
TOVMIR_EXPORT("?GetSysVersion@CalcInterface@@SAIXZ", "_ZN13CalcInterface13GetSysVersionEv");
TOVMIR_EXPORT("?SetCallbackFunc@CalcInterface@@SAXP6GKIIJ@Z@Z",
              "_ZN13CalcInterface15SetCallbackFuncEPU7stdcallFmjjlE");
TOVMIR_EXPORT("?GetIndexCount@CalcInterface@@SAHXZ", "_ZN13CalcInterface13GetIndexCountEv");
TOVMIR_EXPORT("?GetIndexInfo@CalcInterface@@SAPAUtag_INDEXINFO@@H@Z",
              "_ZN13CalcInterface12GetIndexInfoEi");
TOVMIR_EXPORT("?GetIndexInfo@CalcInterface@@SAPAUtag_INDEXINFO@@PAD@Z",
              "_ZN13CalcInterface12GetIndexInfoEPc");
TOVMIR_EXPORT("?GetIndexNo@CalcInterface@@SAHPAD@Z", "_ZN13CalcInterface10GetIndexNoEPc");
TOVMIR_EXPORT("?GetIndexCode@CalcInterface@@SAPADH@Z", "_ZN13CalcInterface12GetIndexCodeEi");
TOVMIR_EXPORT("?GetGroupNum@CalcInterface@@SAHG@Z", "_ZN13CalcInterface11GetGroupNumEt");
TOVMIR_EXPORT("?GetGroupID@CalcInterface@@SAHGH@Z", "_ZN13CalcInterface10GetGroupIDEti");
TOVMIR_EXPORT("?GetGroupName@CalcInterface@@SAPBDGH@Z", "_ZN13CalcInterface12GetGroupNameEti");
TOVMIR_EXPORT("?CreateOutObject@CalcInterface@@SAPAV_outputdata@@XZ",
              "_ZN13CalcInterface15CreateOutObjectEv");
TOVMIR_EXPORT("?DestroyOutObject@CalcInterface@@SAHPAPAV_outputdata@@@Z",
              "_ZN13CalcInterface16DestroyOutObjectEPP11_outputdata");
TOVMIR_EXPORT("?PopupCreateDlg@CalcInterface@@SAHGPBD@Z",
              "_ZN13CalcInterface14PopupCreateDlgEtPKc");
TOVMIR_EXPORT("?PopupEditDlg@CalcInterface@@SAHH@Z", "_ZN13CalcInterface12PopupEditDlgEi");
TOVMIR_EXPORT("?PopupEditDlg@CalcInterface@@SAHPAUtag_INDEXINFO@@@Z",
              "_ZN13CalcInterface12PopupEditDlgEP13tag_INDEXINFO");
TOVMIR_EXPORT("?PopupHelpDlg@CalcInterface@@SAHH@Z", "_ZN13CalcInterface12PopupHelpDlgEi");
TOVMIR_EXPORT("?PopupHelpDlg@CalcInterface@@SAHPAUtag_INDEXINFO@@@Z",
              "_ZN13CalcInterface12PopupHelpDlgEP13tag_INDEXINFO");
TOVMIR_EXPORT("?PopupManageDlg@CalcInterface@@SAHXZ", "_ZN13CalcInterface14PopupManageDlgEv");
TOVMIR_EXPORT("?PopupParamDlg@CalcInterface@@SAHHG@Z", "_ZN13CalcInterface13PopupParamDlgEit");
TOVMIR_EXPORT("?PopupParamDlg@CalcInterface@@SAHPAUtag_INDEXINFO@@G@Z",
              "_ZN13CalcInterface13PopupParamDlgEP13tag_INDEXINFOt");
