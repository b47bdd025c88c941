// The bound on the heap a decode asks for, checked by the fuzz targets that
// decode: with the libraries built to count their blocks (ARLAN_COUNT_HEAP,
// support/memory.h; the fuzz build and the replay test), the most bytes held
// at once while a decode or a dump runs, beyond what was held before it,
// must stay within the bound that message/format.h states for the input's
// length. Other builds run the step and check nothing.
#ifndef ARLAN_FUZZ_HEAP_BOUND_H
#define ARLAN_FUZZ_HEAP_BOUND_H

#include <stddef.h>

#include "message/format.h"
#include "support/memory.h"

namespace zm_fuzz {

// Runs step(); false when the heap it held at once went past bound.
template <class Step>
bool within_heap(unsigned long long bound, Step step) {
#if defined(ARLAN_COUNT_HEAP)
  const size_t before = heap_count::live();
  const size_t outer_peak = heap_count::peak();
  heap_count::start_peak();
  step();
  const size_t held = heap_count::peak() - before;
  // A step inside another's measure leaves the outer peak as it would be.
  if (outer_peak > heap_count::peak()) heap_count::restore_peak(outer_peak);
  return held <= bound;
#else
  (void)bound;
  step();
  return true;
#endif
}

// A decode of `size` input bytes, and a dump (or any walk that decodes the
// nested messages level by level) of what it gave.
inline unsigned long long decode_bound(size_t size) { return zm::flat::decode_heap_bound(size); }
inline unsigned long long dump_bound(size_t size) { return zm::flat::dump_heap_bound(size); }

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_HEAP_BOUND_H
