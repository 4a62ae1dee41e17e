/*
 * Runs the work on a thread of fixed stack size, below a frame that takes a quarter of it, and
 * waits for the end.
 */
#include "support/small_stack.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include "tovmir/abi.h"

namespace tovmir {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr size_t kStack = 8 << 20;
#else
constexpr size_t kStack = 1 << 20;
#endif

template <class Result>
Result TOVMIR_STDCALL RunBelowHost(void* work) {
  // Volatile and touched after the call, so the array stays in the frame while the work runs.
  volatile char hostFrames[kStack / 4] = {};
  (*static_cast<std::function<void()>*>(work))();
  hostFrames[0] = hostFrames[1];
  return Result();
}

}  // namespace

void OnSmallStack(std::function<void()> work) {
#ifdef _WIN32
  // The flag makes kStack the reserved size; otherwise it would be the initial commit. `work` can
  // go by address, since this function waits.
  const HANDLE thread = CreateThread(nullptr, kStack, RunBelowHost<DWORD>, &work,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
#else
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStack);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, RunBelowHost<void*>, &work), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
#endif
}

}  // namespace tovmir
