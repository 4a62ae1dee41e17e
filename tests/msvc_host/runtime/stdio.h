// What a host built with Microsoft's compiler takes from its C runtime, declared for the programs
// here, which are built without that compiler's own headers and libraries: msvcrt.dll serves them.
#pragma once

extern "C" {
int __cdecl printf(const char* format, ...);
int __cdecl puts(const char* text);
}
