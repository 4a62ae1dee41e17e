// The price bar, as the host delivers it.
#pragma once

#include "tovmir/abi.h"

#pragma pack(push, 1)

struct tag_BREADTH {
  uint16_t advancing;
  uint16_t declining;
};

struct tag_HISDAT {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  // These two are set by CDataHost::AlignData and mean nothing in a security's own bars.
  uint8_t missing;  // nonzero: the other series has no bar for this time
  uint32_t index;   // the bar's position in the other series
  double open;
  double high;
  double low;
  double close;
  double volume;
  double amount;
  double turnover;
  union {
    double settlePrice;   // of a future
    tag_BREADTH breadth;  // of an index
    uint32_t tradeCount;
  };
  double buyVolume;
  double sellVolume;
};

#pragma pack(pop)

TOVMIR_PIN_SIZE(tag_BREADTH, 4);
TOVMIR_PIN_OFFSET(tag_BREADTH, advancing, 0);
TOVMIR_PIN_OFFSET(tag_BREADTH, declining, 2);

TOVMIR_PIN_SIZE(tag_HISDAT, 92);
TOVMIR_PIN_OFFSET(tag_HISDAT, year, 0);
TOVMIR_PIN_OFFSET(tag_HISDAT, month, 2);
TOVMIR_PIN_OFFSET(tag_HISDAT, day, 3);
TOVMIR_PIN_OFFSET(tag_HISDAT, hour, 4);
TOVMIR_PIN_OFFSET(tag_HISDAT, minute, 5);
TOVMIR_PIN_OFFSET(tag_HISDAT, second, 6);
TOVMIR_PIN_OFFSET(tag_HISDAT, missing, 7);
TOVMIR_PIN_OFFSET(tag_HISDAT, index, 8);
TOVMIR_PIN_OFFSET(tag_HISDAT, open, 12);
TOVMIR_PIN_OFFSET(tag_HISDAT, high, 20);
TOVMIR_PIN_OFFSET(tag_HISDAT, low, 28);
TOVMIR_PIN_OFFSET(tag_HISDAT, close, 36);
TOVMIR_PIN_OFFSET(tag_HISDAT, volume, 44);
TOVMIR_PIN_OFFSET(tag_HISDAT, amount, 52);
TOVMIR_PIN_OFFSET(tag_HISDAT, turnover, 60);
TOVMIR_PIN_OFFSET(tag_HISDAT, settlePrice, 68);
TOVMIR_PIN_OFFSET(tag_HISDAT, breadth, 68);
TOVMIR_PIN_OFFSET(tag_HISDAT, tradeCount, 68);
TOVMIR_PIN_OFFSET(tag_HISDAT, buyVolume, 76);
TOVMIR_PIN_OFFSET(tag_HISDAT, sellVolume, 84);
