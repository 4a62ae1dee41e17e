// Signals that a remote strategy server computed for a security, one set a bar, fetched through the
// host's client library. Each distinct request is asked once a run.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "builtins/host_calls.h"
#include "builtins/series_call.h"
#include "engine/periods.h"
#include "engine/text.h"
#include "platform/platform.h"

namespace tovmir {

constexpr int kSignalFlags = 4;

#pragma pack(push, 1)
// One bar's signals, as the client writes them, in ascending order of time.
struct RemoteSignal {
  uint16_t year;  // in full
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t flags[kSignalFlags];
};
#pragma pack(pop)

static_assert(sizeof(RemoteSignal) == 11, "the client's record");

// The client library's object. Its first two functions are not called. Not in an unnamed
// namespace: the objects come from elsewhere, and the compiler must not think it sees every class
// derived from this one.
class CRemoteTacticsClient {
 public:
  virtual void TOVMIR_STDCALL Reserved0() = 0;
  virtual void TOVMIR_STDCALL Reserved1() = 0;
  // Nonzero when answered. `count` comes in as the capacity of `records` and goes out as the
  // number of records written.
  virtual int TOVMIR_STDCALL QueryTactics(const char* host, int port, const char* a2,
                                          const char* a3, const char* user, const char* a4,
                                          int marketClass, const char* code, int period, int one,
                                          int* count, RemoteSignal* records, int zero) = 0;

 protected:
  ~CRemoteTacticsClient() = default;
};

namespace {

// The client's buffers for the server's host name and the user name, less the NUL.
constexpr size_t kMaxHostLength = 31;
constexpr size_t kMaxUserLength = 63;

// The client is an object of another module that shares no type with this one, only the layout
// of its virtual functions; the sanitizer's check of its dynamic type cannot apply.
__attribute__((no_sanitize("vptr"))) bool Ask(void* client, const char* host, int port,
                                              const char* a2, const char* a3, const char* user,
                                              const char* a4, int marketClass, const char* code,
                                              int period, int* count, RemoteSignal* records) {
  return static_cast<CRemoteTacticsClient*>(client)->QueryTactics(
             host, port, a2, a3, user, a4, marketClass, code, period, 1, count, records, 0) != 0;
}

// A number that orders as the record's date and time do.
uint64_t TimeOf(const RemoteSignal& r) {
  uint64_t time = r.year;
  for (const uint8_t part : {r.month, r.day, r.hour, r.minute, r.second}) time = time << 8 | part;
  return time;
}

RemoteSignal RecordOf(const tag_HISDAT& bar) {
  return {bar.year, bar.month, bar.day, bar.hour, bar.minute, bar.second, {}};
}

// The user that the host logged in, from its "User.ini"; empty when there is none.
std::string UserName() {
  const StoreLink* const store = GetStoreLink();
  if (!store) return {};
  const auto user = ReadIniValue(store->HostDir() + "\\User.ini", "Nomal", "User");
  return user ? std::string(CutText(*user, kMaxUserLength)) : std::string();
}

// "host:port", or "host" for port 0. The port reads as much of a number as there is.
std::pair<std::string, int> SplitServer(std::string_view server) {
  const size_t colon = server.find(':');
  std::string host(CutText(server.substr(0, colon), kMaxHostLength));
  if (colon == server.npos) return {std::move(host), 0};
  const std::string port(server.substr(colon + 1));
  const long number = std::strtol(port.c_str(), nullptr, 10);
  return {std::move(host), static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX))};
}

}  // namespace

// One request of this run and its answer. The texts are kept whole, so that requests that differ
// only beyond what the client's buffers take are not taken for one another.
struct CFormular::RemoteTacitcsResult {
  std::string server;
  std::string a2;
  std::string a4;
  int marketClass = 0;
  std::string code;
  uint16_t period = 0;
  bool answered = false;
  std::vector<RemoteSignal> records;  // one a bar, when answered

  bool IsFor(const RemoteTacitcsResult& other) const {
    return server == other.server && a2 == other.a2 && a4 == other.a4 &&
           marketClass == other.marketClass && code == other.code && period == other.period;
  }
};

namespace {

// Asks the client once for the request, and gives each bar the answer's record of its own time; a
// bar without one has no signal.
void Fetch(const CFormular& f, CFormular::RemoteTacitcsResult& request, const std::string& a3) {
  std::vector<RemoteSignal> answer(f.m_barCount);
  int count = f.m_barCount;
  const auto [host, port] = SplitServer(request.server);
  request.answered = Ask(f.m_hRemoteClient, host.c_str(), port, request.a2.c_str(), a3.c_str(),
                         UserName().c_str(), request.a4.c_str(), request.marketClass,
                         request.code.c_str(), request.period, &count, answer.data());
  if (!request.answered) return;
  const int given = std::clamp(count, 0, f.m_barCount);
  int next = 0;
  for (const tag_HISDAT& bar : f.Bars()) {
    RemoteSignal& record = request.records.emplace_back(RecordOf(bar));
    while (next < given && TimeOf(answer[next]) < TimeOf(record)) ++next;
    if (next < given && TimeOf(answer[next]) == TimeOf(record)) {
      std::ranges::copy(answer[next++].flags, record.flags);
    }
  }
}

}  // namespace

void CFormular::Func_REMOTETACTICS(_qxresult& result, const FuncArgs& args) {
  constexpr int kCodeArg = 5;
  constexpr int kPeriodArg = 6;
  const int mode = args[0].Value().ToInt();
  RemoteTacitcsResult key;
  key.server = args[1].Value().ToString();
  key.a2 = args[2].Value().ToString();
  const std::string a3 = args[3].Value().ToString();
  key.a4 = args[4].Value().ToString();

  const std::string code = args.size() > kCodeArg ? args[kCodeArg].Value().ToString() : "";
  if (code.empty()) {
    key.code = m_code;
    if (m_pDataHost) key.marketClass = m_pDataHost->GetMarketType(m_market);
  } else {
    key.code = code;
    Security parsed;
    if (m_pDataHost && ParseCodeOf(*m_pDataHost, code, parsed)) {
      key.code = parsed.code;
      key.marketClass = m_pDataHost->GetMarketType(parsed.market);
    }
  }
  key.period = args.size() > kPeriodArg ? HostPeriodOf(args[kPeriodArg].Value().ToInt(), m_period)
                                        : m_period;

  auto found = std::ranges::find_if(m_remoteResults,
                                    [&key](const auto& stored) { return stored->IsFor(key); });
  if (found == m_remoteResults.end()) {
    if (!m_hRemoteClient || m_barCount <= 0) return;
    Fetch(*this, key, a3);
    m_remoteResults.push_back(std::make_shared<RemoteTacitcsResult>(std::move(key)));
    found = std::prev(m_remoteResults.end());
  }
  const RemoteTacitcsResult& request = **found;

  SeriesCall call(*this, result, args);
  call.Shape();
  const int flag = mode >= 0 && mode < kSignalFlags ? mode : 0;
  for (const int bar : call.Bars()) {
    if (request.answered && bar < std::ssize(request.records)) {
      call[bar].SetBool(request.records[bar].flags[flag] != 0);
    } else {
      call[bar].Clear();
    }
  }
}

}  // namespace tovmir
