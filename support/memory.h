// Blocks of memory for the support and message libraries.
//
// Everything these libraries hold lives in blocks from the C runtime's
// malloc and goes back through free: strings and vectors cross between the
// plug-in and the host library, which share that one heap. None of their
// operations can tell a caller that an allocation failed (no exceptions, no
// error results), so running out of memory ends the process where it
// happens, rather than leaving a null block to be written through later.
#ifndef ARLAN_SUPPORT_MEMORY_H
#define ARLAN_SUPPORT_MEMORY_H

#include <stdlib.h>

// malloc, or the end of the process when the heap has no block to give.
inline void* checked_malloc(size_t bytes) {
  void* block = malloc(bytes);
  if (block == nullptr && bytes != 0) abort();
  return block;
}

// calloc (a zeroed block of count elements), or the end of the process.
inline void* checked_calloc(size_t count, size_t size) {
  void* block = calloc(count, size);
  if (block == nullptr && count != 0 && size != 0) abort();
  return block;
}

#endif  // ARLAN_SUPPORT_MEMORY_H
