// See stdio.h.
#pragma once

#include <stddef.h>

extern "C" {
int __cdecl strcmp(const char* a, const char* b);
size_t __cdecl strlen(const char* text);
void* __cdecl memset(void* target, int value, size_t count);
// The two ranges must not overlap, or the result of the copy is undefined.
void* __cdecl memcpy(void* target, const void* source, size_t count);
}
