// What the library asks of the host's trading account: the sixth argument of InputData.
#pragma once

#include "tovmir/abi.h"

#pragma pack(push, 1)

// A position request: the library fills in the code, the side and the scope; the host answers.
struct tag_POSITIONINFO {
  char code[32];
  uint8_t direction;  // 0 the buy side, 1 the sell side
  uint8_t zero;
  uint8_t scope;  // 0 all, 1 opened before today, 2 today
  int32_t quantity;
  int32_t unavailable;  // of the quantity, what cannot be closed now
  uint8_t reserved43[8];
  double averagePrice;
  uint8_t reserved59[40];
};

// The fields of an account that the library reads. The host's record may be longer.
struct tag_ACCOUNTINFO {
  double totalEquity;
  uint8_t reserved8[48];
  double totalMargin;
  uint8_t reserved64[24];
  double currentCapital;
};

// The field of an order that the library reads. The host's record may be longer.
struct tag_ORDERINFO {
  uint8_t reserved[213];
  int32_t status;
};

#pragma pack(pop)

TOVMIR_PIN_SIZE(tag_POSITIONINFO, 99);
TOVMIR_PIN_OFFSET(tag_POSITIONINFO, direction, 32);
TOVMIR_PIN_OFFSET(tag_POSITIONINFO, scope, 34);
TOVMIR_PIN_OFFSET(tag_POSITIONINFO, quantity, 35);
TOVMIR_PIN_OFFSET(tag_POSITIONINFO, unavailable, 39);
TOVMIR_PIN_OFFSET(tag_POSITIONINFO, averagePrice, 51);
TOVMIR_PIN_OFFSET(tag_ACCOUNTINFO, totalEquity, 0);
TOVMIR_PIN_OFFSET(tag_ACCOUNTINFO, totalMargin, 56);
TOVMIR_PIN_OFFSET(tag_ACCOUNTINFO, currentCapital, 88);
TOVMIR_PIN_OFFSET(tag_ORDERINFO, status, 213);

// The order of the virtual functions is fixed; they are called on the calculating thread. Texts are
// GBK. A result of 0 means "not answered", which is what each gives until the host overrides it.
class CTradeHost {
 public:
  virtual int TOVMIR_STDCALL GetPosition(tag_POSITIONINFO*) { return 0; }
  virtual int TOVMIR_STDCALL GetAccountInfo(int /*account*/, tag_ACCOUNTINFO*) { return 0; }
  // Gives the order's id. `sell` is 0 or 1, `marketOrder` 0 (at `price`) or 1; the date is
  // year * 10000 + month * 100 + day and the time hour * 10000 + minute * 100 + second.
  virtual int TOVMIR_STDCALL PlaceOrder(const char* /*code*/, int /*quantity*/, int /*sell*/,
                                        int /*zero*/, double /*price*/, int /*marketOrder*/,
                                        int /*extra*/, int /*zero*/, uint32_t /*period*/,
                                        int /*date*/, int /*time*/) {
    return 0;
  }
  // Greater than 0 when the order is deleted.
  virtual int TOVMIR_STDCALL DeleteOrder(int /*order*/) { return 0; }
  virtual int TOVMIR_STDCALL GetOrderStatus(int /*order*/, tag_ORDERINFO*) { return 0; }

 protected:
  // Not virtual: that would move the slots. The library never destroys it.
  ~CTradeHost() = default;
};
