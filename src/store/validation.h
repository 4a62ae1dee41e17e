// What a record from a file must satisfy before anything else looks at it: counts within their
// arrays, fixed strings terminated, a name. Entries beyond a count may hold anything.
#pragma once

#include <string_view>

#include "store/added_function.h"
#include "store/func_desc.h"
#include "tovmir/index_info.h"

namespace tovmir {

bool IsValid(const tag_INDEXINFO& rec);  // with its buffer of output names
bool IsValid(const tag_ParaSet& set);
bool IsValid(const qxcustfuncinfo& info);
bool IsValid(const tag_DllFuncInfo& info);
bool IsValid(const FuncDescHead& head);

// Whether the name of a plug-in or of its function, which becomes part of a path, stays inside its
// folder. Ask before loading the library.
bool IsPlainFileName(std::string_view name);

}  // namespace tovmir
