#pragma once
// The bytes of heap the process's allocator has handed out and not taken
// back: what the program itself holds, without the allocator's own reserve,
// its free lists or (under a sanitizer) its bookkeeping.

#include <QtGlobal>

quint64 heapInUse();
