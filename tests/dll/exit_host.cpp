// A host whose process ends with an output array left, as dll_tests runs it. The array's formula
// object holds a client of remote strategies. The directories come from TOVMIR_EXIT_SYS and
// TOVMIR_EXIT_USER, whose texts, unlike a command line's, need no quoting. It gives 0 once the
// library has made the array.
#include <windows.h>

#include <cstdlib>

int main() {
  const char* const sysDir = std::getenv("TOVMIR_EXIT_SYS");
  const char* const userDir = std::getenv("TOVMIR_EXIT_USER");
  const HMODULE dll = LoadLibraryW(L"Tovmir.dll");
  if (!sysDir || !userDir || !dll) return 2;
  using Init = int(__stdcall*)(int, const char*, const char*, int, unsigned long);
  using Create = void*(__stdcall*)();
  const auto init =
      reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(dll, "_Tovmir_Init@20")));
  const auto create = reinterpret_cast<Create>(
      reinterpret_cast<void*>(GetProcAddress(dll, "_Tovmir_CreateOutObject@0")));
  if (!init || !create || init(10, sysDir, userDir, 0, 0) != 1) return 3;
  return create() ? 0 : 4;
}
