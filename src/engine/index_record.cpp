#include "engine/index_record.h"

#include <algorithm>
#include <charconv>

#include "engine/text.h"

namespace tovmir {
namespace {

// The number at the start of `text` as "%d" reads it: white space, an optional sign, and at least
// one digit.
std::optional<int> LeadingNumber(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t at = std::min(text.find_first_not_of(kSpace), text.size());
  // from_chars takes a minus sign but no plus.
  if (at < text.size() && text[at] == '+') {
    ++at;
    if (at < text.size() && text[at] == '-') return std::nullopt;
  }
  int number = 0;
  const auto [stop, error] = std::from_chars(text.data() + at, text.data() + text.size(), number);
  if (error != std::errc()) return std::nullopt;
  return number;
}

}  // namespace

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

std::optional<int> FindOutputLine(const tag_INDEXINFO& rec, std::string_view name) {
  const int named = std::min<int>(rec.outputCount, kInlineOutputNames);
  for (int i = 0; i < named; ++i) {
    if (FieldText(rec.firstOutputNames[i]) == name) return i;
  }
  if (!name.starts_with('#')) return std::nullopt;
  const std::optional<int> number = LeadingNumber(name.substr(1));
  if (!number || *number < 0 || *number >= rec.outputCount) return std::nullopt;
  return number;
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
