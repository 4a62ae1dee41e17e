// What the library asks of the host.
#pragma once

#include "tovmir/bar.h"
#include "tovmir/index_info.h"

#pragma pack(push, 1)

// The records that the host fills. Each is laid out as far as the library reads it; a buffer handed
// to the host has the record's full size, and the library zeroes it first.

// A real-time quote; 320 bytes.
struct tag_DYNAINFO {
  double previousClose;   // field 3
  double referencePrice;  // field 2
  double open;            // fields 4 to 7
  double high;
  double low;
  double last;
  double volume;  // field 8
  double field9;
  uint8_t reserved64[8];
  double amount;  // field 10
  double field22;
  double field23;
  double field27;
  double field26;       // divides the volume of field 17
  double averagePrice;  // field 11
  double field24;
  double field25;
  uint8_t reserved136[16];
  float buyPrices[10];  // level 1 first
  uint32_t buyVolumes[10];
  float sellPrices[10];
  uint32_t sellVolumes[10];
  uint8_t reserved312[8];
};

// Eight fields of a security's finance record.
struct tag_FINANCEINFO {
  double fields[8];
};

// One class of fund flow, on one side.
struct tag_FLOWCLASS {
  int32_t count;
  double firstQuantity;
  double secondQuantity;
};

// The fund flow of one host period. CDataHost::AlignData matches it like a bar.
struct tag_FLZJDATA {
  uint8_t time[7];  // as in a tag_HISDAT
  uint8_t missing;
  uint32_t index;
  tag_FLOWCLASS sides[2][4];
};

// A market; 76 bytes.
struct tag_MARKETINFO {
  char name[32];
  char abbreviation[35];
  uint16_t openingTime;
  uint16_t closingTime;
  uint8_t reserved71[5];
};

// The market's clock.
struct tag_MARKETTIME {
  uint32_t second;  // bits 26 to 31
  uint32_t date;    // bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 year
};

// A bond's terms; 116 bytes.
struct tag_BONDINFO {
  uint8_t reserved0[81];
  uint32_t valueDate;     // year * 10000 + month * 100 + day: the first date of the coupons
  uint32_t maturityDate;  // likewise
  uint8_t reserved89[8];
  float faceValue;
  float couponRate;      // percent a year
  uint8_t interestType;  // 0 discount, 1 paid with the principal, 2 periodic coupons
  uint8_t paymentsPerYear;
  uint32_t termDays;
  uint8_t reserved111[4];
  uint8_t yieldMode;  // 0 the dated yield, else the fixed-rate one
};

// One share-capital record of the host. Like every record that CDataHost::AlignData matches, it
// begins with the date and time of a tag_HISDAT, up to and including its `index`. The library reads
// nothing else but the tradable shares.
struct tag_CAPITALINFO {
  uint8_t reserved[31];
  uint32_t tradableShares;  // 0: not given
};

#pragma pack(pop)

TOVMIR_PIN_SIZE(tag_DYNAINFO, 320);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, last, 40);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, amount, 72);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, field26, 104);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, averagePrice, 112);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, field25, 128);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, buyPrices, 152);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, buyVolumes, 192);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, sellPrices, 232);
TOVMIR_PIN_OFFSET(tag_DYNAINFO, sellVolumes, 272);
TOVMIR_PIN_SIZE(tag_FINANCEINFO, 64);
TOVMIR_PIN_SIZE(tag_FLOWCLASS, 20);
TOVMIR_PIN_SIZE(tag_FLZJDATA, 172);
TOVMIR_PIN_OFFSET(tag_FLZJDATA, missing, 7);
TOVMIR_PIN_OFFSET(tag_FLZJDATA, sides, 12);
TOVMIR_PIN_SIZE(tag_MARKETINFO, 76);
TOVMIR_PIN_OFFSET(tag_MARKETINFO, abbreviation, 32);
TOVMIR_PIN_OFFSET(tag_MARKETINFO, openingTime, 67);
TOVMIR_PIN_OFFSET(tag_MARKETINFO, closingTime, 69);
TOVMIR_PIN_SIZE(tag_MARKETTIME, 8);
TOVMIR_PIN_SIZE(tag_BONDINFO, 116);
TOVMIR_PIN_OFFSET(tag_BONDINFO, valueDate, 81);
TOVMIR_PIN_OFFSET(tag_BONDINFO, maturityDate, 85);
TOVMIR_PIN_OFFSET(tag_BONDINFO, faceValue, 97);
TOVMIR_PIN_OFFSET(tag_BONDINFO, couponRate, 101);
TOVMIR_PIN_OFFSET(tag_BONDINFO, interestType, 105);
TOVMIR_PIN_OFFSET(tag_BONDINFO, paymentsPerYear, 106);
TOVMIR_PIN_OFFSET(tag_BONDINFO, termDays, 107);
TOVMIR_PIN_OFFSET(tag_BONDINFO, yieldMode, 115);
TOVMIR_PIN_SIZE(tag_CAPITALINFO, 35);
TOVMIR_PIN_OFFSET(tag_CAPITALINFO, tradableShares, 31);

namespace tovmir {

// In place of a market: the security is known by its code alone. As an int it is -1.
constexpr uint16_t kAnyMarket = 0xFFFF;

// The categories of CDataHost::QueryInfo, each with its items and their arguments.
enum QueryCategory : int {
  // N: market, code, out (char[1024] for 1; int for 2 to 4, 10 and 11; else double)
  // 45: contract's market, code, -1, bond's code, double*
  QUERY_BOND = 1,
  // 1 days, 2 date: market, code, int*
  // 3 days, 4 date, for each bar: market, code, bars, count, int[count]
  QUERY_EXPIRY = 2,
  // N: market, code, out (char[1024] for 0; int for 1 to 3 and 6 to 8; else double)
  // 9 find: market, code, N, 'C' or 'P', double* strike, char[32]
  // 10 list: market, code, N, 'C' or 'P', char[length][32], length; without an array, the count
  // 11 reference code: market, code, char[24]
  QUERY_OPTION = 3,
  // 0: double*
  QUERY_RATE = 4,
  // 0 multiplier, 1 price precision: market, code, int*
  QUERY_CONTRACT = 5,
  // 0: the host's context, int* visible bars, int* first visible bar
  QUERY_VIEW = 100,
};

}  // namespace tovmir

