#include "engine/index_record.h"

#include "engine/text.h"

namespace tovmir {

std::span<const tag_INDEXPARAM> ParamsOf(const tag_INDEXINFO& rec) {
  return std::span(rec.params).first(std::min<size_t>(rec.paramCount, kMaxParams));
}

int FindParam(const tag_INDEXINFO& rec, std::string_view name) {
  int index = 0;
  for (const tag_INDEXPARAM& param : ParamsOf(rec)) {
    if (FieldText(param.name) == name) return index;
    ++index;
  }
  return -1;
}

_qxvalue ParamValue(const tag_INDEXINFO& rec, int param, uint16_t period) {
  const tag_INDEXPARAM& definition = rec.params[param];
  const tag_PARAVALUE* slot =
      rec.paraSet && period < kPeriodSlots ? &rec.paraSet->slots[param][period] : nullptr;
  const bool useDefault = !slot || slot->useDefault;

  _qxvalue value;
  if (definition.type == kParamText) {
    const auto text = useDefault ? FieldText(definition.defaultText) : FieldText(slot->text);
    value.SetString(text.data(), text.size());
  } else {
    value.SetDouble(useDefault ? definition.number.defaultValue : slot->number);
  }
  return value;
}

}  // namespace tovmir
