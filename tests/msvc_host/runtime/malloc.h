// See stdio.h.
#pragma once

#include <stddef.h>

extern "C" {

struct _HEAPINFO {
  int* _pentry;
  size_t _size;
  int _useflag;
};

enum { _HEAPEMPTY = -1, _HEAPOK = -2, _HEAPBADBEGIN = -3, _HEAPBADNODE = -4, _HEAPEND = -5 };
enum { _FREEENTRY = 0, _USEDENTRY = 1 };

// Each call advances the entry to the next block; a null _pentry starts the walk.
int __cdecl _heapwalk(_HEAPINFO* entry);
}
