// The counted blocks of support/memory.h, in builds with ARLAN_COUNT_HEAP.
#include "support/memory.h"

#if defined(ARLAN_COUNT_HEAP)

#include <string.h>

namespace heap_count {

namespace {

// Before each block's bytes: its size, in a header as large as the
// strictest alignment malloc gives, so that the bytes keep it.
union header {
  size_t bytes;
  max_align_t align;
};

size_t live_bytes = 0;
size_t peak_bytes = 0;

}  // namespace

size_t live() { return live_bytes; }
size_t peak() { return peak_bytes; }
void start_peak() { peak_bytes = live_bytes; }
void restore_peak(size_t bytes) {
  if (bytes > peak_bytes) peak_bytes = bytes;
}

void* take(size_t bytes, bool zeroed) {
  if (bytes > static_cast<size_t>(-1) - sizeof(header)) abort();
  header* h = static_cast<header*>(malloc(sizeof(header) + bytes));
  if (h == nullptr) abort();
  if (zeroed) memset(h + 1, 0, bytes);
  h->bytes = bytes;
  live_bytes += bytes;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return h + 1;
}

void give_back(void* block) {
  if (block == nullptr) return;
  header* h = static_cast<header*>(block) - 1;
  live_bytes -= h->bytes;
  free(h);
}

}  // namespace heap_count

#endif
