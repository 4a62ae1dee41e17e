// The colour words, as values within an expression.
#include "engine/attributes.h"
#include "engine/formular.h"

namespace tovmir {

void CFormular::Func_COLOR(_qxresult& result, const FuncArgs& args) {
  // Unlike in an output's modifier, a component that is no integer is at full strength.
  const auto component = [&args](int index) {
    return args[index].Value().IsInt() ? args[index].Value().ToInt() : 255;
  };

  uint32_t color = 0;
  switch (args.id()) {
    case Id::kColor:
      color = ParseHexColor(args[0].Value().ToString());
      break;
    case Id::kColorRgb:
      color = MakeColor(component(0), component(1), component(2));
      break;
    case Id::kSysColor:
      color = HostQuery(args[0].Value().ToInt());
      break;
    default:
      color = NamedColor(args.id());
  }
  result.SetScalar(_qxvalue(static_cast<int32_t>(color)));
}

}  // namespace tovmir
