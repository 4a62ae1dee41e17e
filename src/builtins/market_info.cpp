// What the host knows of the security and its market: names, codes, the period, the market's clock,
// contract and option terms, and the option codes of an underlying. Each value is asked anew on
// every call; whatever the host does not answer stays empty.
//
// Every buffer the host writes into is zeroed first, and a text in it ends at its first NUL or at
// the buffer's end, whichever comes first: the host's terminator is never relied on.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/host_calls.h"
#include "engine/periods.h"

namespace tovmir {
namespace {

// The text buffers that the host fills, terminator included.
constexpr size_t kNameSize = 52;           // security, group and market names
constexpr size_t kFoundOptionSize = 32;    // the code of a found option
constexpr size_t kReferenceCodeSize = 24;  // the code of an option's volatility reference
constexpr size_t kOptionTextSize = 1024;   // the text field of an option's terms
constexpr size_t kListCodeSize = 32;       // each code of an option list

// An underlying has a few hundred options of one expiry and side. A host that counts more than this
// is at fault, and taking its count at face value would cost that many codes of memory.
constexpr int kMaxListedOptions = 4096;

// The items of the host's queries that these words ask.
constexpr int kExpiryDays = 1;
constexpr int kExpiryDate = 2;
constexpr int kRiskFreeRate = 0;
constexpr int kOptionText = 0;
constexpr int kFindOption = 9;
constexpr int kOptionList = 10;
constexpr int kReferenceCode = 11;
constexpr int kMultiplier = 0;
constexpr int kPricePrecision = 1;

// The out values of the contract words before the host is asked: they stand when it answers
// without writing.
constexpr int32_t kDefaultMultiplier = 1;
constexpr int32_t kDefaultPrecision = 2;

// The host's answer is not looked at: a market it does not know reads as a zeroed record.
tag_MARKETINFO MarketInfoOf(CDataHost& host, uint16_t market) {
  return MarketRecordOf(host, market).info;
}

intptr_t SideOf(const _qxresult& put) { return put.Value().ToInt() != 0 ? 'P' : 'C'; }

void SetText(_qxresult& result, std::string_view text) {
  _qxvalue value;
  value.SetString(text.data(), text.size());
  result.SetScalar(value);
}

void SetInt(_qxresult& result, int32_t number) { result.SetScalar(_qxvalue(number)); }

}  // namespace

void CFormular::Func_GETINFO(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  const Id id = args.id();
  switch (id) {
    case Id::kGetTradeUnit:
      return SetInt(result, 1);
    case Id::kGetCode:
      return SetText(result, m_code);
    case Id::kDataPeriod:
      return SetInt(result, LanguagePeriodOf(m_period));
    case Id::kRefVixCode:
      // A text even when the host has none.
      result.SetKind(ResultKind::kScalar, Subtype::kText);
      break;
    default:
      break;
  }
  if (!m_pDataHost) return;
  CDataHost& host = *m_pDataHost;

  switch (id) {
    case Id::kGetMarketId:
      return SetInt(result, host.GetMarketType(m_market));
    case Id::kGetMarketName: {
      const auto market = static_cast<uint16_t>(host.GetMarketByType(args[0].Value().ToInt()));
      return SetText(result, FieldText(MarketInfoOf(host, market).name));
    }
    case Id::kGetGroupId:
    case Id::kGetGroupName: {
      HostText<kNameSize> name;
      int group = 0;
      if (!host.GetGroupInfo(m_market, m_code.c_str(), name.bytes, &group)) return;
      return id == Id::kGetGroupId ? SetInt(result, group) : SetText(result, name.Text());
    }
    case Id::kGetName:
    case Id::kGetNameByCode: {
      const Security security =
          id == Id::kGetName ? OwnSecurity(*this) : SecurityOf(*this, args, 0);
      HostText<kNameSize> name;
      if (!host.GetStockName(security.market, security.code.c_str(), name.bytes)) return;
      return SetText(result, name.Text());
    }
    case Id::kIsContract: {
      const std::string text = UpperCase(args[0].Value().ToString());
      if (text.empty()) return;
      return SetInt(result, host.IsContract(m_market, m_code.c_str(), text.c_str()));
    }
    case Id::kStkType:
      return SetInt(result, host.GetStockType(m_market, m_code.c_str()));
    case Id::kExpiredDate:
    case Id::kDaysToExpired: {
      const Security security = SecurityOf(*this, args, 0);
      const int item = id == Id::kExpiredDate ? kExpiryDate : kExpiryDays;
      const std::optional<int32_t> answer =
          AskValue(host, QUERY_EXPIRY, item, int32_t{0}, QueryMarket(security.market),
                   security.code.c_str());
      if (answer) SetInt(result, *answer);
      return;
    }
    case Id::kRiskFreeRate: {
      if (const std::optional<double> rate = AskValue(host, QUERY_RATE, kRiskFreeRate, 0.0)) {
        result.SetScalar(_qxvalue(*rate));
      }
      return;
    }
    case Id::kFindOption: {
      const Security security = SecurityOf(*this, args, 0);
      double strike = args[3].Value().ToDouble();
      HostText<kFoundOptionSize> found;
      if (!AskHost(host, QUERY_OPTION, kFindOption, QueryMarket(security.market),
                   security.code.c_str(), args[1].Value().ToInt(), SideOf(args[2]), &strike,
                   found.bytes)) {
        return;
      }
      return SetText(result, found.Text());
    }
    case Id::kVolMultiplier:
    case Id::kPricePrecision: {
      const Security security = SecurityOf(*this, args, 0);
      const bool multiplier = id == Id::kVolMultiplier;
      const std::optional<int32_t> answer =
          AskValue(host, QUERY_CONTRACT, multiplier ? kMultiplier : kPricePrecision,
                   multiplier ? kDefaultMultiplier : kDefaultPrecision,
                   QueryMarket(security.market), security.code.c_str());
      if (answer) SetInt(result, *answer);
      return;
    }
    case Id::kRefVixCode: {
      const Security security = SecurityOf(*this, args, 0);
      HostText<kReferenceCodeSize> code;
      if (!AskHost(host, QUERY_OPTION, kReferenceCode, QueryMarket(security.market),
                   security.code.c_str(), code.bytes)) {
        return;
      }
      return SetText(result, code.Text());
    }
    default:
      return;
  }
}

void CFormular::Func_MARKETINFO(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  if (!m_pDataHost) return;
  CDataHost& host = *m_pDataHost;

  switch (args.id()) {
    case Id::kMarketDate:
    case Id::kMarketTime: {
      tag_MARKETTIME clock = {};
      if (!host.GetMarketTime(m_market, &clock)) return;
      const uint32_t date = clock.date;
      const int minute = static_cast<int>(date & 0x3F);
      const int hour = static_cast<int>((date >> 6) & 0x1F);
      const int day = static_cast<int>((date >> 11) & 0x1F);
      const int month = static_cast<int>((date >> 16) & 0xF);
      const int year = static_cast<int>(date >> 20);
      const int second = static_cast<int>(clock.second >> 26);
      const int value = args.id() == Id::kMarketDate ? (year - 1900) * 10000 + month * 100 + day
                                                     : hour * 10000 + minute * 100 + second;
      return result.SetScalar(_qxvalue(static_cast<double>(value)));
    }
    case Id::kTimePoint:
      return SetInt(result, static_cast<uint16_t>(host.GetCurTimePoint(m_market)));
    case Id::kTotalPoint:
      return SetInt(result, static_cast<uint16_t>(host.GetTotalTimePoints(m_market)));
    case Id::kOpenTime:
      return SetInt(result, MarketInfoOf(host, m_market).openingTime);
    case Id::kCloseTime:
      return SetInt(result, MarketInfoOf(host, m_market).closingTime);
    case Id::kMarketStatus:
      return SetInt(result, host.GetMarketStatus(m_market));
    default:
      return;
  }
}

int CFormular::GetOptionInfoField(uint16_t market, const char* code, int n, _qxresult& result) {
  if (!m_pDataHost) return 0;
  CDataHost& host = *m_pDataHost;
  const intptr_t hostMarket = QueryMarket(market);

  switch (n) {
    case 0:
    case 10:
    case 11:
      // These would ask the items whose answers are the whole terms' text, a list and a code, none
      // of which fits the out value of a field.
      return 0;
    case 1: {
      HostText<kOptionTextSize> text;
      if (!AskHost(host, QUERY_OPTION, kOptionText, hostMarket, code, text.bytes)) {
        return 0;
      }
      SetText(result, text.Text());
      return 1;
    }
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9: {
      const std::optional<int32_t> answer =
          AskValue(host, QUERY_OPTION, n - 1, int32_t{0}, hostMarket, code);
      if (!answer) return 0;
      SetInt(result, *answer);
      return 1;
    }
    default: {
      const int item = n == 5 || n == 6 ? n - 1 : n;
      const std::optional<double> answer =
          AskValue(host, QUERY_OPTION, item, 0.0, hostMarket, code);
      if (!answer) return 0;
      result.SetScalar(_qxvalue(*answer));
      return 1;
    }
  }
}

void CFormular::Func_OPTIONINFO(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  GetOptionInfoField(m_market, m_code.c_str(), args[0].Value().ToInt(), result);
}

void CFormular::Func_OPTIONINFO2(_qxresult& result, const FuncArgs& args) {
  result.SetKind(ResultKind::kScalar, Subtype::kNumber);
  const Security security = SecurityOf(*this, args, 1);
  GetOptionInfoField(security.market, security.code.c_str(), args[0].Value().ToInt(), result);
}

// The list's cells are its codes, not bars. The host is asked for the count first, then for the
// codes; the count of the first answer is all that is read, whatever the second one says.
void CFormular::Func_OPTIONLIST(_qxresult& result, const FuncArgs& args) {
  if (!m_pDataHost) return;
  CDataHost& host = *m_pDataHost;
  const Security security = SecurityOf(*this, args, 0);
  const intptr_t n = args[1].Value().ToInt();
  const intptr_t side = SideOf(args[2]);

  const intptr_t market = QueryMarket(security.market);
  const int counted =
      AskHost(host, QUERY_OPTION, kOptionList, market, security.code.c_str(), n, side);
  if (counted <= 0) return;
  const int count = std::min(counted, kMaxListedOptions);

  std::vector<char> codes(count * kListCodeSize);
  if (!AskHost(host, QUERY_OPTION, kOptionList, market, security.code.c_str(), n, side,
               codes.data(), count)) {
    return;
  }
  result.SetKind(ResultKind::kSeries, Subtype::kText);
  result.cells = Series(count, m_valuePool);
  for (int index = 0; index < count; ++index) {
    const std::string_view slot(codes.data() + index * kListCodeSize, kListCodeSize);
    const std::string_view code = slot.substr(0, slot.find('\0'));
    result.cells[index].SetString(code.data(), code.size());
  }
}

// Up to the last cell that holds anything; anything but a series is no list.
void CFormular::Func_LISTSIZE(_qxresult& result, const FuncArgs& args) {
  const _qxresult& list = args[0];
  int size = 0;
  if (list.IsSeries()) {
    size = list.Count();
    while (size > 0 && list.cells[size - 1].IsEmpty()) --size;
  }
  SetInt(result, size);
}

}  // namespace tovmir
