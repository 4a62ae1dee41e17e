// The start of a program built for Microsoft's ABI without that compiler's runtime: its entry, and
// `new` and `delete` from msvcrt.dll, the heap the library frees from.
#include <stddef.h>

extern "C" {
void* __cdecl malloc(size_t size);
void __cdecl free(void* block);
[[noreturn]] void __cdecl exit(int status);

// The compiler's mark that a program uses floating point.
int _fltused = 0;
}

int main();

extern "C" void mainCRTStartup() { exit(main()); }

void* operator new(size_t size) { return malloc(size ? size : 1); }
void* operator new[](size_t size) { return malloc(size ? size : 1); }
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
