// One line of a calculation's result, as the host reads it.
#pragma once

#include "tovmir/index_info.h"
#include "tovmir/value.h"

namespace tovmir {

enum DrawType : uint8_t {
  kDrawPlain = 0,

  // From the style words.
  kDrawNothing = 1,
  kDrawCircleDot = 2,
  kDrawColorStick = 3,
  kDrawCrossDot = 4,
  kDrawPointDot = 5,
  kDrawStick = 6,
  kDrawVolStick = 7,
  kDrawDash = 30,
  kDrawSslVeskInternal = 31,

  // The trading signals, and the FLAG style words.
  kDrawEnterLong = 8,
  kDrawExitLong = 9,
  kDrawEnterShort = 10,
  kDrawExitShort = 11,

  // Four values a bar: the highs, and as extra values one plane each of opens, lows and closes.
  kDrawBarStick = 12,
  kDrawKStick = 17,

  // From the drawing functions.
  kDrawBackgroundBitmap = 13,
  kDrawBitmap = 14,
  kDrawGradient = 15,
  kDrawIcon = 16,
  kDrawSegment = 18,
  kDrawNumber = 19,
  kDrawSlopedLine = 20,
  kDrawText = 21,
  kDrawFilledRegion = 22,
  kDrawPartLine = 23,
  kDrawPolyline = 24,
  kDrawStickLine = 25,
  kDrawVerticalLine = 26,
  kDrawTextOut = 27,
  kDrawRegionGradient = 28,

  // A line that failed, holds no numbers, or is hidden for lack of values.
  kDrawFailed = 255,
};

}  // namespace tovmir

#pragma pack(push, 1)

// The two arrays belong to the library, which replaces them as the series grows: read them anew
// after every calculation. They are freed with the output array, not by this destructor.
class _outputdata {
 public:
#ifdef _MSC_VER
  virtual ~_outputdata() {}
#else
  // Slot 0 as abi.h says.
  ~_outputdata() {}
  virtual void* DeletingDestructor(unsigned int flags) {
    return tovmir::DestroyThroughSlot(this, flags);
  }
#endif

  tovmir::OutputName name = {};  // "#1", "#2" and so on for an unnamed line
  uint8_t drawType = tovmir::kDrawPlain;
  int32_t color = -1;  // 0x00BBGGRR; -1: the host's choice
  uint8_t lineThick = 1;
  uint8_t align = 0;
  uint8_t valign = 1;
  uint8_t fontSize = 255;   // 255: the host's choice
  uint8_t precision = 255;  // 255: the host's choice
  _qxvalue firstSingle;
  _qxvalue secondSingle;
  int32_t valueCount = 0;
  int32_t valueCapacity = 0;
  _qxvalue* values = nullptr;  // one a bar, oldest first
  int32_t extraCapacity = 0;
  _qxvalue* extraValues = nullptr;  // the draw type tells how many of them count
};

#pragma pack(pop)

TOVMIR_BEGIN_CLASS_PINS
TOVMIR_PIN_SIZE(_outputdata, 68);
TOVMIR_PIN_OFFSET(_outputdata, name, 4);
TOVMIR_PIN_OFFSET(_outputdata, drawType, 20);
TOVMIR_PIN_OFFSET(_outputdata, color, 21);
TOVMIR_PIN_OFFSET(_outputdata, lineThick, 25);
TOVMIR_PIN_OFFSET(_outputdata, align, 26);
TOVMIR_PIN_OFFSET(_outputdata, valign, 27);
TOVMIR_PIN_OFFSET(_outputdata, fontSize, 28);
TOVMIR_PIN_OFFSET(_outputdata, precision, 29);
TOVMIR_PIN_OFFSET(_outputdata, firstSingle, 30);
TOVMIR_PIN_OFFSET(_outputdata, secondSingle, 39);
TOVMIR_PIN_OFFSET(_outputdata, valueCount, 48);
TOVMIR_PIN_OFFSET(_outputdata, valueCapacity, 52);
TOVMIR_PIN_OFFSET(_outputdata, values, 56);
TOVMIR_PIN_OFFSET(_outputdata, extraCapacity, 60);
TOVMIR_PIN_OFFSET(_outputdata, extraValues, 64);
TOVMIR_END_CLASS_PINS
