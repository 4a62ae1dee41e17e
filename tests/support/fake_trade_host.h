// A trading account that answers what a test gives it, and notes what it was asked.
#pragma once

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tovmir/trade_host.h"

namespace tovmir {

class FakeTradeHost final : public CTradeHost {
 public:
  // The size of the account and order records that this host writes in full, as a host whose
  // records are longer than the library reads would.
  static constexpr size_t kRecordSize = 600;

  int TOVMIR_STDCALL GetPosition(tag_POSITIONINFO* request) override {
    calls.push_back("GetPosition " + std::string(request->code) + " " +
                    std::to_string(request->direction) + " " + std::to_string(request->zero) + " " +
                    std::to_string(request->scope));
    if (!position) return 0;
    request->quantity = position->quantity;
    request->unavailable = position->unavailable;
    request->averagePrice = position->averagePrice;
    return 1;
  }

  int TOVMIR_STDCALL GetAccountInfo(int account, tag_ACCOUNTINFO* info) override {
    calls.push_back("GetAccountInfo " + std::to_string(account));
    NoteZeroed(info);
    const auto found = accounts.find(account);
    if (found == accounts.end()) return 0;
    FillRecord(info);
    *info = found->second;
    return 1;
  }

  int TOVMIR_STDCALL PlaceOrder(const char* code, int quantity, int sell, int zero, double price,
                                int marketOrder, int extra, int zero2, uint32_t period, int date,
                                int time) override {
    char line[300];
    std::snprintf(line, sizeof line, "PlaceOrder %s %d %d %d %g %d %d %d %u %d %d", code, quantity,
                  sell, zero, price, marketOrder, extra, zero2, period, date, time);
    calls.push_back(line);
    return orderId;
  }

  int TOVMIR_STDCALL DeleteOrder(int order) override {
    calls.push_back("DeleteOrder " + std::to_string(order));
    return deleteAnswer;
  }

  int TOVMIR_STDCALL GetOrderStatus(int order, tag_ORDERINFO* info) override {
    calls.push_back("GetOrderStatus " + std::to_string(order));
    NoteZeroed(info);
    const auto found = orderStatus.find(order);
    if (found == orderStatus.end()) return 0;
    FillRecord(info);
    info->status = found->second;
    return 1;
  }

  int Orders() const {
    int count = 0;
    for (const std::string& call : calls) count += call.starts_with("PlaceOrder ");
    return count;
  }

  // "Name arguments...", one line a call.
  std::vector<std::string> calls;

  std::optional<tag_POSITIONINFO> position;  // the answer to every position request
  std::map<int, tag_ACCOUNTINFO> accounts;   // by account number
  std::map<int, int> orderStatus;            // by order id
  int orderId = 0;                           // what every order gets; 0 refuses it
  int deleteAnswer = 0;
  // Whether every account and order record came in zeroed over kRecordSize bytes.
  bool recordsZeroed = true;

 private:
  template <class Record>
  void NoteZeroed(const Record* record) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record);
    for (size_t i = 0; i < kRecordSize; ++i) recordsZeroed &= bytes[i] == 0;
  }

  // Writes the whole of this host's record, beyond the fields that the library reads.
  template <class Record>
  static void FillRecord(Record* record) {
    std::memset(static_cast<void*>(record), 0x5A, kRecordSize);
  }
};

}  // namespace tovmir
