// What the library asks of the host.
#pragma once

#include "tovmir/bar.h"
#include "tovmir/index_info.h"

struct tag_BONDINFO;
struct tag_DYNAINFO;
struct tag_FINANCEINFO;
struct tag_FLZJDATA;
struct tag_MARKETINFO;
struct tag_MARKETTIME;

#pragma pack(push, 1)

// One share-capital record of the host. Like every record that CDataHost::AlignData matches, it
// begins with the date and time of a tag_HISDAT, up to and including its `index`. The library reads
// nothing else but the tradable shares.
struct tag_CAPITALINFO {
  uint8_t reserved[31];
  uint32_t tradableShares;  // 0: not given
};

#pragma pack(pop)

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
  // their size, records begin like a tag_HISDAT, up to and including its `index`.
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
