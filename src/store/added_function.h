// The functions that users add to the language: written in it, or exported by a plug-in library.
// A formula calls one by its quoted name, "CUSTOMED@NAME" or "MODULE@NAME".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formular.h"
#include "platform/platform.h"

namespace tovmir {

// Of each kind, deleted ones included: one more would take an id from the next range.
constexpr size_t kMaxAddedFunctions = 500;
constexpr size_t kMaxAddedFunctionArgs = 16;

// These two are stored as they stand. Their `slot` fields are written as zero and never read.

struct qxcustfuncinfo {
  char name[32];
  uint32_t bodyLength;  // has a meaning in the file only
  uint32_t bodySlot;
  uint32_t paramCount;
  char paramNames[kMaxAddedFunctionArgs][16];
  ArgType paramTypes[kMaxAddedFunctionArgs];
  ResultType resultType;
  char brief[64];
  char usage[515];
  uint32_t functionSlot;
  uint32_t formulaSlot;
};
static_assert(sizeof(qxcustfuncinfo) == 904);

struct tag_DllFuncInfo {
  char module[32];  // without ".dll"
  char function[32];
  ResultType resultType;
  uint8_t argCount;
  ArgType argTypes[kMaxAddedFunctionArgs];
  char brief[64];
  char usage[514];
  uint32_t moduleSlot;
  uint32_t addressSlot;
  uint32_t isSystem;  // nonzero: in the system directory's "Dll" folder, not the user's
  uint8_t reserved;
  uint8_t spare[3];
};
static_assert(sizeof(tag_DllFuncInfo) == 676);

// What the store holds of each. A deleted function leaves an empty one in its slot, so that the
// others keep their ids.

struct CustFunction {
  qxcustfuncinfo info = {};
  std::string body;
  std::unique_ptr<CFormular> formula;    // which compiled the body
  std::unique_ptr<qxfunction> function;  // null when the body does not compile

  bool IsDeleted() const { return info.name[0] == '\0'; }
};

struct DllFunction {
  tag_DllFuncInfo info = {};
  Module module;
  void* address = nullptr;
  std::string file;  // that it was read from or last saved to; empty before either

  bool IsDeleted() const { return info.module[0] == '\0'; }
};

// Enter the function of a slot into the function table and the descriptions, or take it out.
void Register(const qxcustfuncinfo& info, size_t slot);
void Register(const tag_DllFuncInfo& info, size_t slot);
void Unregister(const qxcustfuncinfo& info, size_t slot);
void Unregister(const tag_DllFuncInfo& info, size_t slot);

// Neither a formula nor Windows tells names apart by their case.
bool IsSameName(std::string_view a, std::string_view b);

// Puts a function in place of the one in `slot`, or behind the last when `slot` is their number,
// and registers it. Null when all slots are taken.
template <class Function>
Function* PutInSlot(std::vector<Function>& slots, size_t slot, Function entry) {
  if (slot == kMaxAddedFunctions) return nullptr;
  if (slot == slots.size()) {
    slots.push_back(std::move(entry));
  } else {
    Unregister(slots[slot].info, slot);
    slots[slot] = std::move(entry);
  }
  Register(slots[slot].info, slot);
  return &slots[slot];
}

}  // namespace tovmir
