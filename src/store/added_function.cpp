#include "store/added_function.h"

#include <span>

#include "engine/text.h"
#include "store/func_desc.h"

namespace tovmir {
namespace {

// How the language knows a function.
struct Identity {
  std::string name;
  Id id;

  // The lexer upper-cases a quoted name before it looks it up.
  std::string CalledName() const { return UpperCase(name); }
  std::string DescribedName() const { return '"' + name + '"'; }
};

Id IdOf(Id first, size_t slot) { return static_cast<Id>(ToNumber(first) + slot); }

Identity IdentityOf(const qxcustfuncinfo& info, size_t slot) {
  return {FormatText(L"CUSTOMED@%s", {info.name}), IdOf(Id::kFirstCustFunction, slot)};
}

Identity IdentityOf(const tag_DllFuncInfo& info, size_t slot) {
  return {FormatText(L"%s@%s", {info.module, info.function}), IdOf(Id::kFirstDllFunction, slot)};
}

void Enter(const Identity& identity, const auto& info, std::span<const ArgType> args,
           uint8_t category, Routine routine) {
  // Nobody knows which bars such a function reads, so an update computes them all.
  const int argCount = static_cast<int>(args.size());
  RegisterFunc(identity.CalledName().c_str(), {.id = identity.id,
                                               .resultType = info.resultType,
                                               .minArgs = argCount,
                                               .maxArgs = argCount,
                                               .flags = FuncFlags::kLooksAhead,
                                               .argTypes = {args.begin(), args.end()},
                                               .routine = routine});
  RemoveFuncDescs(identity.DescribedName());
  AddFuncDesc(identity.id, category, kVisibleInBoth, identity.DescribedName(), info.brief,
              info.usage);
}

void Remove(const Identity& identity) {
  UnregisterFunc(identity.CalledName(), identity.id);
  RemoveFuncDescs(identity.DescribedName());
}

}  // namespace

bool IsSameName(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

void Register(const qxcustfuncinfo& info, size_t slot) {
  Enter(IdentityOf(info, slot), info, {info.paramTypes, info.paramCount}, kCategoryCustFunction,
        &CFormular::CallCustFunc);
}

void Register(const tag_DllFuncInfo& info, size_t slot) {
  Enter(IdentityOf(info, slot), info, {info.argTypes, info.argCount}, kCategoryDllFunction,
        &CFormular::CallDllFunc);
}

void Unregister(const qxcustfuncinfo& info, size_t slot) { Remove(IdentityOf(info, slot)); }

void Unregister(const tag_DllFuncInfo& info, size_t slot) { Remove(IdentityOf(info, slot)); }

}  // namespace tovmir
