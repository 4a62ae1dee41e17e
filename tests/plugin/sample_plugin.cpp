// A plug-in library, as a plug-in's author would write one.
#include "tovmir/plugin.h"

extern "C" {

// Doubles its last argument, a series.
void TOVMIR_CDECL Twice(tag_DllCallInfo info) {
  if (info.argCount < 1 || !info.result) return;
  const _qxvalue* x = info.args[info.argCount - 1];
  for (int bar = 0; bar < info.barCount; ++bar) {
    if (x[bar].IsNumber()) info.result[bar].SetDouble(2 * x[bar].ToDouble());
  }
}

// Halves its first argument, a constant, into one cell.
void TOVMIR_CDECL Half(tag_DllCallInfo info) {
  if (info.argCount < 1 || !info.result || !info.args[0]->IsNumber()) return;
  info.result->SetDouble(info.args[0]->ToDouble() / 2);
}
}