// The order of the virtual functions is fixed. They are called on the calculating thread. A result
// of 0 means "no data", which is what each answers until the host overrides it. Texts are GBK.
class CDataHost {
 public:
  virtual void TOVMIR_STDCALL Unused0() {}
  virtual int TOVMIR_STDCALL GetMarketInfo(uint16_t /*market*/, tag_MARKETINFO*) { return 0; }
  virtual uint32_t TOVMIR_STDCALL GetSysColor(int /*index*/) { return 0; }
  virtual void TOVMIR_STDCALL Unused3() {}
  virtual void TOVMIR_STDCALL Unused4() {}
  virtual int TOVMIR_STDCALL GetStockName(uint16_t /*market*/, const char* /*code*/,
                                          char* /*name: 52 bytes*/) {
    return 0;
  }
  virtual void TOVMIR_STDCALL Unused6() {}
  virtual void TOVMIR_STDCALL Unused7() {}
  virtual void TOVMIR_STDCALL Unused8() {}

  // Fills the buffer, oldest bar first, and gives 1. `*count` comes in as the buffer's capacity and
  // goes out as the number of bars. The record is valid during the call only.
  virtual int TOVMIR_STDCALL GetHisData(uint16_t /*market*/, const char* /*code*/,
                                        uint16_t /*period*/, uint32_t /*codeExtra*/, tag_HISDAT*,
                                        int* /*count*/, void* /*hostContext*/, tag_INDEXINFO*,
                                        int /*flag*/) {
    return 0;
  }
  virtual int TOVMIR_STDCALL GetFundFlowData(uint16_t /*market*/, const char* /*code*/,
                                             uint16_t /*period*/, uint32_t /*codeExtra*/,
                                             tag_FLZJDATA*, int* /*count*/, void* /*hostContext*/,
                                             tag_INDEXINFO*) {
    return 0;
  }
  virtual int TOVMIR_STDCALL GetDynaQuote(uint16_t /*market*/, const char* /*code*/,
                                          tag_DYNAINFO*) {
    return 0;
  }
  virtual int TOVMIR_STDCALL GetFinanceInfo(uint16_t /*market*/, const char* /*code*/,
                                            tag_FINANCEINFO*) {
    return 0;
  }
  virtual int TOVMIR_STDCALL GetCapitalData(uint16_t /*market*/, const char* /*code*/,
                                            tag_CAPITALINFO*, int* /*count*/) {
    return 0;
  }
  virtual int TOVMIR_STDCALL GetMarketTime(uint16_t /*market*/, tag_MARKETTIME*) { return 0; }
  virtual int TOVMIR_STDCALL GetMarketStatus(uint16_t /*market*/) { return 0; }
  virtual int TOVMIR_STDCALL GetGroupInfo(uint16_t /*market*/, const char* /*code*/,
                                          char* /*name: 52 bytes*/, int* /*id*/) {
    return 0;
  }
  virtual void TOVMIR_STDCALL Unused17() {}
  virtual int TOVMIR_STDCALL GetTotalTimePoints(uint16_t /*market*/) { return 0; }
  virtual int TOVMIR_STDCALL GetCurTimePoint(uint16_t /*market*/) { return 0; }
  virtual void TOVMIR_STDCALL Unused20() {}

  // Rewrites `other` in place as `ownCount` records, record i being the one for own bar i. Whatever
  // their size, records begin like a tag_HISDAT, up to and including its `index`. Nonzero when
  // done: after 0 the library takes no value from the records.
  virtual int TOVMIR_STDCALL AlignData(const void* /*own*/, int /*ownCount*/, int /*ownSize*/,
                                       uint16_t /*ownPeriod*/, void* /*other*/, int /*otherCount*/,
                                       int /*otherSize*/, uint16_t /*otherPeriod*/, int /*zero*/) {
    return 0;
  }

  // The class of a market: 1 Shanghai, 2 Shenzhen, 4 Hong Kong, 19 foreign exchange.
  virtual int TOVMIR_STDCALL GetMarketType(uint16_t /*market*/) { return 0; }
  virtual int TOVMIR_STDCALL GetMarketByType(int /*marketType*/) { return 0; }
  virtual int TOVMIR_STDCALL ParseCode(const char* /*text*/, int* /*market*/,
                                       char* /*code: 32 bytes*/, int /*zero*/) {
    return 0;
  }
  virtual int TOVMIR_STDCALL IsContract(uint16_t /*market*/, const char* /*code*/,
                                        const char* /*text*/) {
    return 0;
  }
  virtual int TOVMIR_STDCALL GetStockType(uint16_t /*market*/, const char* /*code*/) { return 0; }
  virtual int TOVMIR_STDCALL GetBondInfo(uint16_t /*market*/, const char* /*code*/, tag_BONDINFO*) {
    return 0;
  }

  // See QueryCategory. Arguments that an item does not use are 0.
  virtual int TOVMIR_STDCALL QueryInfo(int /*category*/, int /*item*/, intptr_t, intptr_t, intptr_t,
                                       intptr_t, intptr_t, intptr_t) {
    return 0;
  }

 protected:
  // Not virtual: that would move the slots. The library never destroys its host.
  ~CDataHost() = default;
};
