// What a formula reaches in the store: other indicators, the functions that users added, and the
// client library of remote strategies. The store implements it and links itself while it is loaded;
// without a store every lookup finds nothing.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/function.h"
#include "tovmir/index_info.h"

namespace tovmir {

// A function exported by a plug-in library, as the call needs it.
struct PluginFunction {
  ResultType resultType = ResultType::kNone;
  std::span<const ArgType> argTypes;
  void* address = nullptr;  // null: the library does not export it
};

// The two entries of the remote-strategy client library. A client keeps the library loaded until it
// is destroyed, which may be after the store let it go.
struct RemoteClientLibrary {
  using Create = void*(TOVMIR_CDECL*)(int, int);
  using Destroy = void(TOVMIR_CDECL*)(void*);
  Create create = nullptr;
  Destroy destroy = nullptr;
  std::shared_ptr<void> module;
};

class StoreLink {
 public:
  // The indicator of that name, or null.
  virtual const tag_INDEXINFO* FindIndex(std::string_view name) const = 0;

  // The compiled user function of `slot` and its number of parameters; null when the slot holds
  // none or its body did not compile.
  virtual const qxfunction* FindCustFunction(size_t slot, int& paramCount) const = 0;

  // False when no plug-in function has that slot.
  virtual bool FindDllFunction(size_t slot, PluginFunction& function) const = 0;

  // Both null when the host has no such library.
  virtual RemoteClientLibrary RemoteClient() const = 0;

  // The host executable's directory, in GBK, without a closing backslash.
  virtual const std::string& HostDir() const = 0;

 protected:
  ~StoreLink() = default;
};

// Set while the store is loaded; calculations read it under the store's lock.
void SetStoreLink(const StoreLink* link);
const StoreLink* GetStoreLink();

}  // namespace tovmir
