// Blocks of memory for the support and message libraries.
//
// Everything these libraries hold lives in blocks from the C runtime's
// malloc and goes back through free: strings and vectors cross between the
// plug-in and the host library, which share that one heap. None of their
// operations can tell a caller that an allocation failed (no exceptions, no
// error results), so running out of memory ends the process where it
// happens, rather than leaving a null block to be written through later.
//
// Every block of the two libraries is taken with checked_malloc (or
// checked_calloc) and given back with free_block, and with nothing else.
// Built with ARLAN_COUNT_HEAP defined (the fuzz targets and the tests that
// bound the heap a decode asks for; never the product), these keep count of
// the bytes the libraries hold: each block then carries its size in a
// header before the bytes handed out, so that a block freed elsewhere with
// plain free, a path that escaped the count, fails at once under the
// sanitizers. Without it they are malloc and free, inline, with nothing
// added.
#ifndef ARLAN_SUPPORT_MEMORY_H
#define ARLAN_SUPPORT_MEMORY_H

#include <stddef.h>
#include <stdlib.h>

#if defined(ARLAN_COUNT_HEAP)

namespace heap_count {
// Bytes asked for by the blocks held now, and the most held at once since
// the last start_peak (which sets it to what is held then).
size_t live();
size_t peak();
void start_peak();
// Puts back a peak taken before a start_peak, once what came after is over.
void restore_peak(size_t bytes);
void* take(size_t bytes, bool zeroed);
void give_back(void* block);
}  // namespace heap_count

inline void* checked_malloc(size_t bytes) { return heap_count::take(bytes, false); }
inline void* checked_calloc(size_t count, size_t size) {
  if (size != 0 && count > static_cast<size_t>(-1) / size) abort();
  return heap_count::take(count * size, true);
}
inline void free_block(void* block) { heap_count::give_back(block); }

#else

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

// Gives back a block that one of the two above took (null does nothing).
inline void free_block(void* block) { free(block); }

#endif

#endif  // ARLAN_SUPPORT_MEMORY_H
