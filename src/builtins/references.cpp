// Looking at other bars than the current one.
#include "builtins/series_call.h"

namespace tovmir {

void CFormular::Func_REF(_qxresult& result, const FuncArgs& args) {
  SeriesCall call(*this, result, args);
  if (!call.AcceptsNumbers({0})) return;
  const Elements x = call.Arg(0);
  const Elements offsets = call.Arg(1);
  for (const int bar : call.Bars()) {
    const int source = bar - std::max(offsets[bar].ToInt(), 0);
    if (source >= 0) call[bar] = x[source];
  }
}

}  // namespace tovmir
