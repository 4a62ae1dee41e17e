#include "store/validation.h"

#include <algorithm>

#include "engine/text.h"

namespace tovmir {
namespace {

constexpr auto IsTerminated = [](const auto& field) {
  return FieldText(field).size() < sizeof field;
};

bool IsName(const auto& field) { return field[0] != '\0' && IsTerminated(field); }

template <class T, size_t N>
bool FirstAre(const T (&entries)[N], size_t count, auto isGood) {
  return count <= N && std::all_of(entries, entries + count, isGood);
}

bool IsValidParam(const tag_INDEXPARAM& param) {
  return IsTerminated(param.name) && (param.type != kParamText || IsTerminated(param.defaultText));
}

bool IsValidReference(const tag_INDEXREF& reference) { return IsTerminated(reference.code); }

// A set does not know which of its parameters are texts, but a number leaves zeros behind it too.
bool IsValidSlot(const tag_PARAVALUE& slot) { return slot.useDefault || IsTerminated(slot.text); }

}  // namespace

bool IsValid(const tag_INDEXINFO& rec) {
  return IsName(rec.name) && !(rec.flags & kFlagDeleted) && IsTerminated(rec.shortcut) &&
         IsTerminated(rec.description) && FirstAre(rec.params, rec.paramCount, IsValidParam) &&
         rec.dividerCount <= kMaxDividers && rec.refLineCount <= kMaxRefLines &&
         FirstAre(rec.references, rec.referenceCount, IsValidReference) &&
         FirstAre(rec.firstOutputNames, std::min<size_t>(rec.outputCount, kInlineOutputNames),
                  IsTerminated) &&
         std::all_of(rec.outputNames, rec.outputNames + rec.outputCount, IsTerminated);
}

bool IsValid(const tag_ParaSet& set) {
  return IsName(set.name) && FirstAre(set.slots, set.paramCount, [](const auto& periods) {
           return std::ranges::all_of(periods, IsValidSlot);
         });
}

bool IsValid(const qxcustfuncinfo& info) {
  return IsName(info.name) && FirstAre(info.paramNames, info.paramCount, IsTerminated) &&
         info.resultType <= ResultType::kLikeArgs && IsTerminated(info.brief) &&
         IsTerminated(info.usage);
}

bool IsValid(const tag_DllFuncInfo& info) {
  return IsName(info.module) && IsPlainFileName(info.module) && IsName(info.function) &&
         IsPlainFileName(info.function) && info.argCount <= kMaxAddedFunctionArgs &&
         info.resultType <= ResultType::kSeries && IsTerminated(info.brief) &&
         IsTerminated(info.usage);
}

bool IsValid(const FuncDescHead& head) { return IsName(head.name) && IsTerminated(head.brief); }

// Judged on the characters that the system will see: a GBK character may end in a backslash's byte.
bool IsPlainFileName(std::string_view name) {
  return GbkToWideStd(name).find_first_of(L"\\/:") == std::wstring::npos;
}

}  // namespace tovmir
