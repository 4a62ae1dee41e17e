// The trading account: orders, the account's figures, positions and order states, all through the
// host's CTradeHost. Every word gives a scalar and acts on the last bar.
#include <cmath>
#include <string>

#include "builtins/host_calls.h"
#include "tovmir/trade_host.h"

namespace tovmir {
namespace {

// An order that is not sent: its condition does not hold on the last bar, or this evaluation of a
// self-referring statement is not the one that gives the last bar its final values.
constexpr int32_t kNotSent = 0;
// No trading interface, no usable code or price, or the host refused: so in every evaluation.
constexpr int32_t kRefused = -1;
// Of an order status that the host did not give.
constexpr int32_t kNoStatus = -1;

constexpr int kLimitOrder = 0;  // the TYPE of an order at a price; any other is at the market
constexpr int kLimitPriceArg = 5;

// The security of an order or a position request: `code` as given, or when that is empty the own
// code with the abbreviation of the own market.
std::string OrderCode(const CFormular& f, std::string_view code) {
  if (!code.empty()) return std::string(code);
  std::string own = f.m_code;
  if (!f.m_pDataHost) return own;
  const MarketRecord market = MarketRecordOf(*f.m_pDataHost, f.m_market);
  if (market.answered) {
    own += '.';
    own += FieldText(market.info.abbreviation);
  }
  return own;
}

int32_t DateOf(const tag_HISDAT& bar) { return bar.year * 10000 + bar.month * 100 + bar.day; }
int32_t TimeOf(const tag_HISDAT& bar) { return bar.hour * 10000 + bar.minute * 100 + bar.second; }

// BUY (sell 0) and SELL (sell 1).
int32_t PlaceOrder(const CFormular& f, const FuncArgs& args, int sell) {
  const int last = f.m_barCount - 1;
  if (last < 0 || !args[0].GetAt(last).ToBool()) return kNotSent;
  if (!f.m_pTradeHost) return kRefused;
  // An empty cell is a security that was not found, such as a failed FINDOPTION, where the text ''
  // stands for the own security.
  const _qxvalue& code = args[1].Value();
  if (code.IsEmpty()) return kRefused;

  const bool marketOrder = args[4].Value().ToInt() != kLimitOrder;
  double price = 0;
  if (!marketOrder) {
    if (args.size() <= kLimitPriceArg) return kRefused;
    // A limit that is no number would go out as 0.0.
    const _qxvalue& limit = args[kLimitPriceArg].GetAt(last);
    if (!limit.IsNumber() || !std::isfinite(limit.ToDouble())) return kRefused;
    price = limit.ToDouble();
  }
  if (!f.m_bActsNow) return kNotSent;

  const std::string orderCode = OrderCode(f, code.ToString());
  const tag_HISDAT& bar = f.Bars()[last];
  const int id = f.m_pTradeHost->PlaceOrder(orderCode.c_str(), args[2].Value().ToInt(), sell, 0,
                                            price, marketOrder ? 1 : 0, args[3].Value().ToInt(), 0,
                                            f.m_period, DateOf(bar), TimeOf(bar));
  return id != 0 ? id : kRefused;
}

// 1 when the host deleted the order. Like an order, a deletion waits for the evaluation that
// gives the last bar its final values, and gives 0 before it.
int32_t DeleteOrder(const CFormular& f, const _qxvalue& id) {
  if (!f.m_pTradeHost || !f.m_bActsNow) return 0;
  return f.m_pTradeHost->DeleteOrder(id.ToInt()) > 0 ? 1 : 0;
}

double AccountFigure(const CFormular& f, const FuncArgs& args) {
  const int account = args.size() > 0 ? args[0].Value().ToInt() : 0;
  HostRecord<tag_ACCOUNTINFO> room = {};
  if (!f.m_pTradeHost || !f.m_pTradeHost->GetAccountInfo(account, &room.record)) return 0;
  switch (args.id()) {
    case Id::kTotalEquity:
      return room.record.totalEquity;
    case Id::kCurrentCapital:
      return room.record.currentCapital;
    case Id::kTotalMargin:
      return room.record.totalMargin;
    default:  // the margins of either side, which the account record does not hold
      return 0;
  }
}

enum class PositionField { kAveragePrice, kQuantity, kAvailable };

// The figure of a position that the word asks for, by side and scope.
_qxvalue Position(const CFormular& f, Id id, const _qxvalue& code) {
  constexpr int kWordsOfAScope = 3;  // all, before today, today
  constexpr int kWordsOfASide = 6;   // the average prices and the quantities
  int k = 0;
  PositionField field = PositionField::kAvailable;
  tag_POSITIONINFO request = {};
  if (id <= Id::kSellPositionToday) {
    k = static_cast<int>(id) - static_cast<int>(Id::kBuyAvgPrice);
    request.direction = static_cast<uint8_t>(k / kWordsOfASide);
    field = k / kWordsOfAScope % 2 == 0 ? PositionField::kAveragePrice : PositionField::kQuantity;
  } else {
    k = static_cast<int>(id) - static_cast<int>(Id::kAvailBuyPos);
    request.direction = static_cast<uint8_t>(k / kWordsOfAScope);
  }
  request.scope = static_cast<uint8_t>(k % kWordsOfAScope);
  SetField(request.code, OrderCode(f, code.ToString()));

  const bool answered = f.m_pTradeHost && f.m_pTradeHost->GetPosition(&request);
  switch (field) {
    case PositionField::kAveragePrice:
      return _qxvalue(answered ? request.averagePrice : 0.0);
    case PositionField::kQuantity:
      return _qxvalue(answered ? request.quantity : 0);
    case PositionField::kAvailable:
      break;
  }
  if (!answered) return _qxvalue(0);
  // Wraps, as the language's integers do, rather than overflow on a host's nonsense.
  return _qxvalue(static_cast<int32_t>(static_cast<uint32_t>(request.quantity) -
                                       static_cast<uint32_t>(request.unavailable)));
}

int32_t OrderStatus(const CFormular& f, const _qxvalue& id) {
  HostRecord<tag_ORDERINFO> room = {};
  if (!f.m_pTradeHost || !f.m_pTradeHost->GetOrderStatus(id.ToInt(), &room.record)) {
    return kNoStatus;
  }
  return room.record.status;
}

}  // namespace

void CFormular::Func_TRADE(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  result.SetValue({});
  const Id id = args.id();
  switch (id) {
    case Id::kBuy:
    case Id::kSell:
      result.SetValue(_qxvalue(PlaceOrder(*this, args, id == Id::kSell ? 1 : 0)));
      break;
    case Id::kDeleteOrder:
      result.SetValue(_qxvalue(DeleteOrder(*this, args[0].Value())));
      break;
    case Id::kTotalEquity:
    case Id::kCurrentCapital:
    case Id::kTotalMargin:
    case Id::kLongMargin:
    case Id::kShortMargin:
      result.SetValue(_qxvalue(AccountFigure(*this, args)));
      break;
    case Id::kAccountId:
      break;  // the host does not tell it
    case Id::kOrderStatus:
      result.SetValue(_qxvalue(OrderStatus(*this, args[0].Value())));
      break;
    default:
      if (id >= Id::kBuyAvgPrice && id <= Id::kAvailSellPosToday) {
        result.SetValue(Position(*this, id, args[0].Value()));
      }
  }
}

}  // namespace tovmir
