// The wall between the library and the host.
#pragma once

namespace tovmir {

// No exception may reach the host: a call that throws, for exhausted memory above all, gives
// `failed`.
template <class Result, class Action>
Result Guarded(Result failed, Action action) noexcept {
  try {
    return action();
  } catch (...) {
    return failed;
  }
}

}  // namespace tovmir
