// Byte-level storage work for every vector instance.
#include "support/vector.h"
#include "support/memory.h"

#include "support/string.h"

#include <stdlib.h>
#include <string.h>

// A vector without a block owns nothing, and frees nothing.
vector_base::~vector_base() {
  if (first) free_block(first);
}

// Growth is exact with an eight-element minimum: a block, once there is one,
// holds room for at least eight elements, and beyond that exactly the bytes
// asked for. Blocks that one push_back at a time fills therefore grow by one
// element each time past the eighth; reserve avoids that for known counts.
void vector_base::grow_to(unsigned int needed, unsigned int element_size) {
  unsigned int size = static_cast<unsigned int>(limit - first);
  if (needed <= size) return;
  unsigned int minimum = 8 * element_size;
  unsigned int new_size = needed > minimum ? needed : minimum;
  unsigned char* block = static_cast<unsigned char*>(checked_malloc(new_size));
  unsigned int used = static_cast<unsigned int>(last - first);
  if (used) memcpy(block, first, used);
  if (first) free_block(first);
  first = block;
  last = block + used;
  limit = block + new_size;
}

// GCC 12 at -O3 reports the read of `first` below as a use after free when
// a previous grow_to freed the old block, although grow_to has replaced
// `first` by then: a known false positive of that warning.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
unsigned char* vector_base::open_gap(unsigned char* p, unsigned int count, unsigned int element_size) {
  assert(first <= p && p <= last && "gap outside the vector");
  unsigned int offset = static_cast<unsigned int>(p - first);
  unsigned int used = static_cast<unsigned int>(last - first);
  unsigned int gap = count * element_size;
  // A gap whose byte size does not fit 32 bits can never be allocated; stop
  // as for an exhausted heap rather than open a wrapped, too small gap.
  if (gap / element_size != count || used + gap < used) abort();
  grow_to(used + gap, element_size);
  p = first + offset;
  if (last != p) memmove(p + gap, p, last - p);
  last += gap;
  return p;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

unsigned char* vector_base::close_gap(unsigned char* from, unsigned char* to) {
  assert(first <= from && from <= to && to <= last && "closed range outside the vector");
  if (from == to) return from;
  if (last != to) memmove(from, to, last - to);
  last -= to - from;
  return from;
}

// Every instance of support's own element types that the message library
// uses, built here once so that each member is checked against its element
// type with the library (vector<message_bytes> is built with the message
// library).
template class vector<unsigned char>;
template class vector<bool>;
template class vector<unsigned int>;
template class vector<string>;
template class vector<vector<unsigned char> >;
