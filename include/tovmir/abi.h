// What the public headers need of the compiler. They include nothing beyond <stddef.h> and
// <stdint.h>, so that they fit whatever runtime a host is built on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define TOVMIR_STDCALL __stdcall
#define TOVMIR_CDECL __cdecl
#else
#define TOVMIR_STDCALL
#define TOVMIR_CDECL
#endif

// The DLL is a 32-bit library; the 64-bit build exists for tests and tools.
#if UINTPTR_MAX == 0xFFFFFFFFu
#define TOVMIR_32_BIT 1
#else
#define TOVMIR_32_BIT 0
#endif

// Hosts, plug-ins and stored files depend on these layouts: a change must not compile.
#define TOVMIR_PIN_SIZE(type, size) \
  static_assert(!TOVMIR_32_BIT || sizeof(type) == (size), "size of " #type)
#define TOVMIR_PIN_OFFSET(type, field, offset) \
  static_assert(!TOVMIR_32_BIT || offsetof(type, field) == (offset), "offset of " #field)

#ifdef __GNUC__
#define TOVMIR_COLD __attribute__((cold, noinline))
// Around the pins of a class with a virtual table, for which offsetof works but is warned of.
#define TOVMIR_BEGIN_CLASS_PINS \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define TOVMIR_END_CLASS_PINS _Pragma("GCC diagnostic pop")
#else
#define TOVMIR_COLD
#define TOVMIR_BEGIN_CLASS_PINS
#define TOVMIR_END_CLASS_PINS
#endif

#ifdef _MSC_VER
extern "C" long __cdecl _InterlockedExchangeAdd(long volatile*, long);
#pragma intrinsic(_InterlockedExchangeAdd)
#endif

// HWND is a pointer to this.
struct HWND__;

// Slot 0 of the virtual table of CalcInterface and _outputdata, whose one virtual function is
// their destructor, is filled as Microsoft's compiler fills it: one function that destroys the
// object and returns its block. Bit 0 of `flags` asks it to free the block as well; bit 1 says
// that the object is the first of an array made by `new[]`, whose count stands in the word before
// it, and that the whole array goes. Compilers of that ABI declare a virtual destructor;
// others see the slot as the function `DeletingDestructor`, which is what it is, and a destructor
// that is not virtual. The library frees with the C runtime it is linked with, msvcrt.dll: an
// object that a host makes with its own `new` and deletes through the slot must come from that
// heap.
#ifndef _MSC_VER
namespace tovmir {

template <class T>
void* DestroyThroughSlot(T* object, unsigned int flags) {
  if (flags & 2) {
    size_t* const count = reinterpret_cast<size_t*>(object) - 1;
    for (size_t i = *count; i-- > 0;) object[i].T::~T();
    if (flags & 1) ::operator delete[](count);
    return count;
  }
  object->T::~T();
  if (flags & 1) ::operator delete(object);
  return object;
}

}  // namespace tovmir
#endif

namespace tovmir {

// Returns the new count.
inline uint32_t AtomicAdd(uint32_t* count, int32_t amount) {
#ifdef _MSC_VER
  return static_cast<uint32_t>(
      _InterlockedExchangeAdd(reinterpret_cast<long volatile*>(count), amount) + amount);
#else
  return __atomic_add_fetch(count, static_cast<uint32_t>(amount), __ATOMIC_ACQ_REL);
#endif
}

}  // namespace tovmir
