// A remote-strategy client for the tests. It answers every query with what the test last set
// through its Test* functions, and keeps a line that describes the last query.
//
// The library loads and frees this module at every Init and UnInit, thousands of times in a test
// run. It uses nothing of the C++ runtime, whose start-up in each loading of a module takes a
// thread-local slot that its unloading does not give back, and Windows has 1088 of them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#ifdef _WIN32
#define CLIENT_EXPORT extern "C" __declspec(dllexport)
#define CLIENT_STDCALL __stdcall
#define CLIENT_CDECL __cdecl
#else
#define CLIENT_EXPORT extern "C" __attribute__((visibility("default")))
#define CLIENT_STDCALL
#define CLIENT_CDECL
#endif

namespace {

// year (2 bytes), month, day, hour, minute, second, four flags
constexpr size_t kRecordSize = 11;
constexpr int kMaxRecords = 1000;

struct Answer {
  int result = 0;
  int count = 0;  // what the query reports, whatever it wrote
  int recordCount = 0;
  unsigned char records[kMaxRecords * kRecordSize] = {};
};

Answer g_answer;
int g_queries = 0;
char g_lastQuery[2048] = {};
// Charts on several threads destroy their clients at once.
int g_destroyed = 0;

// With TOVMIR_CLIENT_LOG set, each client made or destroyed adds a line to that file, which
// outlives the process.
void Log(const char* line) {
  const char* const path = getenv("TOVMIR_CLIENT_LOG");
  FILE* const file = path ? fopen(path, "ab") : nullptr;
  if (!file) return;
  fputs(line, file);
  fclose(file);
}

class Client {
 public:
  virtual void CLIENT_STDCALL Reserved0() {}
  virtual void CLIENT_STDCALL Reserved1() {}
  virtual int CLIENT_STDCALL QueryTactics(const char* host, int port, const char* a2,
                                          const char* a3, const char* user, const char* a4,
                                          int marketClass, const char* code, int period, int one,
                                          int* count, unsigned char* records, int zero) {
    ++g_queries;
    snprintf(g_lastQuery, sizeof g_lastQuery, "%s|%d|%s|%s|%s|%s|%d|%s|%d|%d|%d|%d", host, port, a2,
             a3, user, a4, marketClass, code, period, one, *count, zero);
    const int room = *count > 0 ? *count : 0;
    const int written = g_answer.recordCount < room ? g_answer.recordCount : room;
    memcpy(records, g_answer.records, written * kRecordSize);
    *count = g_answer.count;
    return g_answer.result;
  }
};

}  // namespace

CLIENT_EXPORT void* CLIENT_CDECL CreateZQSClient(int, int) {
  Log("create\n");
  void* const memory = malloc(sizeof(Client));
  return memory ? new (memory) Client : nullptr;
}

CLIENT_EXPORT void CLIENT_CDECL DestroyZQSClient(void* client) {
  Log("destroy\n");
  __atomic_add_fetch(&g_destroyed, 1, __ATOMIC_RELAXED);
  if (!client) return;
  static_cast<Client*>(client)->~Client();
  free(client);
}

// The clients destroyed since the module was loaded.
CLIENT_EXPORT int CLIENT_CDECL TestDestroyedCount() {
  return __atomic_load_n(&g_destroyed, __ATOMIC_RELAXED);
}

// What every later query answers: its result, the count it reports and the records it writes, as
// far as they fit. Also forgets the queries so far.
CLIENT_EXPORT void CLIENT_CDECL TestSetAnswer(int result, int count, const void* records,
                                              int recordCount) {
  recordCount = recordCount < 0 ? 0 : recordCount > kMaxRecords ? kMaxRecords : recordCount;
  g_answer.result = result;
  g_answer.count = count;
  g_answer.recordCount = recordCount;
  if (recordCount > 0) memcpy(g_answer.records, records, recordCount * kRecordSize);
  g_queries = 0;
  g_lastQuery[0] = '\0';
}

CLIENT_EXPORT int CLIENT_CDECL TestQueryCount() { return g_queries; }

// "host|port|A2|A3|user|A4|market class|code|period|1|capacity|0"
CLIENT_EXPORT const char* CLIENT_CDECL TestLastQuery() { return g_lastQuery; }
