// What a plug-in function receives. A plug-in library exports each of its functions under its own
// name as a DLLFUNCPROC; a formula calls it as "MODULE@NAME"(...), with the arguments and the
// result that its registration gives.
#pragma once

#include "tovmir/bar.h"
#include "tovmir/value.h"

#define TOVMIR_PLUGIN_MAX_ARGS 16

#pragma pack(push, 1)

// The call, passed by value. The cells are those of the calculation: a series argument or result
// has `barCount` cells, oldest first, and a constant one cell. They live for the call only.
struct tag_DllCallInfo {
  uint32_t size;     // of this block, 148
  uint32_t version;  // of the library
  uint16_t market;
  char code[34];  // the security, NUL-terminated
  uint32_t codeExtra;
  uint16_t period;  // the host's code
  uint8_t unused50[2];
  HWND__* window;
  int32_t barCount;
  tag_HISDAT* bars;
  uint32_t reserved64[3];
  int32_t argCount;
  _qxvalue* args[TOVMIR_PLUGIN_MAX_ARGS];  // null beyond argCount
  // Its cells come empty. The library takes a number from them as it is and copies a text, which it
  // never frees; it reads anything else as no value.
  _qxvalue* result;
};

#pragma pack(pop)

// Its return value is not read; it answers through `result`.
typedef void(TOVMIR_CDECL* DLLFUNCPROC)(tag_DllCallInfo info);

TOVMIR_PIN_SIZE(tag_DllCallInfo, 148);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, size, 0);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, version, 4);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, market, 8);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, code, 10);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, codeExtra, 44);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, period, 48);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, unused50, 50);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, window, 52);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, barCount, 56);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, bars, 60);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, reserved64, 64);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, argCount, 76);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, args, 80);
TOVMIR_PIN_OFFSET(tag_DllCallInfo, result, 144);
