// The vocabulary of the formula language.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ids.h"

namespace tovmir {

class CFormular;
class FuncArgs;
struct _qxresult;

enum class ResultType : uint8_t { kNone = 0, kScalar = 1, kSeries = 2, kLikeArgs = 3 };

enum class FuncKind : uint8_t {
  kFunction = 0,
  kSnapshot = 1,  // a datum of the security that has no bars
  kBarData = 2,   // a series without arguments, computed once a run however often it is named
  kDrawing = 3,
  kStyle = 4,  // a style, colour or attribute word
  kSystem = 5,
};

enum class ArgType : uint8_t { kNumber = 1, kArray = 2, kAny = 3 };

// Why a function must be computed over all bars in an update too.
enum class FuncFlags : uint8_t {
  kNone = 0,
  kLooksAhead = 1,    // at later bars, or rewrites earlier ones
  kReadsOutside = 2,  // other securities, other indicators, a random source
  kActs = 4,          // sends an order or shows a box: once a statement, on final values
};

// Computes a call; builtins/series_call.h has the rules that all routines follow.
using Routine = void (CFormular::*)(_qxresult& result, const FuncArgs& args);

struct FuncData {
  Id id = Id::kNoFunction;
  ResultType resultType = ResultType::kLikeArgs;
  int minArgs = 0;
  int maxArgs = 0;
  FuncKind kind = FuncKind::kFunction;
  FuncFlags flags = FuncFlags::kNone;
  std::vector<ArgType> argTypes;
  Routine routine = nullptr;  // without one, a call has no value
  // Bit k: argument k is read as one value, its last, for all bars. When it is a series, that value
  // may change on the last bar, so an update computes such a call over all bars.
  uint32_t valueArgs = 0;

  bool Takes(int argCount) const { return argCount >= minArgs && argCount <= maxArgs; }
};

// Hashes a name where it lies, so that a lookup needs no string of its own.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const {
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return static_cast<size_t>(hash);
  }
};
using NameMap = std::unordered_map<std::string, Id, NameHash, std::equal_to<>>;

// Names are upper case. The maps change only in Init and under the store's write lock.
inline NameMap g_funcNameMap;  // operators too
inline std::unordered_map<Id, FuncData> g_funcDataMap;
inline NameMap g_keywordMap;

// Advances with every change of the maps. A program compiled at an earlier generation may call ids
// that now name other functions, or words that are no longer there.
inline uint64_t g_funcTableGeneration = 0;

// Empties the maps and enters the language, with the groups that `features` selects.
void BuildFuncTable(uint32_t features);

// A null name enters a function that no text can call.
void RegisterFunc(const char* name, FuncData data);
void UnregisterFunc(const std::string& name, Id id);

// These two give Id::kNone for an unknown name.
Id FindFunction(std::string_view name);
Id FindKeyword(std::string_view name);

// The default record for an id that is not registered.
const FuncData& GetFuncData(Id id);

}  // namespace tovmir
