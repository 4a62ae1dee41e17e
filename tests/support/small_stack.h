// A host's calculating thread: 1 MB of stack, of which the host has used a quarter by the time it
// calls the library.
#pragma once

#include <functional>

namespace tovmir {

// Runs `work` on such a thread and waits for it. Under the address sanitizer, which makes every
// frame several times as large, the thread has 8 MB.
void OnSmallStack(std::function<void()> work);

}  // namespace tovmir
